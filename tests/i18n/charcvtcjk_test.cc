// The double-byte converters: their tables, the characters of each range,
// partial and unmappable input, and agreement with the system's iconv(3).
#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "i18n/charcvtcjk.h"
#include "i18n/charstep.h"
#include "i18n/cjktables.h"
#include "support/strbuf.h"
#include "support/z9debug.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Checks the double-byte converters at two levels. The parameterized SetCase tests walk whole
// mapping tables, one Set per character set, comparing them with stated sizes, with each other,
// with the converters' output and with iconv. The CjkCvt tests then feed short hex strings through
// Cvt and RunCvt and look at the output, the bytes consumed and the error, along with line counts,
// cloning, question-mark replacement and debug output. CodeBytes links the levels by turning a
// table code into the bytes that a converter reads or writes.
typedef CharSetApi CS;
typedef CharSetCvt CV;

// One character set with its two tables. fwd maps a code of the set to a code point and rev maps a
// code point to a code, so cfrom and cto swap meaning between them.
struct Set {
    CS::CharSet cs;
    const char* iconvName;
    const MapEnt* fwd;
    int fwdCount;
    const MapEnt* rev;
    int revCount;
    int statedFwd, statedRev; // the sizes the tables are built to
};

// A forward count above the reverse count means that several codes share a code point: 7887
// against 7497 for Shift-JIS leaves at least 390 codes that cannot come back as themselves.
const Set sets[] = {
    { CS::SHIFTJIS, "CP932", ShiftJistoUCS2, ShiftJistoUCS2Count, UCS2toShiftJis,
        UCS2toShiftJisCount, 7887, 7497 },
    // The eucJP-ms layout (see i18n/gen/gentables.py).
    { CS::EUCJP, "EUC-JP-MS", EUCJPtoUCS2, EUCJPtoUCS2Count, UCS2toEUCJP, UCS2toEUCJPCount, 13292,
        13277 },
    { CS::CP949, "CP949", Cp949toUCS2, Cp949toUCS2Count, UCS2toCp949, UCS2toCp949Count, 17048,
        17048 },
    { CS::CP936, "CP936", Cp936toUCS2, Cp936toUCS2Count, UCS2toCp936, UCS2toCp936Count, 21792,
        21792 },
    { CS::CP950, "CP950", Cp950toUCS2, Cp950toUCS2Count, UCS2toCp950, UCS2toCp950Count, 13503,
        13493 },
};

// GoogleTest finds this by argument lookup and prints the set's name for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const Set& s, std::ostream* os) { *os << CS::Name(s.cs); }

// The bytes of a table code.
std::string CodeBytes(CS::CharSet cs, unsigned code)
{
    // EUC-JP table codes leave out the lead byte that selects a code set. 0xB1 becomes 8e b1;
    // 0x3021 gets 8f and then 0x3021 + 0x8080 = 0xB0A1, giving 8f b0 a1; 0xA4A2 is written as it
    // stands. The other sets take one byte up to 0xFF and two above it.
    std::string b;
    if (cs == CS::EUCJP && code >= 0x80 && code <= 0xFF) {
        b += '\x8e';
    } else if (cs == CS::EUCJP && code > 0xFF && code < 0xA100) {
        b += '\x8f';
        code += 0x8080;
    }
    if (code > 0xFF)
        b += static_cast<char>(code >> 8);
    b += static_cast<char>(code & 0xFF);
    return b;
}

// A whole conversion, or "ERR<n>" when it stops early.
std::string Convert(CharSetCvt* cvt, const std::string& in)
{
    // Callers reuse one converter for thousands of codes, so an error left by an earlier call must
    // be cleared before the next run. The output room of four bytes per input byte plus eight
    // keeps a full buffer from being the cause of an early stop.
    cvt->ResetErr();
    CvtRun r = RunCvt(cvt, in, in.size() * 4 + 8);
    if (r.consumed != in.size())
        return "ERR" + std::to_string(r.err);
    return r.out;
}

class SetCase : public ::testing::TestWithParam<Set> { };

TEST_P(SetCase, TablesAreSortedAndSized)
{
    const Set& s = GetParam();
    EXPECT_EQ(s.fwdCount, s.statedFwd);
    EXPECT_EQ(s.revCount, s.statedRev);
    for (const auto& [t, n] : { std::pair(s.fwd, s.fwdCount), std::pair(s.rev, s.revCount) }) {
        // The comparison is strict, so a repeated cfrom fails just as a misplaced one does.
        for (int i = 1; i < n; ++i)
            ASSERT_LT(t[i - 1].cfrom, t[i].cfrom) << i;
        // 0xFFFD is the value these tests hand to MapThru as the answer for a missing entry, so a
        // real entry with it could not be told from a miss.
        for (int i = 0; i < n; ++i)
            ASSERT_NE(t[i].cto, 0xFFFD) << i;
    }
    // Every forward code point has a way back, and every reverse entry
    // that the forward table reaches goes to a code of that code point.
    std::map<unsigned, std::set<unsigned>> codesOf;
    for (int i = 0; i < s.fwdCount; ++i)
        codesOf[s.fwd[i].cto].insert(s.fwd[i].cfrom);
    // Membership is tested rather than equality because a code point with several codes has a
    // single way back, and whichever of its codes the reverse table picks is acceptable.
    for (const auto& [cp, codes] : codesOf) {
        unsigned back = CV::MapThru(static_cast<unsigned short>(cp), s.rev, s.revCount, 0xFFFD);
        EXPECT_TRUE(codes.count(back)) << std::hex << cp;
    }
}

TEST_P(SetCase, EveryForwardCodeRoundTrips)
{
    const Set& s = GetParam();
    auto from = Cvt(s.cs, CS::UTF_8);
    auto to = Cvt(CS::UTF_8, s.cs);
    for (int i = 0; i < s.fwdCount; ++i) {
        unsigned code = s.fwd[i].cfrom, cp = s.fwd[i].cto;
        std::string bytes = CodeBytes(s.cs, code);
        std::string utf8 = Convert(from.get(), bytes);
        ASSERT_EQ(Hex(utf8), Hex(Utf8Of(cp))) << std::hex << code;
        std::string back = Convert(to.get(), utf8);
        // The expected bytes come from the reverse table and not from the starting code, since a
        // duplicate code returns as the preferred code of its character.
        unsigned want = CV::MapThru(static_cast<unsigned short>(cp), s.rev, s.revCount, 0xFFFD);
        ASSERT_EQ(Hex(back), Hex(CodeBytes(s.cs, want))) << std::hex << code;
    }
}

// The vendor's single bytes of code page 932 that glibc leaves undefined.
bool IconvLacksByte(const Set& s, unsigned code)
{
    return s.cs == CS::SHIFTJIS && (code == 0x80 || code == 0xA0 || (code >= 0xFD && code <= 0xFF));
}

TEST_P(SetCase, ForwardTableAgreesWithIconv)
{
    const Set& s = GetParam();
    for (int i = 0; i < s.fwdCount; ++i) {
        unsigned code = s.fwd[i].cfrom;
        std::string theirs;
        bool ok = IconvText("UTF-8", s.iconvName, CodeBytes(s.cs, code), &theirs);
        // The exceptions are asserted to fail, not merely skipped, so the list stays exact: should
        // iconv start to accept one of these bytes, the test says so.
        if (IconvLacksByte(s, code)) {
            EXPECT_FALSE(ok) << std::hex << code;
            continue;
        }
        ASSERT_TRUE(ok) << std::hex << code;
        EXPECT_EQ(Hex(theirs), Hex(Utf8Of(s.fwd[i].cto))) << std::hex << code;
    }
}

TEST_P(SetCase, ReverseTableAgreesWithIconvButForDuplicates)
{
    const Set& s = GetParam();
    auto from = Cvt(s.cs, CS::UTF_8);
    int differ = 0;
    for (int i = 0; i < s.revCount; ++i) {
        unsigned cp = s.rev[i].cfrom;
        std::string ours = CodeBytes(s.cs, s.rev[i].cto), theirs;
        bool ok = IconvText(s.iconvName, "UTF-8", Utf8Of(cp), &theirs);
        // The exception list holds codes, so the reverse entry is tested by its cto, not by the
        // code point that iconv refused.
        if (!ok) {
            EXPECT_TRUE(IconvLacksByte(s, s.rev[i].cto)) << std::hex << cp;
            continue;
        }
        if (theirs == ours)
            continue;
        // Another code of the same character: both must read as it here.
        ++differ;
        EXPECT_EQ(Hex(Convert(from.get(), theirs)), Hex(Convert(from.get(), ours)))
            << std::hex << cp;
    }
    // Only code page 932 has duplicates that glibc resolves otherwise (it
    // prefers the IBM extensions to NEC's selection of them).
    if (s.cs != CS::SHIFTJIS) {
        EXPECT_EQ(differ, 0);
    }
}

// GoogleTest allows only letters, digits and underscores in these suffixes, so a set whose name
// has a hyphen could not be added here without changing the name.
INSTANTIATE_TEST_SUITE_P(Sets, SetCase, ::testing::ValuesIn(sets),
    [](const ::testing::TestParamInfo<Set>& info) { return std::string(CS::Name(info.param.cs)); });

// ---- characters of each range, partial input, no mapping ----

struct Case {
    CS::CharSet from, to;
    const char* in;  // hex
    const char* out; // hex of what is written
    // After an error this counts only the characters converted before it. "41 82" gives 1: the 41
    // is taken and the lone lead byte stays unread for a later call.
    size_t consumed; // bytes of input taken
    int err;
};

const int NOMAP = CV::NOMAPPING;
const int PARTIAL = CV::PARTIALCHAR;
const CS::CharSet U8 = CS::UTF_8;

// Each Shift-JIS lead byte of the user-defined area has 188 second bytes, 40 to 7e and 80 to fc,
// so f0 to f9 hold 1880 characters, U+E000 to U+E757, and U+E758 is unmappable. EUC-JP splits the
// same range into two blocks of 10 rows by 94: f5a1 to fefe ends at U+E3AB and the 8f block starts
// at U+E3AC. A lead byte cut off at the end of input is PARTIAL, but one that begins no character,
// such as c7 in CP950, is NOMAP at once without waiting for a second byte.
const Case cases[] = {
    // Shift-JIS: controls, ASCII, katakana, JIS X 0208, the vendor's rows.
    { CS::SHIFTJIS, U8, "09 0a 41 5c 7e 7f", "09 0a 41 5c 7e 7f", 6, 0 },
    { CS::SHIFTJIS, U8, "b1 df", "ef bd b1 ef be 9f", 2, 0 },
    { CS::SHIFTJIS, U8, "82 a0 81 5f 81 60 88 9f", "e3 81 82 ef bc bc ef bd 9e e4 ba 9c", 8, 0 },
    { CS::SHIFTJIS, U8, "87 40 fa 40 ed 40", "e2 91 a0 e2 85 b0 e7 ba 8a", 6, 0 },
    // The user-defined area, first and last and across the 0x7F gap.
    { CS::SHIFTJIS, U8, "f0 40 f0 7e f0 80 f9 fc", "ee 80 80 ee 80 be ee 80 bf ee 9d 97", 8, 0 },
    { CS::SHIFTJIS, U8, "f0 7f", "", 0, NOMAP },
    { CS::SHIFTJIS, U8, "41 82", "41", 1, PARTIAL },
    { CS::SHIFTJIS, U8, "85 40", "", 0, NOMAP },
    // The vendor's single bytes are characters of their own.
    { CS::SHIFTJIS, U8, "80 a0 41", "c2 80 ef a3 b0 41", 3, 0 },
    { U8, CS::SHIFTJIS, "c2 a5 e2 80 be e3 80 9c ef bd 9e", "5c 7e 81 60 81 60", 11, 0 },
    { U8, CS::SHIFTJIS, "ee 80 80 ee 80 bf ee 9d 97", "f0 40 f0 80 f9 fc", 9, 0 },
    { U8, CS::SHIFTJIS, "41 ee 9d 98", "41", 1, NOMAP },
    { U8, CS::SHIFTJIS, "41 f0 9f 98 80", "41", 1, NOMAP },
    { U8, CS::SHIFTJIS, "41 e3 81", "41", 1, PARTIAL },
    { U8, CS::SHIFTJIS, "c3 a9", "", 0, NOMAP },
    // EUC-JP.
    { CS::EUCJP, U8, "09 41 7f 5c", "09 41 7f 5c", 4, 0 },
    { CS::EUCJP, U8, "8e b1 a4 a2 a1 c0 a1 c1", "ef bd b1 e3 81 82 ef bc bc ef bd 9e", 8, 0 },
    { CS::EUCJP, U8, "8f b0 a1 8f a2 b7 8f f3 f3", "e4 b8 82 ef bd 9e e2 85 b0", 9, 0 },
    { CS::EUCJP, U8, "f5 a1 fe fe 8f f5 a1 8f fe fe", "ee 80 80 ee 8e ab ee 8e ac ee 9d 97", 10,
        0 },
    { CS::EUCJP, U8, "41 8e", "41", 1, PARTIAL },
    { CS::EUCJP, U8, "8f b0", "", 0, PARTIAL },
    { CS::EUCJP, U8, "a4", "", 0, PARTIAL },
    { CS::EUCJP, U8, "8e 0a", "0a", 2, 0 },
    { CS::EUCJP, U8, "a9 a1", "", 0, NOMAP },
    // Bytes that would alias ASCII or katakana are no characters.
    { CS::EUCJP, U8, "8e 2f", "", 0, NOMAP },
    { CS::EUCJP, U8, "8f 80 af", "", 0, NOMAP },
    { CS::EUCJP, U8, "8f 81 21", "", 0, NOMAP },
    { U8, CS::EUCJP, "41 7f c2 a5 e3 80 9c ef bd 9e", "41 7f 5c a1 c1 a1 c1", 10, 0 },
    { U8, CS::EUCJP, "ef bd b1 e4 b8 82", "8e b1 8f b0 a1", 6, 0 },
    { U8, CS::EUCJP, "ee 80 80 ee 8e ab ee 8e ac ee 9d 97", "f5 a1 fe fe 8f f5 a1 8f fe fe", 12,
        0 },
    // A stray continuation byte is no character of its own value.
    { U8, CS::EUCJP, "41 a5", "41", 1, NOMAP },
    { U8, CS::EUCJP, "f0 9f 98 80", "", 0, NOMAP },
    // CP936.
    { CS::CP936, U8, "41 80 b0 a1 81 40", "41 e2 82 ac e5 95 8a e4 b8 82", 6, 0 },
    { CS::CP936, U8, "41 b0", "41", 1, PARTIAL },
    { CS::CP936, U8, "ff", "", 0, NOMAP },
    { U8, CS::CP936, "e2 82 ac e5 95 8a", "80 b0 a1", 6, 0 },
    // CP949.
    { CS::CP949, U8, "b0 a1 81 41", "ea b0 80 ea b0 82", 4, 0 },
    { CS::CP949, U8, "c9 a1", "", 0, NOMAP },
    { U8, CS::CP949, "ea b0 80 f0 9f 98 80", "b0 a1", 3, NOMAP },
    // CP950.
    { CS::CP950, U8, "a4 40 f9 f9 a3 e1", "e4 b8 80 e2 95 90 e2 82 ac", 6, 0 },
    { CS::CP950, U8, "c7", "", 0, NOMAP },
    { CS::CP950, U8, "c6 a1", "", 0, NOMAP },
    { CS::CP950, U8, "a4", "", 0, PARTIAL },
    { U8, CS::CP950, "e2 95 90 e5 8d 81", "a2 a4 a4 51", 6, 0 },
};

TEST(CjkCvt, CharactersOfEachRange)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CS::Name(c.from)) + " -> " + CS::Name(c.to) + ": " + c.in);
        auto cvt = Cvt(c.from, c.to);
        ASSERT_NE(cvt, nullptr);
        std::string in = Bytes(c.in);
        // 64 bytes exceed the longest expected output, so an early stop here comes from the input
        // and not from a full buffer.
        CvtRun r = RunCvt(cvt.get(), in, 64);
        EXPECT_EQ(Hex(r.out), Hex(Bytes(c.out)));
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.err, c.err);
    }
}

// A character is written whole when it fits, and not at all when it does
// not; with the output exactly full there is no error.
TEST(CjkCvt, RoomForOneCharacter)
{
    // Too little output room is reported with the same PARTIAL error as cut-off input. In the last
    // row 41 takes one of the three bytes, the next character needs three and finds two, and so
    // only one input byte is consumed.
    struct Room {
        CS::CharSet from, to;
        const char* in;
        size_t room, consumed;
        int err;
    } rooms[] = {
        { U8, CS::SHIFTJIS, "e3 81 82", 1, 0, PARTIAL },
        { U8, CS::SHIFTJIS, "e3 81 82", 2, 3, 0 },
        { U8, CS::EUCJP, "e4 b8 82", 2, 0, PARTIAL },
        { U8, CS::EUCJP, "e4 b8 82", 3, 3, 0 },
        { U8, CS::CP950, "e4 b8 80", 1, 0, PARTIAL },
        { CS::SHIFTJIS, U8, "82 a0", 2, 0, PARTIAL },
        { CS::SHIFTJIS, U8, "82 a0", 3, 2, 0 },
        { CS::CP936, U8, "41 b0 a1", 3, 1, PARTIAL },
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(std::string(CS::Name(r.from)) + " -> " + CS::Name(r.to) + ": " + r.in +
            " room " + std::to_string(r.room));
        auto cvt = Cvt(r.from, r.to);
        CvtRun run = RunCvt(cvt.get(), Bytes(r.in), r.room);
        EXPECT_EQ(run.consumed, r.consumed);
        EXPECT_EQ(run.err, r.err);
    }
}

TEST(CjkCvt, SkipsByteOrderMarkAtTheStartOnly)
{
    for (CS::CharSet cs : { CS::SHIFTJIS, CS::EUCJP, CS::CP949, CS::CP936, CS::CP950 }) {
        SCOPED_TRACE(CS::Name(cs));
        auto to = Cvt(U8, cs);
        to->IgnoreBOM();
        // The leading mark adds its three bytes to the consumed count but writes nothing, which
        // with the 41 makes 4. The second mark is treated as an ordinary character, and none of
        // these sets can map it.
        CvtRun r = RunCvt(to.get(), Bytes("ef bb bf 41 ef bb bf"), 16);
        EXPECT_EQ(Hex(r.out), "41");
        EXPECT_EQ(r.consumed, 4u);
        EXPECT_EQ(r.err, NOMAP);
    }
}

TEST(CjkCvt, CountsLinesAndCharacters)
{
    auto from = Cvt(CS::SHIFTJIS, U8);
    CvtRun r = RunCvt(from.get(), Bytes("82 a0 0a 41 0a 82 a0 82 a2"), 64);
    EXPECT_EQ(r.err, 0);
    // Lines count from 1, so two newlines give 3. The character count restarts after a newline and
    // counts characters, not bytes: the four bytes after the last newline are 2.
    EXPECT_EQ(from->LineCnt(), 3);
    EXPECT_EQ(from->CharCnt(), 2);
    auto to = Cvt(U8, CS::CP936);
    RunCvt(to.get(), Bytes("e5 95 8a 0a e5 95 8a"), 64);
    EXPECT_EQ(to->LineCnt(), 2);
    EXPECT_EQ(to->CharCnt(), 1);
}

TEST(CjkCvt, CloneReverseStepperAndCounts)
{
    struct Pair {
        CS::CharSet cs;
        int fwd, rev;
    } pairs[] = {
        { CS::SHIFTJIS, CharSetCvtShiftJistoUTF8::MapCount(),
            CharSetCvtUTF8toShiftJis::MapCount() },
        { CS::EUCJP, CharSetCvtEUCJPtoUTF8::MapCount(), CharSetCvtUTF8toEUCJP::MapCount() },
        { CS::CP949, CharSetCvtCp949toUTF8::MapCount(), CharSetCvtUTF8toCp949::MapCount() },
        { CS::CP936, CharSetCvtCp936toUTF8::MapCount(), CharSetCvtUTF8toCp936::MapCount() },
        { CS::CP950, CharSetCvtCp950toUTF8::MapCount(), CharSetCvtUTF8toCp950::MapCount() },
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(CS::Name(p.cs));
        // Finds the Set for this pair, so that each class's MapCount is checked against the size
        // of the very table it should be using.
        for (const Set& s : sets)
            if (s.cs == p.cs) {
                EXPECT_EQ(p.fwd, s.fwdCount);
                EXPECT_EQ(p.rev, s.revCount);
            }
        auto from = Cvt(p.cs, U8);
        auto to = Cvt(U8, p.cs);
        std::unique_ptr<CharSetCvt> rev(from->ReverseCvt()), clone(from->Clone());
        // typeid on the dereferenced pointers compares the dynamic classes, which shows that
        // reversing twice leads back to the starting class. The raw pointers returned by
        // ReverseCvt, Clone and FromCharStep are owned here, hence the unique_ptrs.
        EXPECT_EQ(typeid(*rev), typeid(*to));
        EXPECT_EQ(typeid(*clone), typeid(*from));
        std::unique_ptr<CharSetCvt> rev2(to->ReverseCvt());
        EXPECT_EQ(typeid(*rev2), typeid(*from));
        const char text[] = "x";
        std::unique_ptr<CharStep> a(from->FromCharStep(text)), b(CharStep::Create(text, p.cs));
        // A converter's stepper walks its source text, so it matches the set's own stepper in one
        // direction and is the UTF-8 stepper in the other.
        EXPECT_EQ(typeid(*a), typeid(*b));
        std::unique_ptr<CharStep> c(to->FromCharStep(text));
        EXPECT_EQ(typeid(*c), typeid(CharStepUTF8));
    }
}

// An unmappable double-byte character becomes one "?".
TEST(CjkCvt, FastCvtQuesStepsOverWholeCharacters)
{
    auto from = Cvt(CS::CP936, U8);
    // Both bytes of a1 40 must go into the one question mark. 40 is an ASCII "@", so stepping over
    // a1 alone would give "A?@B".
    std::string in = Bytes("41 a1 40 42"); // a user-defined code
    int len = 0;
    char* out = from->FastCvtQues(in.data(), static_cast<int>(in.size()), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "A?B");
    auto eu = Cvt(CS::EUCJP, U8);
    in = Bytes("41 a9 a1 42");
    out = eu->FastCvtQues(in.data(), static_cast<int>(in.size()), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out, len), "A?B");
}

// Gathers debug output for comparison. Hook is static because it is installed as a plain function
// pointer, and it gets its object back through the context argument.
struct Collect {
    std::string all;
    static void Hook(void* c, const StrPtr* line) { static_cast<Collect*>(c)->all += line->Text(); }
};

TEST(CjkCvt, PrintmapNamesUnicodeWithUPlus)
{
    // Declared outside the block so that it outlives cfg, which holds a pointer to it.
    Collect c;
    {
        Z9DebugConfig cfg;
        cfg.hook = Collect::Hook;
        cfg.context = &c;
        cfg.Install();
        auto sj = Cvt(CS::SHIFTJIS, U8);
        sj->printmap(0x82a0, 0x3042);
        // The third argument is what the mapped value converts back to, printed in the source
        // set's form. 0xFFFE stands for no way back and prints as "unknown".
        sj->printmap(0x82a0, 0x3042, 0x82a0);
        sj->printmap(0x82a0, 0x3042, 0xFFFE);
        auto toCp = Cvt(U8, CS::CP936);
        toCp->printmap(0x554a, 0xb0a1);
        toCp->printmap(0x554a, 0xb0a1, 0x554a);
        toCp->printmap(0x554a, 0xb0a1, 0xFFFE);
        auto eu = Cvt(CS::EUCJP, U8);
        eu->printmap(0x41, 0x41);
        // EUC-JP table codes are printed as the bytes of the text, lead byte included, and padded
        // to six columns: 0xb1 shows as 8eb1 and 0x3021 as 8fb0a1.
        eu->printmap(0xb1, 0xff71);
        eu->printmap(0x3021, 0x4e02, 0x3021);
        eu->printmap(0xa4a2, 0x3042);
    }
    EXPECT_EQ(c.all,
        "82a0 -> U+3042\n"
        "82a0 -> U+3042 -> 82a0\n"
        "82a0 -> U+3042 -> unknown\n"
        "U+554a -> b0a1\n"
        "U+554a -> b0a1 -> U+554a\n"
        "U+554a -> b0a1 -> unknown\n"
        "    41 -> U+0041\n"
        "  8eb1 -> U+ff71\n"
        "8fb0a1 -> U+4e02 -> 8fb0a1\n"
        "  a4a2 -> U+3042\n");
}

} // namespace
