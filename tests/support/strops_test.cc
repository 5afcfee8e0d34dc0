/*
 * Pins down the behaviour of the StrOps string helpers, mostly through tables of input and
 * expected output run in a loop. Str and Ref convert between std::string and the library's own
 * strings by length, so embedded NUL bytes take part in the comparisons. Output buffers often
 * start with some text, which shows whether a helper appends to its output or replaces it. Helpers
 * that write through raw pointers get heap blocks of exact size or a guard value, so that a stray
 * read or write can be noticed. Tests that change process-wide settings, such as the client
 * character set, case folding or a tunable, put them back before the next test runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "i18n/charset.h"
#include "i18n/globalcharset.h"
#include "msgs/msgdm.h"
#include "msgs/msgdm2.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "support/strops.h"
#include "support/z9tunable.h"

namespace {

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }
// The result is a view that owns nothing, so the string must outlive it. The tables here stay
// alive through their loops.
StrRef Ref(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

// Exact-size heap copies, so that the sanitizers see any read or write
// past the end.
std::unique_ptr<char[]> CString(const std::string& s)
{
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    memcpy(p.get(), s.data(), s.size());
    // The terminator is the last byte of the block, so a reader that runs on past it leaves the
    // allocation.
    p[s.size()] = 0;
    return p;
}

// Copies each word up to its NUL while the buffer behind the pointers is still alive. With n of 0
// no entry of vec is read.
std::vector<std::string> Collect(char** vec, int n)
{
    return std::vector<std::string>(vec, vec + n);
}

// Restores the client character set after a test that changes it.
class CharSetScope {
public:
    // The old set is saved in the initialiser list, before the body installs the new one. The
    // destructor then restores it even when an ASSERT leaves the test early.
    explicit CharSetScope(int cs) : saved(GlobalCharSet::Get()) { GlobalCharSet::Set(cs); }
    ~CharSetScope() { GlobalCharSet::Set(saved); }

private:
    int saved;
};

// Words and lines.

TEST(SupportStrOpsWords, WhiteSpaceAndQuotes)
{
    struct Case {
        const char* text;
        int maxVec;
        std::vector<std::string> want;
    } cases[] = {
        { " a \"b c\" d\"\"e ", 10, { "a", "b c", "d\"e" } },
        { " a \"b c\" d\"\"e ", 2, { "a", "b c" } },
        { "", 10, {} },
        { " \t\r\n\v\f ", 10, {} },
        { "one", 10, { "one" } },
        { "a\tb\nc\rd\ve\ff", 10, { "a", "b", "c", "d", "e", "f" } },
        { "\"\"", 10, { "\"" } },
        { "\"a\"\"b\"", 10, { "a\"b" } },
        { "\"never closed", 10, { "never closed" } },
        { "x\xc2\xa0y \xa0", 10, { "x\xc2\xa0y", "\xa0" } },
        { "a b", 0, {} },
        { "a b c d", 3, { "a", "b", "c" } },
    };
    for (const Case& c : cases) {
        StrBuf tmp;
        // Ten entries match the largest maxVec in the table; a row with a higher limit needs a
        // larger array.
        char* vec[10];
        int n = StrOps::Words(tmp, c.text, vec, c.maxVec);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        EXPECT_EQ(Collect(vec, n), c.want) << c.text;
        // The words are stored in tmp, so the pointers hold only as long as tmp lives and is not
        // changed.
        for (int i = 0; i < n; ++i) {
            EXPECT_GE(vec[i], tmp.Text());
            EXPECT_LT(vec[i], tmp.Text() + tmp.BufSize());
        }
    }
}

// Given a separator, white space becomes ordinary text, so " b " keeps its blanks. Runs of
// separators, and those at either end, produce no empty words. Quotes still protect a separator
// inside them.
TEST(SupportStrOpsWords, Separator)
{
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> want;
    } cases[] = {
        { "a,,b", ',', { "a", "b" } },
        { ",a, b ,", ',', { "a", " b " } },
        { "\"a,b\",c", ',', { "a,b", "c" } },
        { "a b", ',', { "a b" } },
        { ",,,", ',', {} },
        { "x:y", ':', { "x", "y" } },
    };
    for (const Case& c : cases) {
        StrBuf tmp;
        char* vec[10];
        int n = StrOps::Words(tmp, c.text, vec, 10, c.sep);
        EXPECT_EQ(Collect(vec, n), c.want) << c.text;
    }
}

TEST(SupportStrOpsWords, ReusesTmpAndKeepsEveryWordInIt)
{
    // Many short words: the buffer must not move while they are copied.
    std::string text;
    // This makes 2390 bytes: 500 letters, 1390 digits and 500 blanks. That is far more than the 17
    // characters tmp starts with, so any growth has to be finished before the first word pointer
    // is stored.
    for (int i = 0; i < 500; ++i)
        text += "w" + std::to_string(i) + " ";
    StrBuf tmp("previous contents");
    // There is room for more than the 500 words, so the count returned is set by the text and not
    // by the limit.
    std::vector<char*> vec(600);
    int n = StrOps::Words(tmp, text.c_str(), vec.data(), 600);
    ASSERT_EQ(n, 500);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(std::string(vec[i]), "w" + std::to_string(i));
}

// Source and destination share one buffer here, so Words must not lose the text when it prepares
// tmp for the output.
TEST(SupportStrOpsWords, TextInsideTmp)
{
    StrBuf tmp("x \"y z\" w");
    char* vec[4];
    int n = StrOps::Words(tmp, tmp.Text(), vec, 4);
    EXPECT_EQ(Collect(vec, n), (std::vector<std::string> { "x", "y z", "w" }));
}

// Single and double quotes both work, and each kind is plain text inside the other. Unlike Words,
// an empty pair of quotes gives an empty word. In a"b" the word a ends at the quote, which is
// passed over as if it were a blank, and b then ends at the second quote.
TEST(SupportStrOpsWordsQ, QuotingAndLimits)
{
    struct Case {
        std::string text;
        int maxVec;
        std::vector<std::string> want;
    } cases[] = {
        { "a \"b c\" 'd e' f", 10, { "a", "b c", "d e", "f" } },
        { "  a\tb", 10, { "a", "b" } },
        { "a b c", 2, { "a", "b" } },
        { "''", 10, { "" } },
        { "\"it's\" 'say \"hi\"'", 10, { "it's", "say \"hi\"" } },
        { "", 10, {} },
        { "   ", 10, {} },
        // The byte after a match is always passed over.
        { "a\"b\"", 10, { "a", "b" } },
        // A quote never closed: the word is what follows it.
        { "x 'y", 10, { "x", "y" } },
        { "\"abc", 10, { "abc" } },
    };
    for (const Case& c : cases) {
        StrBuf tmp;
        char* vec[10];
        Error e;
        int n = StrOps::WordsQ(tmp, Ref(c.text), vec, c.maxVec, &e);
        EXPECT_FALSE(e.Test()) << c.text;
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        EXPECT_EQ(Collect(vec, n), c.want) << c.text;
        // This is read for the rows without words too, so WordsQ has to set the first entry even
        // when it returns 0.
        EXPECT_EQ(vec[0], tmp.Text()) << c.text;
    }
}

TEST(SupportStrOpsWordsQ, ReadsOnlyTheView)
{
    const char text[] = "a b c";
    StrBuf tmp;
    char* vec[10];
    Error e;
    // The view covers "a b" only. The array goes on with " c", which would show up as a third word
    // if the search ran to the NUL.
    int n = StrOps::WordsQ(tmp, StrRef(text, 3), vec, 10, &e);
    EXPECT_EQ(Collect(vec, n), (std::vector<std::string> { "a", "b" }));
}

// A CR, an LF and a CR LF pair each end one line. In "a\r\r\nb" the first CR ends a, the CR LF
// pair ends an empty line, and b follows. A line end at the very end of the text does not start
// another, empty line.
TEST(SupportStrOpsLines, LineEnds)
{
    struct Case {
        std::string text;
        int maxVec;
        std::vector<std::string> want;
    } cases[] = {
        { "x\r\ny\rz\n", 10, { "x", "y", "z" } },
        { "", 10, {} },
        { "a", 10, { "a" } },
        { "a\n\nb", 10, { "a", "", "b" } },
        { "a\r", 10, { "a" } },
        { "\n", 10, { "" } },
        { "a\r\r\nb", 10, { "a", "", "b" } },
        { "a\nb\nc", 2, { "a", "b" } },
    };
    for (const Case& c : cases) {
        // Lines is given no separate scratch buffer, so the text is copied into o for it to work
        // on, and o must outlive the Collect call.
        StrBuf o(Ref(c.text));
        char* vec[10];
        int n = StrOps::Lines(o, vec, c.maxVec);
        EXPECT_EQ(Collect(vec, n), c.want) << c.text;
    }
}

// Case and simple edits.

TEST(SupportStrOpsCase, AsciiLettersOverTheWholeLength)
{
    // The length of 7 takes in the NUL and the q after it. That q must turn into Q below, which
    // shows that the conversion goes by length and does not stop at the NUL.
    const std::string mixed("aB\xc3\xa9Z\0q9", 7);
    StrBuf s(Ref(mixed));
    StrOps::Lower(s);
    EXPECT_EQ(Str(s), std::string("ab\xc3\xa9z\0q9", 7));
    // Upper works on the output of Lower. The two bytes of the accented letter stay as they are in
    // both directions, since only ASCII letters change.
    StrOps::Upper(s);
    EXPECT_EQ(Str(s), std::string("AB\xc3\xa9Z\0Q9", 7));

    struct Case {
        const char* in;
        const char* want;
    } caps[] = { { "abc", "Abc" }, { "Abc", "Abc" }, { "1bc", "1bc" }, { "", "" },
        { "\xe9x", "\xe9x" } };
    // Caps touches the first byte alone, and only if it is an ASCII letter: a digit, the byte e9
    // and an empty string are left as they are.
    for (const Case& c : caps) {
        StrBuf b(c.in);
        StrOps::Caps(b);
        EXPECT_EQ(Str(b), c.want) << c.in;
    }
}

// Appends a tab, the line and a newline for each line. A last line without a newline gains one, so
// "a" and "a\n" give the same result, and empty input adds nothing.
TEST(SupportStrOpsEdits, Indent)
{
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "", ">" },
        { "a", ">\ta\n" },
        { "a\nb", ">\ta\n\tb\n" },
        { "a\n", ">\ta\n" },
        { "\n\n", ">\t\n\t\n" },
    };
    for (const Case& c : cases) {
        StrBuf o(">");
        StrOps::Indent(o, StrRef(c.in));
        EXPECT_EQ(Str(o), c.want) << c.in;
    }
}

// The dot at index 6 lies behind the NUL at index 5 and is kept, although the buffer's length of 8
// includes it.
TEST(SupportStrOpsEdits, SubStopsAtTheNul)
{
    std::string text("a.b.c\0.d", 8);
    StrBuf s(Ref(text));
    StrOps::Sub(s, '.', '/');
    EXPECT_EQ(Str(s), std::string("a/b/c\0.d", 8));

    // A view that is not terminated is not written past its length.
    char raw[] = { 'x', 'x', 'x' };
    // The view covers two of the three bytes and has no terminator, so the length has to stop the
    // loop. The third x proves that it did.
    StrRef view(raw, 2);
    StrOps::Sub(view, 'x', 'y');
    EXPECT_EQ(std::string(raw, 3), "yyx");
}

// The old output is discarded. Matches are taken from the left without overlap, so "aaa" with aa
// to b gives "ba". Inserted text is not searched again, which keeps the abc to abcabc row finite.
// An empty search string matches nothing, and a NUL in the input ends the result.
TEST(SupportStrOpsEdits, Replace)
{
    struct Case {
        std::string in, s, r, want;
    } cases[] = {
        { "aXbXc", "X", "--", "a--b--c" },
        { "aaa", "aa", "b", "ba" },
        { "abab", "ab", "", "" },
        { "abc", "d", "z", "abc" },
        { "", "a", "b", "" },
        { "abc", "", "z", "abc" },
        { "abcabc", "abc", "abcabc", "abcabcabcabc" },
        { std::string("ab\0cc", 5), "c", "z", "ab" },
    };
    for (const Case& c : cases) {
        StrBuf o("old");
        StrOps::Replace(o, Ref(c.in), Ref(c.s), Ref(c.r));
        EXPECT_EQ(Str(o), c.want) << c.in << " / " << c.s;
    }
}

// The input, the search text and the replacement all point into the buffer being rewritten.
// Replace must therefore be done reading them before it overwrites or moves that storage.
TEST(SupportStrOpsEdits, ReplaceWithViewsIntoTheOutput)
{
    StrBuf o("one two one");
    StrRef whole(o.Text(), o.Length());
    StrRef one(o.Text(), 3);
    StrRef two(o.Text() + 4, 3);
    StrOps::Replace(o, whole, one, two);
    EXPECT_EQ(Str(o), "two two two");
}

// A star becomes "...", but after a dot a numbered %%n goes in between so that the dots do not run
// together. "*.*" gives "...", then ".", then "%%1...". The numbers run from 1 to 9 and start
// over, so the tenth is %%1 again.
TEST(SupportStrOpsEdits, ReplaceWild)
{
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "*", "..." },
        { "a*b", "a...b" },
        { ".*", ".%%1..." },
        { "*.*", "....%%1..." },
        { "a.*.*", "a.%%1....%%2..." },
        { ".*.*.*.*.*.*.*.*.*.*",
            ".%%1....%%2....%%3....%%4....%%5....%%6....%%7....%%8....%%9....%%1..." },
        { "plain", "plain" },
    };
    for (const Case& c : cases) {
        StrBuf o;
        StrOps::ReplaceWild(o, StrRef(c.in));
        EXPECT_EQ(Str(o), c.want) << c.in;
    }
}

TEST(SupportStrOpsEdits, SameObjectInAndOutEndsTheProcess)
{
    // The threadsafe style runs the death test in a freshly started copy of the test program, so
    // threads already running here do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StrBuf o("abc");
    // The exit happens in a child process, so the test carries on afterwards. What is refused is
    // passing the output object itself as input; views into its buffer are accepted, as the test
    // above shows. The last argument is a regular expression, hence the escaped parentheses.
    EXPECT_EXIT(StrOps::Replace(o, o, StrRef("a"), StrRef("b")), ::testing::ExitedWithCode(255),
        "StrOps::Replace\\(\\) input and output are the same!");
    EXPECT_EXIT(StrOps::ReplaceWild(o, o), ::testing::ExitedWithCode(255),
        "StrOps::ReplaceWild\\(\\) input and output are the same!");
}

// At most one line end is removed: CR LF together, or a single LF or CR. "a\n\r" loses only the
// CR, because that order is not a pair.
TEST(SupportStrOpsEdits, StripNewline)
{
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "a\r\n", "a" },
        { "a\n", "a" },
        { "a\r", "a" },
        { "a\n\n", "a\n" },
        { "a\n\r", "a\n" },
        { "a", "a" },
        { "", "" },
        { "\r\n", "" },
    };
    for (const Case& c : cases) {
        StrBuf o(c.in);
        StrOps::StripNewline(o);
        EXPECT_EQ(Str(o), c.want) << c.in;
        // Shortening has to move the terminator as well, for callers that use the text as a C
        // string.
        EXPECT_EQ(o.Text()[o.Length()], 0);
    }
}

// A CR goes in front of each LF whatever precedes it, so text that already has CR LF ends up with
// CR CR LF. Running it twice is therefore not the same as running it once.
TEST(SupportStrOpsEdits, LFtoCRLF)
{
    struct Case {
        std::string in, want;
    } cases[] = {
        { "a\nb", "a\r\nb" },
        { "a\r\nb", "a\r\r\nb" },
        { "\n\n", "\r\n\r\n" },
        { "", "" },
        { std::string("a\0\n", 3), std::string("a\0\r\n", 4) },
    };
    for (const Case& c : cases) {
        StrBuf in(Ref(c.in)), out("old");
        StrOps::LFtoCRLF(&in, &out);
        EXPECT_EQ(Str(out), c.want);
        // Input and output may be the same object here. This call has to come second, since it
        // destroys the input that the first call needs.
        StrOps::LFtoCRLF(&in, &in);
        EXPECT_EQ(Str(in), c.want);
    }
}

// Variable expansion.

class SupportStrOpsExpand : public ::testing::Test {
protected:
    // Sets up the two kinds of known variable: one with a value and one that is set but empty.
    // Expand treats the empty one as known, while Expand2 lets it select the alternative. The
    // dictionary is built anew for each test.
    void SetUp() override
    {
        dict.SetVar("user", "bob");
        dict.SetVar("empty", "");
    }
    StrBufDict dict;
};

// Two percent signs give one, and a percent sign with no partner is dropped. Unknown names are
// written back with their signs and recorded. "a%user%b%nope%c%" becomes a, bob, b, %nope%, c, and
// the last sign disappears.
TEST_F(SupportStrOpsExpand, Expand)
{
    struct Case {
        const char* in;
        const char* want;
        std::vector<std::string> unknown;
    } cases[] = {
        { "50% off", ">50 off", {} },
        { "%user% x", ">bob x", {} },
        { "100%%", ">100%", {} },
        { "%nope% y", ">%nope% y", { "nope" } },
        { "%empty%", ">", {} },
        { "a%user%b%nope%c%", ">abobb%nope%c", { "nope" } },
        { "%%%user%", ">%bob", {} },
        { "%a% %b%", ">%a% %b%", { "a", "b" } },
    };
    for (const Case& c : cases) {
        StrBuf o(">");
        // A fresh dictionary for each row, so that the count below covers this row's names only.
        StrBufDict u;
        StrOps::Expand(o, StrRef(c.in), dict, &u);
        EXPECT_EQ(Str(o), c.want) << c.in;
        ASSERT_EQ(u.GetCount(), static_cast<int>(c.unknown.size())) << c.in;
        for (const std::string& name : c.unknown) {
            StrPtr* v = u.GetVar(name.c_str());
            ASSERT_NE(v, nullptr) << name;
            EXPECT_EQ(v->Length(), 0u);
        }
        // Without a dictionary for the unknown names.
        StrBuf o2(">");
        // The unknown names argument is optional, and leaving it out must not change the text.
        StrOps::Expand(o2, StrRef(c.in), dict);
        EXPECT_EQ(Str(o2), c.want) << c.in;
    }
}

// Differs from Expand in keeping a percent sign that has no partner. Within brackets the part
// before the bar is used only if its variable has a value, so a missing and an empty variable both
// give "nobody". Text between %' and '% is copied as it stands, brackets included.
TEST_F(SupportStrOpsExpand, Expand2KeepsALonePercentAndTakesAlternatives)
{
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "50% off", "50% off" },
        { "[user %user%|nobody]", "user bob" },
        { "[user %absent%|nobody]", "nobody" },
        { "[user %empty%|nobody]", "nobody" },
        { "%'no[brackets]'%", "no[brackets]" },
    };
    for (const Case& c : cases) {
        StrBuf o;
        StrOps::Expand2(o, StrRef(c.in), dict);
        EXPECT_EQ(Str(o), c.want) << c.in;
    }
}

// The index goes before the closing percent sign, with a minus if it is negative. In "%'lit%'%
// %a%" the markers %' and '% are removed, leaving "lit%", and a then becomes %a0%. A marker that
// is never closed stays in the text. Output is appended to what o holds.
TEST(SupportStrOpsAddIndex, IndexesNamesAndDropsLiteralMarkers)
{
    struct Case {
        const char* in;
        int i;
        const char* want;
    } cases[] = {
        { "file %depotFile% rev %rev%", 3, "file %depotFile3% rev %rev3%" },
        { "%'lit%'% %a%", 0, "lit% %a0%" },
        { "100%%", 1, "100%" },
        { "50% off", 2, "50% off" },
        { "%a%%b%", -1, "%a-1%%b-1%" },
        { "%'open", 4, "%'open" },
        { "", 4, "" },
    };
    for (const Case& c : cases) {
        StrBuf o(">");
        StrOps::AddIndex(o, StrRef(c.in), c.i);
        EXPECT_EQ(Str(o), std::string(">") + c.want) << c.in;
    }
}

// Hexadecimal, Base64, digests.

TEST(SupportStrOpsHex, Writers)
{
    const unsigned char bytes[] = { 0x00, 0x1f, 0xab, 0xff };
    StrBuf hex("x:");
    // The hex digits are appended after the existing "x:", two upper case digits per byte.
    StrOps::OtoX(bytes, 4, hex);
    EXPECT_EQ(Str(hex), "x:001FABFF");
    EXPECT_EQ(hex.Text()[hex.Length()], 0);

    StrBuf lower;
    StrOps::OtoXlower(StrRef(reinterpret_cast<const char*>(bytes), 4), lower);
    EXPECT_EQ(Str(lower), "001fabff");

    StrBuf none;
    StrOps::OtoX(bytes, 0, none);
    EXPECT_EQ(Str(none), "");

    EXPECT_EQ(StrOps::OtoXlower(static_cast<unsigned char>(10)), 'a');
    EXPECT_EQ(StrOps::OtoXlower(static_cast<unsigned char>(15)), 'f');
    // Only the low four bits count: 0x1a gives the digit for 0xa. A caller wanting the high digit
    // has to shift first.
    EXPECT_EQ(StrOps::OtoXlower(static_cast<unsigned char>(0x1a)), 'a');
}

// Appends one byte per full pair of digits and drops an odd digit at the end, so "abc" gives just
// ab. In "zz4g" the pairs read as 00 and 40.
TEST(SupportStrOpsHex, ViewReader)
{
    struct Case {
        std::string hex, want;
    } cases[] = {
        { "001fABff", std::string("\x00\x1f\xab\xff", 4) },
        { "abc", "\xab" },
        { "", "" },
        { "4", "" },
        // Non-digits read as 0 nibbles.
        { "zz4g", std::string("\x00\x40", 2) },
    };
    for (const Case& c : cases) {
        StrBuf out(">");
        StrOps::XtoO(Ref(c.hex), out);
        EXPECT_EQ(Str(out), ">" + c.want) << c.hex;
        EXPECT_EQ(out.Text()[out.Length()], 0);
    }
}

// Here n is the number of output bytes, and all n are written even if the text is shorter. Missing
// digits count as 0, so the odd digit in "0aF" yields f0 instead of being dropped as in the view
// reader.
TEST(SupportStrOpsHex, PointerReaderNeverReadsPastAShortText)
{
    struct Case {
        std::string hex;
        int n;
        std::vector<unsigned char> want;
    } cases[] = {
        { "0aFF", 2, { 0x0a, 0xff } },
        { "0aFF99", 2, { 0x0a, 0xff } },
        { "0a", 4, { 0x0a, 0, 0, 0 } },
        { "0aF", 2, { 0x0a, 0xf0 } },
        { "", 3, { 0, 0, 0 } },
        { "x!", 1, { 0 } },
        { "ab", 0, {} },
    };
    for (const Case& c : cases) {
        auto hex = CString(c.hex);
        // One byte is allocated even for n of 0, so that the check below can see whether it was
        // touched.
        std::unique_ptr<unsigned char[]> out(new unsigned char[c.n ? c.n : 1]);
        // The fill value differs from the zeros expected for missing digits, so a byte that was
        // skipped cannot pass for one that was set to 0.
        memset(out.get(), 0x55, c.n ? c.n : 1);
        StrOps::XtoO(hex.get(), out.get(), c.n);
        EXPECT_EQ(std::vector<unsigned char>(out.get(), out.get() + c.n), c.want) << c.hex;
        if (!c.n) {
            EXPECT_EQ(out[0], 0x55);
        }
    }
}

// IsDigest wants exactly 32 hex digits, in either case. IsSha1 also takes shortened forms: 6 and
// 40 digits pass, 5 and 41 do not. A 32-digit string satisfies both, so code that must tell them
// apart has to ask IsDigest first.
TEST(SupportStrOpsHex, DigestShapes)
{
    struct Case {
        std::string s;
        bool digest, sha1;
    } cases[] = {
        { std::string(32, 'a'), true, true },
        { "0123456789ABCDEFabcdef0123456789", true, true },
        { std::string(31, 'a'), false, true },
        { std::string(33, 'a'), false, true },
        { std::string(31, 'a') + "g", false, false },
        { "abcdef", false, true },
        { "abcde", false, false },
        { std::string(40, 'F'), false, true },
        { std::string(41, 'F'), false, false },
        { "abcdeg", false, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrOps::IsDigest(Ref(c.s)), c.digest) << c.s;
        EXPECT_EQ(StrOps::IsSha1(Ref(c.s)), c.sha1) << c.s;
    }
}

TEST(SupportStrOpsBase64, LengthAndRfcVectors)
{
    // No padding is written, so the length is n * 4 / 3 rounded up: 4 bytes need 6 characters and
    // 5 need 7.
    const unsigned lens[][2] = { { 0, 0 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 6 }, { 5, 7 },
        { 6, 8 }, { 300, 400 } };
    for (auto& l : lens)
        EXPECT_EQ(StrOps::Base64Len(l[0]), l[1]) << l[0];

    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "", "" },
        { "f", "Zg" },
        { "fo", "Zm8" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg" },
        { "fooba", "Zm9vYmE" },
        { "foobar", "Zm9vYmFy" },
        { "ab", "YWI" },
        { "abc", "YWJj" },
        { "\xff\xfe\xfd", "//79" },
    };
    // The last row reaches the end of the alphabet: ff fe fd splits into the six-bit values 63,
    // 63, 59 and 61, which are written as //79.
    for (const Case& c : cases) {
        StrBuf out(">");
        StrOps::OtoBase64(
            reinterpret_cast<const unsigned char*>(c.in), static_cast<unsigned>(strlen(c.in)), out);
        EXPECT_EQ(Str(out), std::string(">") + c.want) << c.in;
        // The one subtracted is the ">" that was in the buffer before the call.
        EXPECT_EQ(out.Length() - 1, StrOps::Base64Len(static_cast<unsigned>(strlen(c.in))));

        int n = static_cast<int>(strlen(c.in));
        std::unique_ptr<unsigned char[]> back(new unsigned char[n ? n : 1]);
        auto text = CString(c.want);
        StrOps::Base64toO(text.get(), back.get(), n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.get()), n), c.in) << c.want;
    }
}

TEST(SupportStrOpsBase64, RoundTripsEveryLength)
{
    // Lengths from 0 to 69 take in each remainder modulo 3, that is, each shape the last group can
    // have.
    for (unsigned len = 0; len < 70; ++len) {
        std::vector<unsigned char> data(len);
        for (unsigned i = 0; i < len; ++i)
            data[i] = static_cast<unsigned char>(i * 37 + len);
        StrBuf text;
        StrOps::OtoBase64(data.data(), len, text);
        // One byte more than requested, set to ee, so that a write past len is caught below.
        std::vector<unsigned char> back(len + 1, 0xee);
        StrOps::Base64toO(text.Text(), back.data(), static_cast<int>(len));
        EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.begin() + len), data) << len;
        EXPECT_EQ(back[len], 0xee) << len;
    }
}

// The count n alone decides how many bytes are written. Bytes the text cannot supply become 0, and
// surplus text is ignored. "Z" carries only six bits, less than a byte, so the result is 0 and not
// a partial value. A count of 0 or below writes nothing.
TEST(SupportStrOpsBase64, MalformedTextStaysInsideTheBuffers)
{
    struct Case {
        std::string text;
        int n;
        std::vector<unsigned char> want;
    } cases[] = {
        { "Zm9v", 6, { 'f', 'o', 'o', 0, 0, 0 } },
        { "Zm9v====", 3, { 'f', 'o', 'o' } },
        { "Zm8=", 3, { 'f', 'o', 0 } },
        { "Zg", 4, { 'f', 0, 0, 0 } },
        { "Z", 2, { 0, 0 } },
        { "", 2, { 0, 0 } },
        { "!!!!", 3, { 0, 0, 0 } },
        { "Zm9vYmFy", 2, { 'f', 'o' } },
        { "Zm9v", 0, {} },
        { "Zm9v", -3, {} },
    };
    for (const Case& c : cases) {
        auto text = CString(c.text);
        // A negative or zero count still needs one real byte, which serves as the guard checked at
        // the end.
        int size = c.n > 0 ? c.n : 1;
        std::unique_ptr<unsigned char[]> out(new unsigned char[size]);
        memset(out.get(), 0x55, size);
        StrOps::Base64toO(text.get(), out.get(), c.n);
        int n = c.n > 0 ? c.n : 0;
        EXPECT_EQ(std::vector<unsigned char>(out.get(), out.get() + n), c.want) << c.text;
        if (!n) {
            EXPECT_EQ(out[0], 0x55) << c.text;
        }
    }
}

// Escapes.

TEST(SupportStrOpsEscapes, WildToStrAndBack)
{
    struct Case {
        std::string in, escaped;
    } cases[] = {
        { "a#b*c", "a%23b%2Ac" },
        { "@%", "%40%25" },
        { "plain", "plain" },
        { std::string("a\0b", 3), std::string("a\0b", 3) },
        { "%%1", "%25%251" },
    };
    for (const Case& c : cases) {
        StrBuf esc("old"), back("old");
        StrOps::WildToStr(Ref(c.in), esc);
        EXPECT_EQ(Str(esc), c.escaped);
        StrOps::StrToWild(esc, back);
        EXPECT_EQ(Str(back), c.in);
    }

    StrBuf custom;
    // A list passed by the caller replaces the default one, so the comma is escaped here and the @
    // is not.
    StrOps::WildToStr(StrRef("a,b@"), custom, ",");
    EXPECT_EQ(Str(custom), "a%2Cb@");
}

// An escape is decoded only if its byte is in the chosen set, so %41 and %00 stay by default. Two
// percent signs in a row are kept as a pair, which is why the %23 inside "%%23" is not decoded.
// Hex digits may be in either case.
TEST(SupportStrOpsEscapes, StrToWildDecodesOnlyTheChosenBytes)
{
    struct Case {
        std::string in;
        const char* t;
        std::string want;
    } cases[] = {
        { "%41", nullptr, "%41" },
        { "%2a%2A", nullptr, "**" },
        { "%%1", nullptr, "%%1" },
        { "%%23", nullptr, "%%23" },
        { "%2", nullptr, "%2" },
        { "%", nullptr, "%" },
        { "%zz%40", nullptr, "%zz@" },
        { "%00", nullptr, "%00" },
        { "%41%40", "A", "A%40" },
        { "a%2A%", nullptr, "a*%" },
    };
    for (const Case& c : cases) {
        StrBuf o;
        // A null t in the table means that the default set is wanted, so the argument is left out
        // rather than passed as null.
        if (c.t)
            StrOps::StrToWild(Ref(c.in), o, c.t);
        else
            StrOps::StrToWild(Ref(c.in), o);
        EXPECT_EQ(Str(o), c.want) << c.in;
    }
    // The length bounds the escape: "%4" of "%41" is too short.
    StrBuf o;
    StrOps::StrToWild(StrRef("%41", 2), o, "A");
    EXPECT_EQ(Str(o), "%4");
}

// Two percent signs before a digit shrink to one; elsewhere they stay. In "%%%1" the first sign is
// copied and the following %%1 becomes %1, which together read "%%1".
TEST(SupportStrOpsEscapes, WildCompat)
{
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        { "%%1", "%1" },
        { "a%%1b%%x", "a%1b%%x" },
        { "%%", "%%" },
        { "%%%1", "%%1" },
        { "", "" },
        { "%%9%%0", "%9%0" },
    };
    for (const Case& c : cases) {
        StrBuf o;
        StrOps::WildCompat(StrRef(c.in), o);
        EXPECT_EQ(Str(o), c.want) << c.in;
    }
}

TEST(SupportStrOpsEscapes, MaskNonPrintable)
{
    StrBuf o;
    // Control bytes, the NUL and 7f each become one underscore, so the length does not change.
    // Bytes from 80 up are kept, which leaves UTF-8 text readable.
    StrOps::MaskNonPrintable(Ref(std::string("a\tb\x7f\xc3\xa9\0c", 8)), o);
    EXPECT_EQ(Str(o), "a_b_\xc3\xa9_c");
}

// With neither flag only control bytes and 7f are escaped. maskp adds the percent sign, and
// cmdSafe also escapes blanks, slashes and high bytes. The input is read up to its first NUL.
TEST(SupportStrOpsEscapes, EncodeAndDecodeNonPrintable)
{
    struct Case {
        std::string in;
        int maskp, cmdSafe;
        std::string want;
    } cases[] = {
        { "a\tb%", 0, 0, "a%09b%" },
        { "a\tb%", 1, 0, "a%09b%25" },
        { "\x7f\xc3\xa9", 0, 0, "%7F\xc3\xa9" },
        { "a b/\xc3\xa9", 0, 1, "a%20b%2F%C3%A9" },
        { "Az09", 1, 1, "Az09" },
        { std::string("a\0b", 3), 0, 0, "a" },
    };
    for (const Case& c : cases) {
        StrBuf o;
        StrOps::EncodeNonPrintable(Ref(c.in), o, c.maskp, c.cmdSafe);
        EXPECT_EQ(Str(o), c.want) << c.in;
        // Without the flags a percent sign is written as it is, so decoding could mistake original
        // text for an escape. The way back is therefore tested only for rows with a flag set.
        if (c.maskp || c.cmdSafe) {
            StrBuf back;
            StrOps::DecodeNonPrintable(o, back);
            EXPECT_EQ(Str(back), std::string(c.in.c_str())) << c.in;
        }
    }

    // An escaped zero, %00, does produce a NUL in the output, but a real NUL in the input ends the
    // decoding. The last row is a percent sign, a 4, a NUL and a 1, and it stops after "%4".
    // Doubled percent signs and incomplete escapes are copied unchanged.
    struct Dec {
        std::string in, want;
    } decodes[] = {
        { "a%09b%25", "a\tb%" },
        { "%%41", "%%41" },
        { "%4", "%4" },
        { "%", "%" },
        { "%zz", "%zz" },
        { "%c3%A9", "\xc3\xa9" },
        { "%00x", std::string("\0x", 2) },
        { std::string("%4\0001", 4), "%4" },
    };
    for (const Dec& d : decodes) {
        StrBuf o;
        StrOps::DecodeNonPrintable(Ref(d.in), o);
        EXPECT_EQ(Str(o), d.want) << d.in;
    }
}

// Packed form.

TEST(SupportStrOpsPack, Int64)
{
    StrBuf o;
    StrOps::PackInt64(o, 0x0102030405060708LL);
    StrOps::PackInt64(o, -2);
    EXPECT_EQ(Str(o),
        std::string("\x08\x07\x06\x05\x04\x03\x02\x01\xfe\xff\xff\xff\xff\xff\xff\xff", 16));
    StrRef r(o);
    EXPECT_EQ(StrOps::UnpackInt64(r), 0x0102030405060708LL);
    EXPECT_EQ(StrOps::UnpackInt64(r), -2);
    EXPECT_EQ(r.Length(), 0u);

    StrRef shortData(o.Text(), 7);
    // With fewer than eight bytes the result is 0 and the view does not move. A packed 0 returns
    // the same value, so only the remaining length tells the two apart.
    EXPECT_EQ(StrOps::UnpackInt64(shortData), 0);
    EXPECT_EQ(shortData.Length(), 7u);
}

// Values that fit in 31 bits take four bytes and others eight. The long form keeps 63 bits, so the
// sign bit is lost: -1 comes back as the largest value and -5 as that value less 4.
TEST(SupportStrOpsPack, IntVSizesAndRoundTrips)
{
    const long long max = 0x7fffffffffffffffLL;
    struct Case {
        long long v;
        unsigned size;
        long long back;
    } cases[] = {
        { 0, 4, 0 },
        { 1, 4, 1 },
        { 0x7fffffffLL, 4, 0x7fffffffLL },
        { 0x80000000LL, 8, 0x80000000LL },
        { 0x100000005LL, 8, 0x100000005LL },
        { 1LL << 62, 8, 1LL << 62 },
        { max, 8, max },
        // Signs are not restored.
        { -1, 8, max },
        { -5, 8, max - 4 },
    };
    for (const Case& c : cases) {
        StrBuf o;
        StrOps::PackIntV(o, c.v);
        EXPECT_EQ(o.Length(), c.size) << c.v;
        StrRef r(o);
        EXPECT_EQ(StrOps::UnpackIntV(r), c.back) << c.v;
        EXPECT_EQ(r.Length(), 0u) << c.v;
    }

    StrBuf big;
    // 0x80000000 has its low 31 bits clear. The first four bytes therefore hold just the top bit,
    // which marks the long form, and the second four hold 1, the value shifted right by 31.
    StrOps::PackIntV(big, 0x80000000LL);
    EXPECT_EQ(Str(big), std::string("\x00\x00\x00\x80\x01\x00\x00\x00", 8));

    // Too short: nothing read, nothing consumed.
    StrRef three(big.Text(), 3), four(big.Text(), 4);
    EXPECT_EQ(StrOps::UnpackIntV(three), 0);
    EXPECT_EQ(three.Length(), 3u);
    EXPECT_EQ(StrOps::UnpackIntV(four), 0);
    EXPECT_EQ(four.Length(), 4u);
}

TEST(SupportStrOpsPack, CharAndOctet)
{
    // Copying stops after the first NUL, which is itself packed, or after length bytes if that
    // comes first. A length of 0 or below packs nothing.
    struct Case {
        std::string in;
        int length;
        std::string want;
    } packs[] = {
        { std::string("ab\0cd", 5), 5, std::string("ab\0", 3) },
        { "abc", 2, "ab" },
        { "abc", 0, "" },
        { "abc", -1, "" },
    };
    for (const Case& c : packs) {
        StrBuf o;
        StrOps::PackChar(o, c.in.data(), c.length);
        EXPECT_EQ(Str(o), c.want) << c.in;
    }

    // The return value counts the bytes up to and including the NUL, 3 for "ab". It is 0 if no NUL
    // came within the limit; bytes may still have been copied and consumed then, and the copy has
    // no terminator.
    struct Unpack {
        std::string data;
        int l;
        int ret;
        std::string copied, left;
    } unpacks[] = {
        { std::string("ab\0cd", 5), 10, 3, std::string("ab\0", 3), "cd" },
        { "abc", 2, 0, "ab", "c" },
        { "abc", 10, 0, "abc", "" },
        { "abc", 0, 0, "", "abc" },
        { "", 4, 0, "", "" },
    };
    for (const Unpack& u : unpacks) {
        StrRef r(Ref(u.data));
        // The block is exactly as large as the limit allows, so writing a terminator past it would
        // leave the allocation.
        std::unique_ptr<char[]> c(new char[u.l > 0 ? u.l : 1]);
        int got = StrOps::UnpackChar(r, c.get(), u.l);
        EXPECT_EQ(got, u.ret) << u.data;
        EXPECT_EQ(std::string(c.get(), u.copied.size()), u.copied) << u.data;
        EXPECT_EQ(Str(r), u.left) << u.data;
    }

    StrBuf o;
    StrOps::PackOctet(o, Ref(std::string("a\0b", 3)));
    EXPECT_EQ(Str(o), std::string("a\0b", 3));

    // The size of the target says how many bytes to take. The second call has only "ef" left, so
    // it overwrites two bytes and leaves the old c and d behind them.
    char storage[4] = { '.', '.', '.', '.' };
    StrRef target(storage, 4);
    StrRef data("abcdef");
    StrOps::UnpackOctet(data, target);
    EXPECT_EQ(std::string(storage, 4), "abcd");
    EXPECT_EQ(Str(data), "ef");
    StrOps::UnpackOctet(data, target);
    EXPECT_EQ(std::string(storage, 4), "efcd");
    EXPECT_EQ(data.Length(), 0u);
}

// Each call takes its value from the front of r, so values must be unpacked in the order they were
// packed. The final length of 0 shows that nothing was left over. A NUL inside a string survives,
// so its length does not depend on a terminator.
TEST(SupportStrOpsPack, StringsRoundTrip)
{
    StrBuf o;
    StrOps::PackString(o, StrRef("one"));
    StrOps::PackStringA(o, Ref(std::string("t\0o", 3)));
    StrOps::PackIntA(o, -42);
    StrRef r(o);
    StrBuf a;
    StrRef b;
    StrOps::UnpackString(r, a);
    StrOps::UnpackStringA(r, b);
    EXPECT_EQ(Str(a), "one");
    EXPECT_EQ(Str(b), std::string("t\0o", 3));
    EXPECT_EQ(StrOps::UnpackIntA(r), -42);
    EXPECT_EQ(r.Length(), 0u);
}

// Character-set aware.

TEST(SupportStrOpsCharSet, CountsCharactersOfTheClientSet)
{
    // The Shift-JIS string is split in two because a hex escape swallows all hex digits after it:
    // the letter a would otherwise become part of the escape.
    struct Case {
        int cs;
        std::string s;
        int chars;
    } cases[] = {
        { CharSetApi::NOCONV, "h\xc3\xa9llo", 6 },
        { CharSetApi::UTF_8, "h\xc3\xa9llo", 5 },
        { CharSetApi::UTF_8, "\xe2\x82\xac\xf0\x9f\x98\x80", 2 },
        { CharSetApi::UTF_8, "a\xe2\x82", 2 },
        { CharSetApi::UTF_8, "", 0 },
        { CharSetApi::SHIFTJIS,
            "\x82\xa0"
            "a",
            2 },
        { CharSetApi::ISO8859_1, "h\xe9", 2 },
    };
    // The same six bytes count as 6 without conversion and as 5 in UTF-8, where c3 a9 is one
    // character. An incomplete sequence at the end counts as one.
    for (const Case& c : cases) {
        CharSetScope scope(c.cs);
        EXPECT_EQ(StrOps::CharCnt(Ref(c.s)), c.chars) << c.cs << " " << c.s;
    }
}

// The length counts characters of the client set, not bytes. Two characters of the first row take
// three bytes in UTF-8 but only two without conversion, which cuts the accented letter. A length
// beyond the end copies the whole string, and one of 0 or below empties the target.
TEST(SupportStrOpsCharSet, CopiesWholeCharacters)
{
    struct Case {
        int cs;
        std::string s;
        int length;
        std::string want;
    } cases[] = {
        { CharSetApi::UTF_8, "h\xc3\xa9llo", 2, "h\xc3\xa9" },
        { CharSetApi::NOCONV, "h\xc3\xa9llo", 2, "h\xc3" },
        { CharSetApi::UTF_8, "h\xc3\xa9llo", 6, "h\xc3\xa9llo" },
        { CharSetApi::UTF_8, "abc", 0, "" },
        { CharSetApi::UTF_8, "abc", -4, "" },
        { CharSetApi::UTF_8, "a\xe2\x82", 2, "a\xe2\x82" },
        { CharSetApi::EUCJP,
            "\x8f\xa1\xa1"
            "b",
            1, "\x8f\xa1\xa1" },
    };
    for (const Case& c : cases) {
        CharSetScope scope(c.cs);
        StrBuf t("old");
        StrOps::CharCopy(Ref(c.s), t, c.length);
        EXPECT_EQ(Str(t), c.want) << c.s << " " << c.length;
    }
}

// In UTF-8 this gives the number of bytes before the first invalid or incomplete sequence, so a
// cut there never splits a character. The rows for other sets return the full length.
TEST(SupportStrOpsCharSet, SafeLenIsTheValidUtf8Prefix)
{
    struct Case {
        int cs;
        std::string s;
        int want;
    } cases[] = {
        { CharSetApi::UTF_8,
            "ab\xff"
            "cd",
            2 },
        { CharSetApi::UTF_8, "ab\xc3", 2 },
        { CharSetApi::UTF_8, "ab\xc3\xa9", 4 },
        { CharSetApi::UTF_8, "\xed\xa0\x80", 0 },
        { CharSetApi::NOCONV, "ab\xff", 3 },
        { CharSetApi::ISO8859_1, "ab\xff", 3 },
    };
    for (const Case& c : cases) {
        CharSetScope scope(c.cs);
        EXPECT_EQ(StrOps::SafeLen(Ref(c.s)), c.want) << c.s;
    }
}

// Depot paths.

TEST(SupportStrOpsPaths, ExtensionAndDepotName)
{
    // The search is limited to the last path component, so the dot in "a.b/c" does not count. With
    // no dot the output keeps its old value, whereas a dot at the end sets it to empty. Callers
    // reusing a buffer need to keep these two results apart.
    struct Ext {
        const char* path;
        const char* want;
    } exts[] = {
        { "//depot/a/b.txt", "txt" },
        { "//depot/a.b/c", "old" },
        { "//depot/x.", "" },
        { "file.c", "c" },
        { "//d/.hidden", "hidden" },
        { "", "old" },
    };
    for (const Ext& c : exts) {
        StrBuf ext("old");
        StrOps::GetDepotFileExtension(StrBuf(c.path), ext);
        EXPECT_EQ(Str(ext), c.want) << c.path;
    }

    // The name is appended, and only if a slash follows it: "//depot" on its own adds nothing.
    struct Name {
        const char* path;
        const char* want;
    } names[] = {
        { "//depot/a", ">depot" },
        { "//depot", ">" },
        { "/x/y", ">" },
        { "", ">" },
        { "///", ">" },
        { "/", ">" },
    };
    for (const Name& c : names) {
        StrBuf n(">");
        StrOps::GetDepotName(c.path, n);
        EXPECT_EQ(Str(n), c.want) << c.path;
    }
}

// The depth is the number of components wanted after the depot, and a slash must follow the last
// of them. In "//depot/main/a" depth 2 therefore fails, because a ends the path. Success returns
// the depth, so at depth 0 it looks like a failure, and only the changed name shows the
// difference.
TEST(SupportStrOpsPaths, StreamNameInPath)
{
    struct Case {
        const char* path;
        int depth;
        int ret;
        const char* name;
    } cases[] = {
        { "//depot/main/a", 0, 0, "//depot" },
        { "//depot/main/a", 1, 1, "//depot/main" },
        { "//depot/main/sub/a", 2, 2, "//depot/main/sub" },
        { "//depot/main/a", 2, 0, "old" },
        { "//depot", 0, 0, "old" },
        { "//depot/main/a", -1, 0, "old" },
        { "", 0, 0, "old" },
        { "/", 0, 0, "old" },
    };
    for (const Case& c : cases) {
        StrBuf name("old");
        EXPECT_EQ(StrOps::StreamNameInPath(c.path, c.depth, name), c.ret)
            << c.path << " " << c.depth;
        EXPECT_EQ(Str(name), c.name) << c.path << " " << c.depth;
    }
}

// The first path sets the common part to its directory, and later ones can only shorten it. mdir
// becomes 1 once paths lie in different directories. After "//depot/main/" the path "sub/c.c"
// below it leaves the prefix alone but sets mdir. For a.b and a.c the shared "a." is cut to "a".
TEST(SupportStrOpsPaths, CommonPath)
{
    struct Step {
        const char* path;
        const char* common;
        int mdir;
    };
    struct Case {
        std::vector<Step> steps;
    } cases[] = {
        { { { "//depot/main/a.c", "//depot/main/", 0 }, { "//depot/main/b.c", "//depot/main/", 0 },
            { "//depot/main/sub/c.c", "//depot/main/", 1 },
            { "//depot/dev/x.c", "//depot/", 1 } } },
        { { { "//depot/a.b/x", "//depot/a.b/", 0 }, { "//depot/a.c/x", "//depot/a", 1 } } },
        { { { "//depot/main/a.c", "//depot/main/", 0 },
            { "//depot/mainline", "//depot/main", 1 } } },
        { { { "noslash", "", 0 } } },
    };
    for (const Case& c : cases) {
        // Both o and mdir carry over from one step to the next, so the steps of a case depend on
        // their order.
        StrBuf o;
        int mdir = 0;
        for (const Step& s : c.steps) {
            StrOps::CommonPath(o, mdir, StrRef(s.path));
            EXPECT_EQ(Str(o), s.common) << s.path;
            EXPECT_EQ(mdir, s.mdir) << s.path;
        }
    }

    // A cut with no '/' after it on either side leaves mdir alone, and
    // then keeps a trailing '.'.
    StrBuf o("//depot/a.b");
    int mdir = 0;
    StrOps::CommonPath(o, mdir, StrRef("//depot/a.c"));
    EXPECT_EQ(Str(o), "//depot/a.");
    EXPECT_EQ(mdir, 0);
}

TEST(SupportStrOpsPaths, CommonPathFoldsCaseOnlyWhenCaseIsIgnored)
{
    // Case folding is shared by the whole process, so its value and its flag are both saved. The
    // checks below are EXPECTs, which do not leave the function, so the restoring lines at the end
    // are still reached.
    StrPtr::CaseUse saved = StrPtr::CaseUsage();
    bool wasSet = StrPtr::CaseFoldingAlreadySet();

    StrPtr::SetCaseFolding(StrPtr::ST_UNIX);
    StrBuf o("//Depot/main/");
    int mdir = 0;
    StrOps::CommonPath(o, mdir, StrRef("//depot/main/x"));
    // With case respected, D and d already differ, and only the two slashes are common.
    EXPECT_EQ(Str(o), "//");
    EXPECT_EQ(mdir, 1);

    StrPtr::SetCaseFolding(StrPtr::ST_WINDOWS);
    o.Set("//Depot/main/");
    mdir = 0;
    StrOps::CommonPath(o, mdir, StrRef("//depot/MAIN/x"));
    // With case ignored the whole prefix matches, and the spelling already in o is kept rather
    // than that of the new path.
    EXPECT_EQ(Str(o), "//Depot/main/");
    EXPECT_EQ(mdir, 0);

    StrPtr::SetCaseFolding(saved);
    // Written after the last SetCaseFolding call, so that the call cannot alter the restored flag.
    StrPtr::foldingSet = wasSet;
}

// Validation.

TEST(SupportStrOpsCheckStr, Flags)
{
    struct Case {
        std::string id;
        int check;
        const ErrorId* want; // null: valid
    } cases[] = {
        { "abc", DSC_PLAIN, nullptr },
        { "//depot/a/../b", DSC_SLASH, &MsgDm::IdRelPath },
        { "123", DSC_PLAIN, &MsgDm::IdNumber },
        { "123", DSC_NNEGNUM, nullptr },
        { "123", DSC_DASHNUM, nullptr },
        { "-abc", DSC_PLAIN, &MsgDm::IdHasDash },
        { "-abc", DSC_DASHNUM, nullptr },
        { "", DSC_PLAIN, &MsgDm::IdEmpty },
        { "", DSC_EMPTY, nullptr },
        { "a b", DSC_PLAIN, nullptr },
        { "a b", DSC_NOWHITESPACE, &MsgDm2::IdHasWhitespace },
        { "a\tb", DSC_PLAIN, &MsgDm::IdNonPrint },
        { "a\x7f", DSC_ANY | DSC_EMPTY, &MsgDm::IdNonPrint },
        { "a@b", DSC_PLAIN, &MsgDm::IdHasRev },
        { "a#b", DSC_REV, nullptr },
        { "a/b", DSC_PLAIN, &MsgDm::IdHasSlash },
        { "a/b", DSC_SLASH, nullptr },
        { "//depot//a", DSC_SLASH, &MsgDm::IdNullDir },
        { "//depot/a/", DSC_SLASH, &MsgDm::IdNullDir },
        { "//depot//a", DSC_SLASH | DSC_REL, nullptr },
        { "//depot/./a", DSC_SLASH, &MsgDm::IdRelPath },
        { "//depot/..", DSC_SLASH, &MsgDm::IdRelPath },
        { "//depot/../a", DSC_SLASH | DSC_REL, nullptr },
        { "//depot/.a", DSC_SLASH, nullptr },
        { "//depot/..a", DSC_SLASH, nullptr },
        { "a*b", DSC_PLAIN, &MsgDm::IdWild },
        { "a...b", DSC_PLAIN, &MsgDm::IdWild },
        { "a..b", DSC_PLAIN, nullptr },
        { "a*...", DSC_WILD, nullptr },
        { "a%b", DSC_NOTAPERCENT, &MsgDm::IdHasPercent },
        { "a%%1", DSC_NOPERCENT, &MsgDm::IdWild },
        { "a%b", DSC_NOPERCENT, nullptr },
        { "a%%1", DSC_PLAIN, nullptr },
        { "a,b", DSC_NOCOMMA, &MsgDm::IdHasComma },
        { "a,b", DSC_PLAIN, nullptr },
        { "a=b", DSC_NOEQUALS, &MsgDm2::IdHasEquals },
        { "a=b", DSC_PLAIN, nullptr },
        { std::string("a\0b", 3), DSC_PLAIN, &MsgDm::IdEmbeddedNul },
        { std::string("a\0b", 3), DSC_EMBEDNUL, nullptr },
        { std::string("12\0b", 4), DSC_EMBEDNUL, &MsgDm::IdNumber },
        { "h\xc3\xa9", DSC_PLAIN, nullptr },
        { "-*@/\t", DSC_ANY, nullptr },
        { std::string(1024, 'a'), DSC_PLAIN, nullptr },
        { std::string(1025, 'a'), DSC_PLAIN, &MsgDm::IdTooLong },
        { std::string(1025, 'a'), DSC_ANY, &MsgDm::IdTooLong },
    };
    for (const Case& c : cases) {
        // CheckStr takes a pointer it may write through, so each row is checked on its own copy.
        StrBuf id(Ref(c.id));
        Error e;
        StrOps::CheckStr(&id, c.check, &e);
        if (!c.want) {
            // The text in the message is cut to 40 bytes, because some rows are over a thousand
            // long.
            EXPECT_FALSE(e.Test()) << c.id.substr(0, 40) << " " << c.check;
            continue;
        }
        ASSERT_TRUE(e.Test()) << c.id.substr(0, 40) << " " << c.check;
        // An identifier can break several rules, but only one error is reported.
        EXPECT_EQ(e.GetErrorCount(), 1);
        EXPECT_TRUE(e.CheckId(*c.want)) << c.id.substr(0, 40) << " " << c.check;
    }
}

TEST(SupportStrOpsCheckStr, MessagesNameTheIdentifierAndCleanRewrites)
{
    StrBuf id("a@b");
    Error e;
    StrOps::CheckStr(&id, DSC_PLAIN, &e);
    StrBuf msg;
    e.Fmt(msg);
    EXPECT_NE(std::string(msg.Text()).find("Revision chars (@, #) not allowed in 'a@b'."),
        std::string::npos)
        << msg.Text();

    StrBuf spaced("a b c");
    Error ok;
    StrOps::CheckStr(&spaced, DSC_CLEAN, &ok);
    EXPECT_FALSE(ok.Test());
    EXPECT_EQ(Str(spaced), "a_b_c");

    StrBuf refused("a b");
    Error bad;
    // Forbidding white space wins over cleaning it. The identifier is refused and left unchanged,
    // so a caller never finds a half-cleaned name next to an error.
    StrOps::CheckStr(&refused, DSC_CLEAN | DSC_NOWHITESPACE, &bad);
    EXPECT_TRUE(bad.CheckId(MsgDm2::IdHasWhitespace));
    EXPECT_EQ(Str(refused), "a b");
}

TEST(SupportStrOpsCheckStr, LengthLimitFollowsTheTunable)
{
    // The tunable acts on the whole process, so it is unset as soon as both calls are done and
    // later tests see the usual limit. A length equal to the limit, 64, is accepted; 65 is not.
    Z9Tunable::Set("dm.maxkey=64");
    StrBuf at(std::string(64, 'k').c_str()), over(std::string(65, 'k').c_str());
    Error e1, e2;
    StrOps::CheckStr(&at, DSC_PLAIN, &e1);
    StrOps::CheckStr(&over, DSC_PLAIN, &e2);
    Z9Tunable::Unset("dm.maxkey");
    EXPECT_FALSE(e1.Test());
    EXPECT_TRUE(e2.CheckId(MsgDm::IdTooLong));
}

// Display and hashing.

TEST(SupportStrOpsDump, WritesPrintableBytesAndHexForTheRest)
{
    ::testing::internal::CaptureStdout();
    // The length of 6 includes the final NUL, which must appear as <00>. Dump adds the newline
    // itself.
    StrOps::Dump(Ref(std::string("a\x01 b\xff\0", 6)));
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a<01> b<ff><00>\n");
}

// The last argument is kept whole, even if it alone exceeds the target. Longer ones lose their
// middle, and if that is not enough, whole arguments are left out and counted: of seven, three are
// shown, (3) stands for three more, and "end" closes the line. That result has 25 characters, so
// the target of 20 is an aim and not a hard limit.
TEST(SupportStrOpsScrunch, ShortensToTheTarget)
{
    struct Case {
        std::vector<std::string> args;
        int target;
        const char* unsafe;
        const char* prefix;
        int cs;
        std::string want;
    } cases[] = {
        { { "sync", "-f", "//depot/..." }, 80, nullptr, "", 0, "sync -f //depot/..." },
        { { "abcdefghijklmnopqrstuvwxyz", "last" }, 20, nullptr, "", 0, "abc...xyz last" },
        { { "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "end" }, 20,
            nullptr, "", 0, "a...h a...h a...h (3) end" },
        { { "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh", "end" }, 20,
            nullptr, "cmd: ", 0, "cmd: a...h a...h a...h (3) end" },
        { { "a@b", "x\ty" }, 100, "@", "", 0, "a%40b x%09y" },
        { { "only" }, 2, nullptr, "", 0, "only" },
        { { "abcdefghij", "z" }, 2, nullptr, "", 0, "... z" },
        { { "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
            "\xa9",
              "z" },
            10, nullptr, "", CharSetApi::UTF_8, "\xc3\xa9...\xc3\xa9 z" },
    };
    for (const Case& c : cases) {
        CharSetScope scope(c.cs);
        // The views point into the strings of the row, which stay in place until the call is over.
        std::vector<StrRef> argv;
        for (const std::string& a : c.args)
            argv.push_back(Ref(a));
        // Text already in the buffer is kept and not charged against the target: the row with
        // "cmd: " shortens exactly like the one without it.
        StrBuf out(c.prefix);
        StrOps::ScrunchArgs(
            out, static_cast<int>(argv.size()), argv.data(), c.target, ' ', c.unsafe);
        EXPECT_EQ(Str(out), c.want) << c.args[0];
    }

    StrBuf untouched("keep");
    // With no arguments the null array is not read and nothing is appended.
    StrOps::ScrunchArgs(untouched, 0, nullptr, 10, ' ', nullptr);
    EXPECT_EQ(Str(untouched), "keep");
}

// The hash multiplies by 293 and adds the next byte as unsigned: for "ab" 97 * 293 + 98 = 28519,
// which is 519 modulo 1000. The sums just add the bytes, 97 + 98 = 195. For ff 01 the signed
// reading gives -1 + 1 = 0 and the unsigned one 256, hence 6 of 10. Zero buckets give 0 instead of
// a division.
TEST(SupportStrOpsHash, Buckets)
{
    struct Case {
        std::string s;
        int buckets;
        int hash, sumSigned, sumUnsigned;
    } cases[] = {
        { "ab", 1000, 519, 195, 195 },
        { "abc", 1000, 166, 294, 294 },
        { "", 7, 0, 0, 0 },
        { "ab", 10, 9, 5, 5 },
        { "\xff", 10, 5, 5, 5 },
        { "\xff\x01", 10, (255 * 293 + 1) % 10, 0, 6 },
        { "\x80\x80", 16, (128 * 293 + 128) % 16, 0, 0 },
        { "\x80\x80", 10, (128 * 293 + 128) % 10, 6, 6 },
        { "ab", 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        StrRef s = Ref(c.s);
        EXPECT_EQ(StrOps::HashStringToBucket(s, c.buckets), c.hash) << c.s;
        EXPECT_EQ(StrOps::PartitionBucketSumOnSignedCharPlatform(s, c.buckets), c.sumSigned) << c.s;
        EXPECT_EQ(StrOps::PartitionBucketSum(s, c.buckets), c.sumSigned) << c.s;
        EXPECT_EQ(StrOps::PartitionBucketSumOnUnsignedCharPlatform(s, c.buckets), c.sumUnsigned)
            << c.s;
    }

    // The 32-bit product wraps.
    std::string longText(64, 'z');
    // Recomputes the hash in unsigned arithmetic, which wraps by the rules of the language. The
    // remainder is taken once at the end; reducing at each step would avoid the wrap and lead to
    // other buckets.
    unsigned t = 0;
    for (char ch : longText)
        t = t * 293u + static_cast<unsigned char>(ch);
    EXPECT_EQ(StrOps::HashStringToBucket(Ref(longText), 977), static_cast<int>(t % 977u));
}

} // namespace
