// Whole-buffer conversions: CvtBuffer, FastCvt and FastCvtQues.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "i18n/charcvt.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Runs the three whole-buffer conversions over one table of inputs and checks that they agree,
// except that FastCvtQues puts ? (3f) where a character has no mapping. A row goes from hex
// through Bytes() into Convert(), which copies the result out, and is compared as hex again.
// Further tests pin down what a converter keeps between calls, its output buffer and its line
// count, and how it answers bad arguments.
typedef CharSetApi CS;

enum Kind { BUFFER, FAST, QUES };

// Runs one buffer conversion; null text for a failure.
std::unique_ptr<std::string> Convert(CharSetCvt* cvt, Kind kind, const std::string& in)
{
    // Starts at -1 so that a conversion which returns text without setting the length fails the
    // check below.
    int len = -1;
    const char* p = nullptr;
    char* owned = nullptr;
    int n = static_cast<int>(in.size());
    switch (kind) {
    case BUFFER:
        // This result belongs to the caller and is freed with delete[] below. The other two calls
        // return the converter's own buffer, so owned stays null for them and the delete does
        // nothing.
        p = owned = cvt->CvtBuffer(in.data(), n, &len);
        break;
    case FAST:
        p = cvt->FastCvt(in.data(), n, &len);
        break;
    case QUES:
        p = cvt->FastCvtQues(in.data(), n, &len);
        break;
    }
    if (!p)
        return nullptr;
    EXPECT_GE(len, 0);
    // Two NUL bytes follow the text.
    EXPECT_EQ(p[len], 0);
    EXPECT_EQ(p[len + 1], 0);
    // Built from pointer and length, not as a C string, because UTF-16 and UTF-32 output contains
    // zero bytes.
    auto out = std::make_unique<std::string>(p, static_cast<size_t>(len));
    delete[] owned;
    return out;
}

struct Case {
    const char* what;
    CS::CharSet from, to;
    bool ignoreBOM;
    const char* in;     // hex
    const char* buffer; // hex of the CvtBuffer/FastCvt result, null: fails
    const char* ques;   // hex of the FastCvtQues result, null: fails
};

// A text that ends inside a character fails in all three calls, even after an earlier character
// was replaced: e2 82 ac c3 gives null, not 3f. An unmappable character fails the first two calls
// and becomes a single 3f in the third, whatever its length in the input.
const Case cases[] = {
    { "empty", CS::UTF_8, CS::UTF_16_LE, false, "", "", "" },
    { "one char after a utf32 mark", CS::UTF_8, CS::UTF_32_LE_BOM, true, "61",
        "ff fe 00 00 61 00 00 00", "ff fe 00 00 61 00 00 00" },
    { "ascii grows to utf16", CS::UTF_8, CS::UTF_16_LE, false, "61 62 63 64 65",
        "61 00 62 00 63 00 64 00 65 00", "61 00 62 00 63 00 64 00 65 00" },
    { "mark kept across retries", CS::UTF_8, CS::UTF_16_BOM, true, "61 62 63 64 65 66",
        "ff fe 61 00 62 00 63 00 64 00 65 00 66 00", "ff fe 61 00 62 00 63 00 64 00 65 00 66 00" },
    { "utf32 mark kept across retries", CS::UTF_8, CS::UTF_32_BE_BOM, true, "61 62",
        "00 00 fe ff 00 00 00 61 00 00 00 62", "00 00 fe ff 00 00 00 61 00 00 00 62" },
    { "latin1 grows to utf8", CS::ISO8859_1, CS::UTF_8, false, "e9 e9 e9", "c3 a9 c3 a9 c3 a9",
        "c3 a9 c3 a9 c3 a9" },
    { "cp1252 triples", CS::WIN_US_ANSI, CS::UTF_8, false, "80 80", "e2 82 ac e2 82 ac",
        "e2 82 ac e2 82 ac" },
    { "ends inside a char", CS::UTF_8, CS::ISO8859_1, false, "61 c3", nullptr, nullptr },
    { "ends inside a utf8 char", CS::UTF_8_BOM, CS::UTF_8, false, "61 e2 82", nullptr, nullptr },
    { "unmappable", CS::UTF_8, CS::ISO8859_1, false, "61 e2 82 ac 62", nullptr, "61 3f 62" },
    { "overlong to latin1", CS::UTF_8, CS::ISO8859_1, false, "c0 ae 2f", nullptr, "3f 2f" },
    { "unmappable utf16 unit", CS::UTF_16_LE, CS::UTF_8, false, "61 00 00 dc 62 00", nullptr,
        "61 3f 62" },
    { "unmappable utf32 unit", CS::UTF_32_LE, CS::UTF_8, false, "00 00 11 00 62 00 00 00", nullptr,
        "3f 62" },
    { "unmappable byte", CS::WIN_US_ANSI, CS::UTF_8, false, "81 61 81", nullptr, "3f 61 3f" },
    { "unmappable then partial", CS::UTF_8, CS::ISO8859_1, false, "e2 82 ac c3", nullptr, nullptr },
    { "invalid utf8 file", CS::UTF_8_BOM, CS::UTF_8, false, "61 ed a0 80", nullptr, "61 3f" },
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class BufferCase : public ::testing::TestWithParam<Case> { };

TEST_P(BufferCase, AllThree)
{
    const Case& c = GetParam();
    for (Kind k : { BUFFER, FAST, QUES }) {
        SCOPED_TRACE(k == BUFFER ? "CvtBuffer" : k == FAST ? "FastCvt" : "FastCvtQues");
        // A fresh converter for each kind, so that no error, byte order mark or buffer from one
        // call can influence the next.
        auto cvt = Cvt(c.from, c.to);
        ASSERT_TRUE(cvt);
        if (c.ignoreBOM)
            cvt->IgnoreBOM();
        const char* want = k == QUES ? c.ques : c.buffer;
        auto got = Convert(cvt.get(), k, Bytes(c.in));
        if (!want) {
            // The streamed message is evaluated only when the check fails, that is when got is not
            // null, so the dereference is valid there.
            EXPECT_EQ(got, nullptr) << Hex(*got);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(Hex(*got), Hex(Bytes(want)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, BufferCase, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Test names may hold only letters, digits and underscores, so "one char after a utf32
        // mark" becomes one_char_after_a_utf32_mark.
        std::string n;
        for (const char* p = info.param.what; *p; ++p)
            n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(FastCvt, ReusesItsBuffer)
{
    auto cvt = Cvt(CS::UTF_8, CS::UTF_16_LE);
    // The large text comes first so that the buffer is already big enough for the short ones;
    // equal pointers then show that it was reused.
    std::string big(1000, 'x');
    char* first = cvt->FastCvt(big.data(), static_cast<int>(big.size()));
    ASSERT_NE(first, nullptr);
    char* second = cvt->FastCvt("ab", 2);
    EXPECT_EQ(second, first);
    int len;
    char* third = cvt->FastCvt("abc", 3, &len);
    EXPECT_EQ(third, first);
    EXPECT_EQ(len, 6);
}

TEST(FastCvt, ConvertsItsOwnOutputAgain)
{
    // Converting the text in the converter's buffer, which must grow.
    auto cvt = Cvt(CS::ISO8859_1, CS::UTF_8);
    std::string in(8, '\xE9');
    int len;
    char* once = cvt->FastCvt(in.data(), static_cast<int>(in.size()), &len);
    ASSERT_NE(once, nullptr);
    auto other = Cvt(CS::ISO8859_1, CS::UTF_8);
    // The expected text is made by a second converter from a copy, before the call below
    // overwrites the bytes that once points to.
    auto want = Convert(other.get(), FAST, std::string(once, len));
    ASSERT_NE(want, nullptr);
    char* again = cvt->FastCvt(once, len, &len);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again, len), *want);
    // Eight E9 bytes become eight pairs C3 A9, 16 bytes; each of those is above 7F and doubles
    // again, giving 32.
    EXPECT_EQ(len, 32);
}

TEST(FastCvt, CountsLinesOnceAcrossRetries)
{
    auto cvt = Cvt(CS::ISO8859_1, CS::UTF_8);
    std::string in = "\xE9\n\xE9\n\xE9\n";
    ASSERT_NE(cvt->FastCvt(in.data(), static_cast<int>(in.size())), nullptr);
    // The count starts at 1 and three newlines make it 4. Counting the lines of an abandoned
    // attempt as well would give more. The second conversion adds three again for 7, so the count
    // runs on over calls.
    EXPECT_EQ(cvt->LineCnt(), 4);
    char* b = cvt->CvtBuffer(in.data(), static_cast<int>(in.size()));
    ASSERT_NE(b, nullptr);
    delete[] b;
    EXPECT_EQ(cvt->LineCnt(), 7);
}

TEST(FastCvt, RefusesBadArguments)
{
    auto cvt = Cvt(CS::UTF_8, CS::ISO8859_1);
    EXPECT_EQ(cvt->FastCvt("a", -1), nullptr);
    EXPECT_EQ(cvt->CvtBuffer("a", -1), nullptr);
    EXPECT_EQ(cvt->FastCvtQues(nullptr, 3), nullptr);
}

} // namespace
