// One Cvt call per case through every kind of converter: valid text, a
// character cut off by the end of the input, text without a mapping, and
// output room exactly full or one byte short.
#include <gtest/gtest.h>

#include "i18n/charcvt.h"
#include "i18n/charstep.h"
#include "tests/i18n/cvthelp.h"

namespace {

typedef CharSetApi CS;
// Output room in bytes beyond what the tests using it produce, so that room plays no part in their
// results.
const size_t AMPLE = 64;

// One conversion call and its expected outcome. When a character is refused or does not fit, want
// holds the output of the characters before it and consumed stops at its first byte: "41 c0 ae"
// gives one byte of input consumed and the A written.
struct Case {
    const char* what;
    CS::CharSet from;
    CS::CharSet to;
    // Whether IgnoreBOM is called before converting. On input it drops a leading mark, and for
    // UTF-16 and UTF-32 the mark then also decides the byte order. For targets with a mark it is
    // what makes the converter write one: UTF_16_BOM gives "ff fe 41 00" with it and "41 00"
    // without.
    bool ignoreBOM;
    const char* in; // hex
    // Size of the output buffer in bytes. Filling it exactly is no error even with input left, but
    // a leftover too small for the next character gives PARTIALCHAR: "41 42" to UTF-16 with room 3
    // writes the A and stops. The plain UTF-8 to UTF-8 copy differs, ending at a whole character
    // without an error unless nothing could be copied.
    size_t room;
    const char* want; // hex
    // Input bytes taken, not characters. A dropped mark counts, so "ef bb bf 41" consumes 4
    // although only the A is written.
    size_t consumed;
    int err;
};

const int OK = CharSetCvt::NONE;
const int NOMAP = CharSetCvt::NOMAPPING;
// Stands both for a character cut off by the end of the input and for one that does not fit in the
// output; consumed alone does not tell the two apart.
const int PARTIAL = CharSetCvt::PARTIALCHAR;

// U+1F600 shows the surrogate arithmetic: less 0x10000 it is 0xF600, whose upper ten bits are 0x3D
// and lower ten 0x200, giving D83D DE00, or "3d d8 00 de" in little-endian order. A sequence cut
// short is refused at once when the bytes present already rule out a valid character, so "e0 80"
// is NOMAP while "e2 82" is PARTIAL. A mark is written only when more than the mark fits: UTF-16
// with room 2 writes nothing at all.
const Case cases[] = {
    // UTF-8 to UTF-16
    { "utf16le valid", CS::UTF_8, CS::UTF_16_LE, false, "41 e2 82 ac f0 9f 98 80", AMPLE,
        "41 00 ac 20 3d d8 00 de", 8, OK },
    { "utf16be valid", CS::UTF_8, CS::UTF_16_BE, false, "41 c3 a9", AMPLE, "00 41 00 e9", 3, OK },
    { "utf16-nobom is little-endian", CS::UTF_8, CS::UTF_16, false, "41", AMPLE, "41 00", 1, OK },
    { "utf16 partial at end", CS::UTF_8, CS::UTF_16_LE, false, "41 e2 82", AMPLE, "41 00", 1,
        PARTIAL },
    { "utf16 overlong slash", CS::UTF_8, CS::UTF_16_LE, false, "c0 af", AMPLE, "", 0, NOMAP },
    { "utf16 overlong dot", CS::UTF_8, CS::UTF_16_LE, false, "41 c0 ae", AMPLE, "41 00", 1, NOMAP },
    { "utf16 overlong 3 bytes", CS::UTF_8, CS::UTF_16_LE, false, "e0 80 ae", AMPLE, "", 0, NOMAP },
    { "utf16 overlong 4 bytes", CS::UTF_8, CS::UTF_16_LE, false, "f0 80 80 ae", AMPLE, "", 0,
        NOMAP },
    { "utf16 surrogate", CS::UTF_8, CS::UTF_16_LE, false, "ed a0 80", AMPLE, "", 0, NOMAP },
    { "utf16 above 10ffff", CS::UTF_8, CS::UTF_16_LE, false, "f4 90 80 80", AMPLE, "", 0, NOMAP },
    { "utf16 stray continuation", CS::UTF_8, CS::UTF_16_LE, false, "80", AMPLE, "", 0, NOMAP },
    { "utf16 five-byte form", CS::UTF_8, CS::UTF_16_LE, false, "f8 88 80 80 80", AMPLE, "", 0,
        NOMAP },
    { "utf16 missing continuation", CS::UTF_8, CS::UTF_16_LE, false, "e2 41 41", AMPLE, "", 0,
        NOMAP },
    { "utf16 bad byte before end", CS::UTF_8, CS::UTF_16_LE, false, "e0 80", AMPLE, "", 0, NOMAP },
    { "utf16 room exactly full", CS::UTF_8, CS::UTF_16_LE, false, "41 42 43", 4, "41 00 42 00", 2,
        OK },
    { "utf16 room one byte short", CS::UTF_8, CS::UTF_16_LE, false, "41 42", 3, "41 00", 1,
        PARTIAL },
    { "utf16 pair needs four bytes", CS::UTF_8, CS::UTF_16_LE, false, "41 f0 9f 98 80", 5, "41 00",
        1, PARTIAL },
    { "utf16 no room", CS::UTF_8, CS::UTF_16_LE, false, "41", 0, "", 0, OK },
    { "utf16 mark written", CS::UTF_8, CS::UTF_16_BOM, true, "41", AMPLE, "ff fe 41 00", 1, OK },
    { "utf16be mark written", CS::UTF_8, CS::UTF_16_BE_BOM, true, "41", AMPLE, "fe ff 00 41", 1,
        OK },
    { "utf16 mark needs three bytes", CS::UTF_8, CS::UTF_16_BOM, true, "41", 2, "", 0, PARTIAL },
    { "utf16 mark only without IgnoreBOM", CS::UTF_8, CS::UTF_16_BOM, false, "41", AMPLE, "41 00",
        1, OK },
    { "utf16 leading feff dropped", CS::UTF_8, CS::UTF_16_LE, true, "ef bb bf 41", AMPLE, "41 00",
        4, OK },
    { "utf16 feff kept later", CS::UTF_8, CS::UTF_16_LE, false, "ef bb bf", AMPLE, "ff fe", 3, OK },

    // UTF-16 to UTF-8
    { "from utf16le valid", CS::UTF_16_LE, CS::UTF_8, false, "41 00 ac 20 3d d8 00 de", AMPLE,
        "41 e2 82 ac f0 9f 98 80", 8, OK },
    { "from utf16be valid", CS::UTF_16_BE, CS::UTF_8, false, "00 e9", AMPLE, "c3 a9", 2, OK },
    { "from utf16 odd byte", CS::UTF_16_LE, CS::UTF_8, false, "41 00 42", AMPLE, "41", 2, PARTIAL },
    { "from utf16 high surrogate at end", CS::UTF_16_LE, CS::UTF_8, false, "41 00 3d d8", AMPLE,
        "41", 2, PARTIAL },
    { "from utf16 high then not low", CS::UTF_16_LE, CS::UTF_8, false, "3d d8 41 00", AMPLE, "", 0,
        NOMAP },
    { "from utf16 lone low", CS::UTF_16_LE, CS::UTF_8, false, "41 00 00 de", AMPLE, "41", 2,
        NOMAP },
    { "from utf16 fdd0", CS::UTF_16_LE, CS::UTF_8, false, "d0 fd", AMPLE, "", 0, NOMAP },
    { "from utf16 fdef", CS::UTF_16_LE, CS::UTF_8, false, "ef fd", AMPLE, "", 0, NOMAP },
    { "from utf16 fdf0 is fine", CS::UTF_16_LE, CS::UTF_8, false, "f0 fd", AMPLE, "ef b7 b0", 2,
        OK },
    { "from utf16 room exactly full", CS::UTF_16_LE, CS::UTF_8, false, "ac 20 41 00", 3, "e2 82 ac",
        2, OK },
    { "from utf16 room one short", CS::UTF_16_LE, CS::UTF_8, false, "ac 20", 2, "", 0, PARTIAL },
    { "from utf16 pair one short", CS::UTF_16_LE, CS::UTF_8, false, "3d d8 00 de", 3, "", 0,
        PARTIAL },
    { "from utf16 mark dropped", CS::UTF_16_LE, CS::UTF_8, true, "ff fe 41 00", AMPLE, "41", 4,
        OK },
    { "from utf16be reads le mark", CS::UTF_16_BE, CS::UTF_8, true, "ff fe 41 00", AMPLE, "41", 4,
        OK },
    { "from utf16 mark later kept", CS::UTF_16_LE, CS::UTF_8, false, "ff fe", AMPLE, "ef bb bf", 2,
        OK },

    // UTF-8 to UTF-32
    { "utf32le valid", CS::UTF_8, CS::UTF_32_LE, false, "41 f0 9f 98 80", AMPLE,
        "41 00 00 00 00 f6 01 00", 5, OK },
    { "utf32be valid", CS::UTF_8, CS::UTF_32_BE, false, "c3 a9", AMPLE, "00 00 00 e9", 2, OK },
    { "utf32 partial", CS::UTF_8, CS::UTF_32_LE, false, "41 f0 9f 98", AMPLE, "41 00 00 00", 1,
        PARTIAL },
    { "utf32 surrogate", CS::UTF_8, CS::UTF_32_LE, false, "ed bf bf", AMPLE, "", 0, NOMAP },
    { "utf32 overlong", CS::UTF_8, CS::UTF_32_LE, false, "c1 bf", AMPLE, "", 0, NOMAP },
    { "utf32 room exactly full", CS::UTF_8, CS::UTF_32_LE, false, "41 42", 4, "41 00 00 00", 1,
        OK },
    { "utf32 room one short", CS::UTF_8, CS::UTF_32_LE, false, "41 42", 7, "41 00 00 00", 1,
        PARTIAL },
    { "utf32 mark", CS::UTF_8, CS::UTF_32_BOM, true, "41", AMPLE, "ff fe 00 00 41 00 00 00", 1,
        OK },
    { "utf32be mark", CS::UTF_8, CS::UTF_32_BE_BOM, true, "41", AMPLE, "00 00 fe ff 00 00 00 41", 1,
        OK },
    { "utf32 mark needs five bytes", CS::UTF_8, CS::UTF_32_BOM, true, "41", 4, "", 0, PARTIAL },

    // UTF-32 to UTF-8
    { "from utf32le valid", CS::UTF_32_LE, CS::UTF_8, false, "41 00 00 00 00 f6 01 00", AMPLE,
        "41 f0 9f 98 80", 8, OK },
    { "from utf32be valid", CS::UTF_32_BE, CS::UTF_8, false, "00 00 20 ac", AMPLE, "e2 82 ac", 4,
        OK },
    { "from utf32 partial", CS::UTF_32_LE, CS::UTF_8, false, "41 00 00 00 42 00", AMPLE, "41", 4,
        PARTIAL },
    { "from utf32 surrogate", CS::UTF_32_LE, CS::UTF_8, false, "00 d8 00 00", AMPLE, "", 0, NOMAP },
    { "from utf32 fdd5", CS::UTF_32_LE, CS::UTF_8, false, "d5 fd 00 00", AMPLE, "", 0, NOMAP },
    { "from utf32 above 10ffff", CS::UTF_32_LE, CS::UTF_8, false, "00 00 11 00", AMPLE, "", 0,
        NOMAP },
    { "from utf32 far above", CS::UTF_32_LE, CS::UTF_8, false, "41 00 00 00 00 00 00 80", AMPLE,
        "41", 4, NOMAP },
    { "from utf32 10ffff", CS::UTF_32_BE, CS::UTF_8, false, "00 10 ff ff", AMPLE, "f4 8f bf bf", 4,
        OK },
    { "from utf32 room exactly full", CS::UTF_32_LE, CS::UTF_8, false, "e9 00 00 00 41 00 00 00", 2,
        "c3 a9", 4, OK },
    { "from utf32 room one short", CS::UTF_32_LE, CS::UTF_8, false, "00 f6 01 00", 3, "", 0,
        PARTIAL },
    { "from utf32 mark dropped", CS::UTF_32_LE, CS::UTF_8, true, "ff fe 00 00 41 00 00 00", AMPLE,
        "41", 8, OK },
    { "from utf32le reads be mark", CS::UTF_32_LE, CS::UTF_8, true, "00 00 fe ff 00 00 00 41",
        AMPLE, "41", 8, OK },

    // UTF-8 files into the library (validated) and out
    { "utf8 file valid", CS::UTF_8_BOM, CS::UTF_8, false, "41 c3 a9 0a", AMPLE, "41 c3 a9 0a", 4,
        OK },
    { "utf8 file mark skipped", CS::UTF_8_BOM, CS::UTF_8, true, "ef bb bf 41", AMPLE, "41", 4, OK },
    { "utf8 file mark cut", CS::UTF_8_BOM, CS::UTF_8, true, "ef bb", AMPLE, "", 0, PARTIAL },
    { "utf8 file overlong", CS::UTF_8_BOM, CS::UTF_8, false, "41 c0 ae 42", AMPLE, "41", 1, NOMAP },
    { "utf8 file surrogate", CS::UTF_8_BOM, CS::UTF_8, false, "ed a0 80", AMPLE, "", 0, NOMAP },
    { "utf8 file partial", CS::UTF_8_BOM, CS::UTF_8, false, "41 e2 82", AMPLE, "41", 1, PARTIAL },
    { "utf8 file room cuts char", CS::UTF_8_BOM, CS::UTF_8, false, "41 e2 82 ac", 3, "41", 1,
        PARTIAL },
    { "utf8 file room exactly full", CS::UTF_8_BOM, CS::UTF_8, false, "41 e2 82 ac 42", 4,
        "41 e2 82 ac", 4, OK },
    { "utf8 to file with mark", CS::UTF_8, CS::UTF_8_BOM, true, "41", AMPLE, "ef bb bf 41", 1, OK },
    { "utf8 to file mark needs room", CS::UTF_8, CS::UTF_8_BOM, true, "41", 2, "", 0, PARTIAL },
    { "utf8 to file room cuts char", CS::UTF_8, CS::UTF_8, false, "41 e2 82 ac", 3, "41", 1, OK },
    { "utf8 to file no whole char", CS::UTF_8, CS::UTF_8, false, "e2 82 ac", 2, "", 0, PARTIAL },
    { "utf8 unchecked copies", CS::UTF_8_UNCHECKED, CS::UTF_8, false, "c0 ae ff", AMPLE, "c0 ae ff",
        3, OK },
    { "utf8 unchecked room", CS::UTF_8, CS::UTF_8_UNCHECKED, false, "41 42 43", 2, "41 42", 2, OK },
    { "utf8 unchecked-bom skips mark", CS::UTF_8_UNCHECKED_BOM, CS::UTF_8, true, "ef bb bf c0",
        AMPLE, "c0", 4, OK },

    // ISO 8859-1
    { "to latin1 valid", CS::UTF_8, CS::ISO8859_1, false, "41 c2 a0 c3 a9 c3 bf", AMPLE,
        "41 a0 e9 ff", 7, OK },
    { "to latin1 c1 control", CS::UTF_8, CS::ISO8859_1, false, "c2 85", AMPLE, "85", 2, OK },
    { "to latin1 partial", CS::UTF_8, CS::ISO8859_1, false, "41 c3", AMPLE, "41", 1, PARTIAL },
    { "to latin1 no mapping", CS::UTF_8, CS::ISO8859_1, false, "41 e2 82 ac", AMPLE, "41", 1,
        NOMAP },
    { "to latin1 c2 then ascii", CS::UTF_8, CS::ISO8859_1, false, "c2 2f", AMPLE, "", 0, NOMAP },
    { "to latin1 c3 then ascii", CS::UTF_8, CS::ISO8859_1, false, "c3 2e", AMPLE, "", 0, NOMAP },
    { "to latin1 overlong", CS::UTF_8, CS::ISO8859_1, false, "c0 ae", AMPLE, "", 0, NOMAP },
    { "to latin1 mark skipped", CS::UTF_8, CS::ISO8859_1, true, "ef bb bf 41", AMPLE, "41", 4, OK },
    { "to latin1 mark refused", CS::UTF_8, CS::ISO8859_1, false, "ef bb bf 41", AMPLE, "", 0,
        NOMAP },
    { "to latin1 mark cut", CS::UTF_8, CS::ISO8859_1, true, "ef bb", AMPLE, "", 0, PARTIAL },
    { "to latin1 room exactly full", CS::UTF_8, CS::ISO8859_1, false, "c3 a9 41", 1, "e9", 2, OK },
    { "from latin1 valid", CS::ISO8859_1, CS::UTF_8, false, "41 a0 bf c0 ff", AMPLE,
        "41 c2 a0 c2 bf c3 80 c3 bf", 5, OK },
    { "from latin1 room one short", CS::ISO8859_1, CS::UTF_8, false, "41 e9", 2, "41", 1, PARTIAL },
    { "from latin1 room exactly full", CS::ISO8859_1, CS::UTF_8, false, "e9 41", 2, "c3 a9", 1,
        OK },

    // Table-driven 8-bit sets
    { "to cp1252 euro", CS::UTF_8, CS::WIN_US_ANSI, false, "41 e2 82 ac e2 80 a6", AMPLE,
        "41 80 85", 7, OK },
    { "to cp1252 no mapping", CS::UTF_8, CS::WIN_US_ANSI, false, "41 d0 96", AMPLE, "41", 1,
        NOMAP },
    { "to cp1252 four bytes", CS::UTF_8, CS::WIN_US_ANSI, false, "f0 9f 98 80", AMPLE, "", 0,
        NOMAP },
    { "to cp1252 partial", CS::UTF_8, CS::WIN_US_ANSI, false, "41 e2 82", AMPLE, "41", 1, PARTIAL },
    { "to cp1252 overlong", CS::UTF_8, CS::WIN_US_ANSI, false, "e0 81 81", AMPLE, "", 0, NOMAP },
    { "to cp1252 mark skipped", CS::UTF_8, CS::WIN_US_ANSI, true, "ef bb bf 41", AMPLE, "41", 4,
        OK },
    { "to cp1252 mark refused later", CS::UTF_8, CS::WIN_US_ANSI, true, "41 ef bb bf", AMPLE, "41",
        1, NOMAP },
    { "to cp1252 room exactly full", CS::UTF_8, CS::WIN_US_ANSI, false, "e2 82 ac 41", 1, "80", 3,
        OK },
    { "from cp1252 ellipsis", CS::WIN_US_ANSI, CS::UTF_8, false, "85", AMPLE, "e2 80 a6", 1, OK },
    { "from cp1252 hole", CS::WIN_US_ANSI, CS::UTF_8, false, "41 81", AMPLE, "41", 1, NOMAP },
    { "from cp1252 room one short", CS::WIN_US_ANSI, CS::UTF_8, false, "80", 2, "", 0, PARTIAL },
    { "from cp1252 room exactly full", CS::WIN_US_ANSI, CS::UTF_8, false, "80 41", 3, "e2 82 ac", 1,
        OK },
    { "from iso8859-2 c1 byte", CS::ISO8859_2, CS::UTF_8, false, "85", AMPLE, "", 0, NOMAP },
    { "from iso8859-2 letter", CS::ISO8859_2, CS::UTF_8, false, "a1", AMPLE, "c4 84", 1, OK },
    { "to iso8859-2 c1 code point", CS::UTF_8, CS::ISO8859_2, false, "c2 85", AMPLE, "", 0, NOMAP },
    { "from iso8859-7 hole", CS::ISO8859_7, CS::UTF_8, false, "ae", AMPLE, "", 0, NOMAP },
    { "from koi8-r", CS::KOI8_R, CS::UTF_8, false, "c1", AMPLE, "d0 b0", 1, OK },
    { "from cp437", CS::WIN_US_OEM, CS::UTF_8, false, "b0", AMPLE, "e2 96 91", 1, OK },
    { "from mac roman apple", CS::MACOS_ROMAN, CS::UTF_8, false, "f0", AMPLE, "ef a3 bf", 1, OK },
    { "to cp858 euro", CS::UTF_8, CS::CP858, false, "e2 82 ac", AMPLE, "d5", 3, OK },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failure then shows the name of the case instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Holds no state of its own: each case builds a new converter in the test body, so neither errors
// nor counts carry over from one case to the next.
class CvtCase : public ::testing::TestWithParam<Case> { };

TEST_P(CvtCase, OneCall)
{
    const Case& c = GetParam();
    auto cvt = Cvt(c.from, c.to);
    // Stops the case here, since the lines below dereference the converter.
    ASSERT_TRUE(cvt);
    // Must come before the conversion, as the mark is handled at the start of the text.
    if (c.ignoreBOM)
        cvt->IgnoreBOM();
    CvtRun r = RunCvt(cvt.get(), Bytes(c.in), c.room);
    // Both sides go through Hex, so a mismatch prints readable digits and the spacing used in the
    // table does not matter.
    EXPECT_EQ(Hex(r.out), Hex(Bytes(c.want)));
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Converters, CvtCase, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique. "utf16le valid" becomes "utf16le_valid", so two cases differing only in
        // punctuation or blanks would clash.
        std::string n;
        // The cast is needed because isalnum is undefined for negative values other than EOF.
        for (const char* p = info.param.what; *p; ++p)
            n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// Converts one text in two calls, with the first call's input ending between the halves of a
// surrogate pair.
TEST(CharSetCvt, HighSurrogateWaitsForItsPair)
{
    auto cvt = Cvt(CS::UTF_16_LE, CS::UTF_8);
    std::string in = Bytes("41 00 3d d8 00 de 42 00");
    char out[32];
    const char* s = in.data();
    char* d = out;
    // The first four bytes hold the A and the high surrogate D83D. The converter moves s past the
    // A only, so the next call sees the whole pair.
    cvt->Cvt(&s, in.data() + 4, &d, out + sizeof out);
    EXPECT_EQ(cvt->LastErr(), CharSetCvt::PARTIALCHAR);
    EXPECT_EQ(s, in.data() + 2);
    // Without this the second call would still report the old PARTIALCHAR, since a successful
    // conversion does not clear it.
    cvt->ResetErr();
    // Goes on from where s and d were left, so out gathers the text of both calls.
    cvt->Cvt(&s, in.data() + in.size(), &d, out + sizeof out);
    EXPECT_EQ(cvt->LastErr(), CharSetCvt::NONE);
    EXPECT_EQ(Hex(std::string(out, d)), "41 f0 9f 98 80 42");
}

TEST(CharSetCvt, ErrorsAreSticky)
{
    auto cvt = Cvt(CS::UTF_8, CS::ISO8859_1);
    RunCvt(cvt.get(), Bytes("e2 82 ac"), AMPLE);
    ASSERT_EQ(cvt->LastErr(), CharSetCvt::NOMAPPING);
    // The converter still works with an error set: "abc" comes out whole, yet LastErr goes on
    // naming the earlier failure. Callers have to call ResetErr before they can judge a new call.
    CvtRun r = RunCvt(cvt.get(), "abc", AMPLE);
    EXPECT_EQ(r.out, "abc");
    EXPECT_EQ(r.err, CharSetCvt::NOMAPPING);
    cvt->ResetErr();
    EXPECT_EQ(cvt->LastErr(), CharSetCvt::NONE);
}

TEST(CharSetCvt, CountsLinesAndCharacters)
{
    auto cvt = Cvt(CS::UTF_16_LE, CS::UTF_8);
    // LineCnt is the number of the current line, so it starts at 1 and not at 0.
    EXPECT_EQ(cvt->LineCnt(), 1);
    RunCvt(cvt.get(), Bytes("61 00 0a 00 62 00 0a 00 63 00 e9 00 0a 00 64 00 65 00"), AMPLE);
    EXPECT_EQ(cvt->LineCnt(), 4);
    EXPECT_EQ(cvt->CharCnt(), 2);
    cvt->ResetCnt();
    EXPECT_EQ(cvt->LineCnt(), 1);
    EXPECT_EQ(cvt->CharCnt(), 0);

    // The UTF-8 converters count lines only when they validate.
    auto in = Cvt(CS::UTF_8_BOM, CS::UTF_8);
    RunCvt(in.get(), "a\nb\n", AMPLE);
    EXPECT_EQ(in->LineCnt(), 3);
    auto out = Cvt(CS::UTF_8, CS::UTF_8_BOM);
    RunCvt(out.get(), "a\nb\n", AMPLE);
    EXPECT_EQ(out->LineCnt(), 1);
    auto copy = Cvt(CS::UTF_8, CS::UTF_8_UNCHECKED);
    RunCvt(copy.get(), "a\nb\n", AMPLE);
    EXPECT_EQ(copy->LineCnt(), 1);
}

TEST(CharSetCvt, ByteOrderMarkOnlyOnce)
{
    // A first call that stops after the mark must not write it again.
    auto cvt = Cvt(CS::UTF_8, CS::UTF_16_BOM);
    cvt->IgnoreBOM();
    std::string in = "ab";
    char out[16];
    const char* s = in.data();
    char* d = out;
    // Room 3 takes the two bytes of the mark and leaves one, too few for the a. The mark is out
    // although no input was consumed, so the converter itself has to remember it.
    cvt->Cvt(&s, in.data() + in.size(), &d, out + 3);
    EXPECT_EQ(cvt->LastErr(), CharSetCvt::PARTIALCHAR);
    cvt->ResetErr();
    // d still points behind the mark, and the result below holds it just once.
    cvt->Cvt(&s, in.data() + in.size(), &d, out + sizeof out);
    EXPECT_EQ(Hex(std::string(out, d)), "ff fe 61 00 62 00");
}

TEST(CharSetCvt, IgnoreBOMRestoresByteOrder)
{
    auto cvt = Cvt(CS::UTF_16_BE, CS::UTF_8);
    cvt->IgnoreBOM();
    // The mark ff fe switches this big-endian converter to little-endian, so "41 00" reads as A.
    CvtRun r = RunCvt(cvt.get(), Bytes("ff fe 41 00"), AMPLE);
    EXPECT_EQ(r.out, "A");
    // A new text starts again in the converter's own order.
    cvt->IgnoreBOM();
    // If the swapped order had survived, these bytes would read as U+4200 instead of B.
    r = RunCvt(cvt.get(), Bytes("00 42"), AMPLE);
    EXPECT_EQ(r.out, "B");
}

// Windows-1252 leaves the first five bytes of the input undefined, and the plain converter refuses
// 81 in the table above. This variant gives them Cyrillic letters, while 80 at the end still has
// to be the euro sign.
TEST(CharSetCvt, Cp1252xFillsTheHoles)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvtSimpletoUTF8::NewCP1252x());
    CvtRun r = RunCvt(cvt.get(), Bytes("81 8d 8f 90 9d 80"), AMPLE);
    EXPECT_EQ(r.err, CharSetCvt::NONE);
    EXPECT_EQ(r.out, "\u0403\u040C\u040F\u0452\u045C\u20AC");
}

// Clone must keep the direction and the character set, and ReverseCvt must keep the set while
// swapping the direction. A lost byte order would show at once in the big-endian pairs.
TEST(CharSetCvt, CloneAndReverseKeepParameters)
{
    // The same text in UTF-8 and in cs. IgnoreBOM is not called here, so the UTF_8_BOM pair has no
    // mark on either side.
    struct Pair {
        CS::CharSet cs;
        const char* utf8;
        const char* other; // hex
    } pairs[] = {
        { CS::UTF_16_BE, "A\u20AC", "00 41 20 ac" },
        { CS::UTF_32_BE, "A", "00 00 00 41" },
        { CS::ISO8859_1, "\u00E9", "e9" },
        { CS::KOI8_R, "\u0430", "c1" },
        { CS::UTF_8_BOM, "A", "41" },
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(CS::Name(p.cs));
        auto to = Cvt(CS::UTF_8, p.cs);
        // Clone and ReverseCvt return new objects owned by the caller, so each goes straight into
        // a unique_ptr.
        std::unique_ptr<CharSetCvt> clone(to->Clone());
        std::unique_ptr<CharSetCvt> back(to->ReverseCvt());
        EXPECT_EQ(Hex(RunCvt(clone.get(), p.utf8, AMPLE).out), p.other);
        EXPECT_EQ(RunCvt(back.get(), Bytes(p.other), AMPLE).out, p.utf8);
        // Reversing twice leads back to the original direction.
        std::unique_ptr<CharSetCvt> again(back->ReverseCvt());
        EXPECT_EQ(Hex(RunCvt(again.get(), p.utf8, AMPLE).out), p.other);
    }
    // The reverse of the library-to-file UTF-8 converter validates.
    auto out = Cvt(CS::UTF_8, CS::UTF_8);
    std::unique_ptr<CharSetCvt> in(out->ReverseCvt());
    // c0 ae is an overlong form of the full stop. The outgoing converter copies it unchecked,
    // while its reverse refuses it.
    EXPECT_EQ(RunCvt(out.get(), Bytes("c0 ae"), AMPLE).err, CharSetCvt::NONE);
    EXPECT_EQ(RunCvt(in.get(), Bytes("c0 ae"), AMPLE).err, CharSetCvt::NOMAPPING);
}

// The arguments are the value to look up, a table in ascending order of its first column, the
// number of entries, and the result for a value not found.
TEST(CharSetCvt, MapThruSearchesSortedTable)
{
    const MapEnt t[] = { { 1, 10 }, { 5, 50 }, { 9, 90 }, { 200, 7 }, { 60000, 3 } };
    EXPECT_EQ(CharSetCvt::MapThru(1, t, 5, 0xFFFD), 10);
    EXPECT_EQ(CharSetCvt::MapThru(9, t, 5, 0xFFFD), 90);
    // The key 60000 does not fit a signed 16-bit number, so it would be missed if keys were
    // compared as such.
    EXPECT_EQ(CharSetCvt::MapThru(60000, t, 5, 0xFFFD), 3);
    // 6 falls between the keys 5 and 9, and 0 below lies before the first key; both give the
    // default.
    EXPECT_EQ(CharSetCvt::MapThru(6, t, 5, 0xFFFD), 0xFFFD);
    EXPECT_EQ(CharSetCvt::MapThru(0, t, 5, 42), 42);
    // With a count of zero the default comes back even though 1 is in the array.
    EXPECT_EQ(CharSetCvt::MapThru(1, t, 0, 42), 42);
}

// bytesFromUTF8 tells how many bytes follow a lead byte, and offsetsFromUTF8, indexed by that
// number, holds what the marker bits of all the bytes add up to. A continuation byte such as BF
// counts as 0, so the table alone does not tell it from ASCII. The values 4 and 5 belong to the
// old five- and six-byte forms.
TEST(CharSetCvt, UTF8TablesMatchTheReferenceValues)
{
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xBF], 0);
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xC0], 1);
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xEF], 2);
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xF7], 3);
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xFB], 4);
    EXPECT_EQ(CharSetCvt::bytesFromUTF8[0xFF], 5);
    // E2 82 AC accumulated 6 bits a byte, less the offset, is U+20AC.
    unsigned v = ((0xE2u << 6) + 0x82u) * 64 + 0xACu;
    // v is 0xE412C, and taking away the marker bits, 0xE2080, leaves 0x20AC.
    EXPECT_EQ(v - CharSetCvt::offsetsFromUTF8[2], 0x20ACu);
    EXPECT_EQ(CharSetCvt::offsetsFromUTF8[5], 0x82082080u);
}

// A step moves over one character in the encoding the converter reads: three bytes for a euro sign
// in UTF-8, one byte in an 8-bit set, two in UTF-16.
TEST(CharSetCvt, FromCharStepFollowsTheSource)
{
    std::string utf8 = "\u20ACa";
    auto to = Cvt(CS::UTF_8, CS::WIN_US_ANSI);
    std::unique_ptr<CharStep> st(to->FromCharStep(utf8.data()));
    EXPECT_EQ(st->Next(), utf8.data() + 3);

    std::string bytes = "\x80\x81";
    auto from = Cvt(CS::WIN_US_ANSI, CS::UTF_8);
    std::unique_ptr<CharStep> st2(from->FromCharStep(bytes.data()));
    EXPECT_EQ(st2->Next(), bytes.data() + 1);

    std::string u16 = Bytes("41 00 42 00");
    auto from16 = Cvt(CS::UTF_16_LE, CS::UTF_8);
    std::unique_ptr<CharStep> st3(from16->FromCharStep(u16.data()));
    st3->SetEnd(u16.data() + u16.size());
    EXPECT_EQ(st3->Next(), u16.data() + 2);
}

} // namespace

namespace {

// Lines and the characters after the last newline, as the converters count
// them, for text given as code points.
std::pair<int, int> Counted(const std::vector<unsigned>& cps)
{
    int lines = 1, chars = 0;
    for (unsigned c : cps) {
        if (c == '\n') {
            ++lines;
            chars = 0;
        } else {
            ++chars;
        }
    }
    return { lines, chars };
}

// Long runs of ASCII (most over eight bytes, some with newlines) between
// the 8-bit characters a set defines: converted whole, in both directions,
// and into every smaller room, the 8-bit converters give the same bytes
// and the same counts as character-by-character conversion would.
TEST(CharSetCvt, EightBitSetsCopyAsciiRunsExactly)
{
    // Single-byte sets, so the size of a text in bytes is also its number of characters.
    const CS::CharSet sets[] = { CS::ISO8859_1, CS::WIN_US_ANSI, CS::KOI8_R, CS::WIN_CP_1251,
        CS::CP850, CS::ISO8859_15, CS::MACOS_ROMAN };
    for (CS::CharSet set : sets) {
        SCOPED_TRACE(CharSetApi::Name(set));
        std::string high;
        // Finds the high bytes the set defines by converting each one alone, so the test needs no
        // table of its own and skips the holes.
        for (int b = 0x80; b < 0x100; ++b) {
            // A new converter for each byte, because the error from a hole would stick and make
            // the bytes after it look undefined as well.
            auto one = Cvt(set, CS::UTF_8);
            CvtRun r = RunCvt(one.get(), std::string(1, static_cast<char>(b)), AMPLE);
            if (r.err == CharSetCvt::NONE && r.consumed == 1)
                high += static_cast<char>(b);
        }
        ASSERT_FALSE(high.empty());

        std::string text;
        std::vector<unsigned> cps;
        // A linear congruential generator with a fixed seed: the text is the same on each run, so
        // a failure can be repeated. The unsigned product wraps without harm.
        unsigned x = 99;
        for (int piece = 0; piece < 60; ++piece) {
            x = x * 1103515245u + 12345u;
            // Runs of 0 to 39 characters, taken from the upper bits because the low bits of such a
            // generator repeat quickly. A run of 0 puts two high characters side by side.
            int run = static_cast<int>((x >> 16) % 40);
            for (int i = 0; i < run; ++i) {
                // A newline falls at positions 16 and 33 of a run, so runs shorter than 17 have
                // none. Adding piece shifts the letters, so that neighbouring runs differ and a
                // copy from the wrong place shows.
                char c = static_cast<char>(i % 17 == 16 ? '\n' : 'a' + (i + piece) % 26);
                text += c;
                cps.push_back(static_cast<unsigned char>(c));
            }
            text += high[(x >> 8) % high.size()];
            cps.push_back(0); // a character that is no newline
        }
        std::pair<int, int> want = Counted(cps);

        auto to = Cvt(set, CS::UTF_8);
        // No character of these sets needs more than three bytes in UTF-8, so three times the size
        // is enough.
        CvtRun utf8 = RunCvt(to.get(), text, text.size() * 3);
        ASSERT_EQ(utf8.err, CharSetCvt::NONE);
        ASSERT_EQ(utf8.consumed, text.size());
        EXPECT_EQ(std::make_pair(to->LineCnt(), to->CharCnt()), want);

        auto back = Cvt(CS::UTF_8, set);
        // The room is exactly the size expected, which also tests a run that ends right at the end
        // of the output.
        CvtRun again = RunCvt(back.get(), utf8.out, text.size());
        ASSERT_EQ(again.err, CharSetCvt::NONE);
        EXPECT_EQ(again.out, text);
        EXPECT_EQ(std::make_pair(back->LineCnt(), back->CharCnt()), want);

        // Stops the output at each position from 0 to 199, inside ASCII runs as well as next to
        // high characters. New converters are used each time, since most rooms leave an error
        // behind.
        for (size_t room = 0; room < 200; ++room) {
            auto t = Cvt(set, CS::UTF_8);
            CvtRun r = RunCvt(t.get(), text, room);
            ASSERT_EQ(r.out, utf8.out.substr(0, r.out.size())) << room;
            // At most two bytes may stay unused: a character takes up to three, so with three left
            // the next one would have fitted.
            ASSERT_GT(r.out.size() + 3, room) << room;
            // Converting only the consumed input again must give as much output, which shows that
            // consumed and output stop at the same character.
            ASSERT_EQ(r.out.size(),
                RunCvt(Cvt(set, CS::UTF_8).get(), text.substr(0, r.consumed), AMPLE * 8).out.size())
                << room;
            auto b = Cvt(CS::UTF_8, set);
            CvtRun rb = RunCvt(b.get(), utf8.out, room);
            ASSERT_EQ(rb.out, text.substr(0, rb.out.size())) << room;
            // In this direction each character gives one byte, so the room is filled to the last
            // byte unless the text ends first.
            ASSERT_EQ(rb.out.size(), std::min(room, text.size())) << room;
        }
    }
}

} // namespace

namespace {

// Every character of the Basic Multilingual Plane through UTF-32 and UTF-16
// and back: each one decodes to its own code point whatever path the
// converter takes for its length.
TEST(CharSetCvt, EveryBmpCharacterThroughUnitsAndBack)
{
    std::string utf8, utf32;
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        // Surrogates are not characters, and the converters refuse U+FDD0 to U+FDEF coming from
        // UTF-16 or UTF-32. U+FEFF, the byte order mark, is left out too, while U+FFFE and U+FFFF
        // stay in.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp == 0xFEFF)
            continue;
        // Encodes by hand, independently of the converters. U+00E9 takes two bytes, C3 A9, and
        // U+20AC takes three: E0 | 2, 80 | 2 and 80 | 2C, which is E2 82 AC.
        if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | cp >> 6);
        } else {
            utf8 += static_cast<char>(0xE0 | cp >> 12);
            utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        // Most significant byte first, to match UTF_32_BE.
        for (int shift = 24; shift >= 0; shift -= 8)
            utf32 += static_cast<char>(cp >> shift);
    }
    auto to32 = Cvt(CS::UTF_8, CS::UTF_32_BE);
    CvtRun r = RunCvt(to32.get(), utf8, utf32.size());
    ASSERT_EQ(r.err, CharSetCvt::NONE);
    // A plain comparison keeps a failure from printing two strings of some 250,000 bytes each.
    EXPECT_TRUE(r.out == utf32);
    auto from32 = Cvt(CS::UTF_32_BE, CS::UTF_8);
    CvtRun back = RunCvt(from32.get(), utf32, utf8.size());
    ASSERT_EQ(back.err, CharSetCvt::NONE);
    EXPECT_TRUE(back.out == utf8);

    auto to16 = Cvt(CS::UTF_8, CS::UTF_16_LE);
    // In this range UTF-16 needs two bytes for each character, so the size of the UTF-32 text is
    // twice the room required.
    CvtRun r16 = RunCvt(to16.get(), utf8, utf32.size());
    ASSERT_EQ(r16.err, CharSetCvt::NONE);
    auto from16 = Cvt(CS::UTF_16_LE, CS::UTF_8);
    EXPECT_TRUE(RunCvt(from16.get(), r16.out, utf8.size()).out == utf8);
}

} // namespace
