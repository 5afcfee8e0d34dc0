/*
 * Exercises the backtracking matcher V8Regex and RegMatch, which chooses between regular
 * expressions and fixed strings by its flags. Most tests walk a table: compile a pattern, match it
 * against a subject, and turn the resulting pointers into offsets that can be compared. Errors are
 * compared by their formatted text. The rest push the limits on program size, backtracking depth
 * and matching work, and check that a failure leaves neither a usable program nor old positions
 * behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/regmatch.h"
#include "support/strbuf.h"
#include "support/v8regex.h"

namespace {

using Span = std::pair<int, int>;
// Offsets start at 0, so this cannot be confused with an empty match such as { 0, 0 }.
constexpr Span unset { -1, -1 };

// Trailing newlines are dropped so that expected texts can be written without them.
std::string Text(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    std::string s(b.Text(), b.Length());
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

std::string RegexMsg(const char* text) { return std::string("Regular expression error: ") + text; }

// The pointers in startp and endp lead into the text given to match, so subject must be that same
// buffer and still be alive. An equal string at another address would give meaningless offsets.
// One null pointer of the pair is enough to count as unset.
Span SpanOf(const regexp* r, int i, const char* subject)
{
    if (!r->startp[i] || !r->endp[i])
        return unset;
    return { static_cast<int>(r->startp[i] - subject), static_cast<int>(r->endp[i] - subject) };
}

// Offsets count bytes from the start of the subject and the end is exclusive: "abc" in "xabcx" is
// { 1, 4 }.
struct MatchCase {
    const char* pattern;
    const char* subject;
    bool matches;
    Span whole;               // of the match; ignored without one
    std::vector<Span> groups; // groups 1..n; the rest must be unset
};

// Group spans show which pass set them last. For "((a)|b)+c" on "abc" the outer group ends on b, {
// 1, 2 }, while the inner one keeps { 0, 1 } from the first pass, as the second pass did not touch
// it. For "(x|xy)(y|z)*z" on "xyzz" the loop first takes y, z and z, then gives the last z back,
// which leaves { 2, 3 }. The literal with \xff is split because a following c would be read as
// another hex digit.
const MatchCase matchCases[] = {
    // Literals and the empty pattern.
    { "abc", "xabcx", true, { 1, 4 }, {} },
    { "abc", "abd", false, {}, {} },
    { "abc", "ab", false, {}, {} },
    { "", "abc", true, { 0, 0 }, {} },
    { "", "", true, { 0, 0 }, {} },
    { "]-}{,", "x]-}{,", true, { 1, 6 }, {} },
    // Any byte, but not the end of the text.
    { ".", "", false, {}, {} },
    { ".", "x", true, { 0, 1 }, {} },
    { "a.c", "abc", true, { 0, 3 }, {} },
    { "a.c", "ac", false, {}, {} },
    { "a.c",
        "a\xff"
        "c",
        true, { 0, 3 }, {} },
    // Repetitions.
    { "ab*c", "ac", true, { 0, 2 }, {} },
    { "ab*c", "abbbc", true, { 0, 5 }, {} },
    { "ab+c", "ac", false, {}, {} },
    { "ab+c", "xabbc", true, { 1, 5 }, {} },
    { "ab?c", "ac", true, { 0, 2 }, {} },
    { "ab?c", "abc", true, { 0, 3 }, {} },
    { "ab?c", "abbc", false, {}, {} },
    { "a*", "bbb", true, { 0, 0 }, {} },
    { "x*", "", true, { 0, 0 }, {} },
    { "ba*", "xbaaay", true, { 1, 5 }, {} },
    // A repetition binds to the last byte of a literal run.
    { "abc*", "abccc", true, { 0, 5 }, {} },
    { "abc*", "ab", true, { 0, 2 }, {} },
    // Bracket expressions.
    { "[abc]+", "xxbcay", true, { 2, 5 }, {} },
    { "[^abc]+", "abxyc", true, { 2, 4 }, {} },
    { "[a-c]+", "zzabcd", true, { 2, 5 }, {} },
    { "[0-9]+", "ab123c", true, { 2, 5 }, {} },
    { "[a-a]", "ba", true, { 1, 2 }, {} },
    { "[a-ce-g]+", "dxcefgd", true, { 2, 6 }, {} },
    { "[]a]+", "x]a]", true, { 1, 4 }, {} },
    { "[^]a]", "]ab", true, { 2, 3 }, {} },
    { "[-a]+", "x-a-", true, { 1, 4 }, {} },
    { "[a-]+", "x-a-", true, { 1, 4 }, {} },
    { "[^-]", "--x", true, { 2, 3 }, {} },
    { "[.*]+", "ab*.", true, { 2, 4 }, {} },
    { "[\\]+", "a\\\\", true, { 1, 3 }, {} },
    { "[^a]", "", false, {}, {} },
    { "[^a]", "aaa", false, {}, {} },
    { "x[^a]", "x", false, {}, {} },
    { "[\x80-\xff]+", "ab\xc3\xa9z", true, { 2, 4 }, {} },
    // Anchors.
    { "^ab", "cab", false, {}, {} },
    { "^ab", "abc", true, { 0, 2 }, {} },
    { "ab$", "abab", true, { 2, 4 }, {} },
    { "ab$", "abc", false, {}, {} },
    { "^$", "", true, { 0, 0 }, {} },
    { "^$", "a", false, {}, {} },
    { "$", "abc", true, { 3, 3 }, {} },
    { "a^b", "a^b", false, {}, {} },
    { "a$b", "a$b", false, {}, {} },
    { "^a|^b", "cb", false, {}, {} },
    // Word boundaries.
    { "\\<ab\\>", "x ab y", true, { 2, 4 }, {} },
    { "\\<ab\\>", "xaby", false, {}, {} },
    { "\\<ab\\>", "ab", true, { 0, 2 }, {} },
    { "\\<ab", "xab ab", true, { 4, 6 }, {} },
    { "ab\\>", "abc ab", true, { 4, 6 }, {} },
    { "\\<a_1\\>", "a_1b a_1", true, { 5, 8 }, {} },
    // Escapes.
    { "\\.", "a.b", true, { 1, 2 }, {} },
    { "a\\*", "aa*", true, { 1, 3 }, {} },
    { "\\\\", "a\\b", true, { 1, 2 }, {} },
    { "\\t", "a\tt", true, { 2, 3 }, {} },
    { "\\(a\\)", "(a)", true, { 0, 3 }, {} },
    { "\\[a]", "[a]", true, { 0, 3 }, {} },
    // Alternation: the first branch that lets the rest match wins.
    { "a|b", "xb", true, { 1, 2 }, {} },
    { "a|ab", "ab", true, { 0, 1 }, {} },
    { "ab|a", "ab", true, { 0, 2 }, {} },
    { "x|y|z", "az", true, { 1, 2 }, {} },
    { "a\nb", "xb", true, { 1, 2 }, {} },
    { "a|", "b", true, { 0, 0 }, {} },
    { "(a|ab)c", "abc", true, { 0, 3 }, { { 0, 2 } } },
    { "(a|ab)(c|bcd)", "abcd", true, { 0, 4 }, { { 0, 1 }, { 1, 4 } } },
    // Groups.
    { "(a)(b)(c)", "abc", true, { 0, 3 }, { { 0, 1 }, { 1, 2 }, { 2, 3 } } },
    { "(a(b)c)", "xabc", true, { 1, 4 }, { { 1, 4 }, { 2, 3 } } },
    { "()", "x", true, { 0, 0 }, { { 0, 0 } } },
    { "(|a)b", "ab", true, { 0, 2 }, { { 0, 1 } } },
    { "(a)|b", "b", true, { 0, 1 }, { unset } },
    { "a(b)?c", "ac", true, { 0, 2 }, { unset } },
    { "a(b)?c", "abc", true, { 0, 3 }, { { 1, 2 } } },
    { "(a*)b", "aab", true, { 0, 3 }, { { 0, 2 } } },
    { "(a|)?b", "b", true, { 0, 1 }, { { 0, 0 } } },
    // Positions taken on a path that failed are given back.
    { "(a)b|ac", "ac", true, { 0, 2 }, { unset } },
    { "(a)?ab", "ab", true, { 0, 2 }, { unset } },
    { "(a)x|b", "ab", true, { 1, 2 }, { unset } },
    { "((a)|b)+c", "abc", true, { 0, 3 }, { { 1, 2 }, { 0, 1 } } },
    // A repeated group keeps its last pass.
    { "(ab)*c", "ababc", true, { 0, 5 }, { { 2, 4 } } },
    { "(ab)*c", "c", true, { 0, 1 }, { unset } },
    { "(a|b)+", "abba", true, { 0, 4 }, { { 3, 4 } } },
    { "(a|b)+", "", false, {}, {} },
    { "^(a|b)*$", "abab", true, { 0, 4 }, { { 3, 4 } } },
    { "^(a|b)*$", "abc", false, {}, {} },
    // The ten-entry limit: nine groups.
    { "(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", true, { 0, 9 },
        { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 8 },
            { 8, 9 } } },
    { "(((((((((a)))))))))", "xa", true, { 1, 2 },
        { { 1, 2 }, { 1, 2 }, { 1, 2 }, { 1, 2 }, { 1, 2 }, { 1, 2 }, { 1, 2 }, { 1, 2 },
            { 1, 2 } } },
    // Backtracking.
    { "a*ab", "aaab", true, { 0, 4 }, {} },
    { "a*a", "aaa", true, { 0, 3 }, {} },
    { "a.*b", "axbxbx", true, { 0, 5 }, {} },
    { "a.*b.*c", "abxbxc", true, { 0, 6 }, {} },
    { ".*foo", "xfoofoo", true, { 0, 7 }, {} },
    { "[ab]*b", "aab", true, { 0, 3 }, {} },
    { "a+b", "aaac", false, {}, {} },
    { "(a|ab)(bc|c)d", "abcd", true, { 0, 4 }, { { 0, 1 }, { 1, 3 } } },
    { "(a+)(a+)", "aaaa", true, { 0, 4 }, { { 0, 3 }, { 3, 4 } } },
    { "(a*)(a+)b", "aaab", true, { 0, 4 }, { { 0, 2 }, { 2, 3 } } },
    { "(x|xy)(y|z)*z", "xyzz", true, { 0, 4 }, { { 0, 1 }, { 2, 3 } } },
    // Starting points: a leading literal, a required literal.
    { "b.d", "abcbxd", true, { 3, 6 }, {} },
    { "x*abc", "zzabcz", true, { 2, 5 }, {} },
    { "x*abc", "ab", false, {}, {} },
    { ".*ab.*cd", "xxabyycdzz", true, { 0, 8 }, {} },
    { ".*ab.*cd", "xxabyycz", false, {}, {} },
    // The quoted-word pattern of the command splitter.
    { "\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)", "  \"a b\" x", true, { 2, 7 },
        { { 3, 6 }, unset, unset } },
    { "\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)", "\t'it s'", true, { 1, 7 },
        { unset, { 2, 6 }, unset } },
    { "\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)", " word\"", true, { 1, 5 },
        { unset, unset, { 1, 5 } } },
    { "\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)", " \t ", false, {}, {} },
};

TEST(V8Regex, MatchTable)
{
    for (const MatchCase& c : matchCases) {
        SCOPED_TRACE(std::string("pattern /") + c.pattern + "/ subject \"" + c.subject + "\"");
        // A new object for each row, so no positions or errors carry over from the row before.
        V8Regex r;
        Error e;
        r.compile(c.pattern, &e);
        // Fatal, because matching without a program would just add a second, misleading failure.
        ASSERT_FALSE(e.Test()) << Text(e);
        ASSERT_NE(r.program(), nullptr);

        int got = r.match(c.subject, &e);
        ASSERT_FALSE(e.Test()) << Text(e);
        EXPECT_FALSE(r.failed());
        // The result is compared as exactly 0 or 1, since failed() was ruled out just above and 0
        // can then mean nothing but no match.
        ASSERT_EQ(got, c.matches ? 1 : 0);
        if (!c.matches) {
            EXPECT_EQ(r.matchBegin(), nullptr);
            EXPECT_EQ(r.matchEnd(), nullptr);
            continue;
        }
        // The positions live in the compiled program itself, so they are read here after match and
        // hold until the next match on the same object.
        const regexp* p = r.program();
        EXPECT_EQ(SpanOf(p, 0, c.subject), c.whole);
        EXPECT_EQ(r.matchBegin(), p->startp[0]);
        EXPECT_EQ(r.matchEnd(), p->endp[0]);
        // Entry 0 is the whole match, so groups run from 1 to NSUBEXP - 1. All of them are
        // checked: with "(a)(b)(c)" the row lists three, and groups 4 to 9 must be unset.
        for (int i = 1; i < regexp::NSUBEXP; i++) {
            Span want = static_cast<size_t>(i) <= c.groups.size() ? c.groups[i - 1] : unset;
            EXPECT_EQ(SpanOf(p, i, c.subject), want) << "group " << i;
        }
    }
}

// The hints let a match skip hopeless starting points. A leading literal gives its first byte, a
// leading ^ gives the anchor flag, and a pattern that opens with something else, such as x*, may
// give a literal that must occur somewhere. Of "ab" and "xyz" in ".*ab.*xyz" the longer one is
// kept. Alternation and a leading group give no hint at all.
TEST(V8Regex, CompileHintsFollowTheFirstNode)
{
    struct Case {
        const char* pattern;
        unsigned char regstart;
        bool reganch;
        const char* regmust; // null for none
    } cases[] = {
        { "abc", 'a', false, nullptr },
        { "^abc", 0, true, nullptr },
        { "a|b", 0, false, nullptr },
        { ".*ab.*xyz", 0, false, "xyz" },
        { "x*ab", 0, false, "ab" },
        { "^a+bc", 0, true, "bc" },
        { "(ab)", 0, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        V8Regex r;
        Error e;
        r.compile(c.pattern, &e);
        ASSERT_FALSE(e.Test()) << Text(e);
        const regexp* p = r.program();
        EXPECT_EQ(p->regstart, c.regstart);
        EXPECT_EQ(p->reganch, c.reganch);
        // Null is checked apart, because building a string from a null pointer is undefined.
        if (!c.regmust) {
            EXPECT_EQ(p->regmust, nullptr);
        } else {
            ASSERT_NE(p->regmust, nullptr);
            // Built from pointer and length, so the comparison covers the literal and nothing that
            // may follow it.
            EXPECT_EQ(std::string(p->regmust, p->regmlen), c.regmust);
        }
    }
}

// The pattern is a std::string because several rows build theirs at run time.
struct CompileErrorCase {
    std::string pattern;
    const char* text;
};

std::string Repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

TEST(V8Regex, CompileErrors)
{
    // Some rows fix which error comes first. The 100000 open parentheses are also unmatched, yet
    // the group limit is reported, so parsing stops long before it could nest that deep. "(a*b)*"
    // repeated 3000 times hits the group limit before the size limit. "[\xff-\x01]" shows that
    // range ends compare as unsigned bytes: 255 to 1 runs backwards, while signed chars would make
    // it -1 to 1. In "[]" the bracket directly after the opening one is a member, so nothing
    // closes the set.
    const CompileErrorCase cases[] = {
        { "(a*)*", "*+ operand could be empty" },
        { "(a|)*", "*+ operand could be empty" },
        { "(a?)+", "*+ operand could be empty" },
        { "()*", "*+ operand could be empty" },
        { "^*", "*+ operand could be empty" },
        { "\\<+", "*+ operand could be empty" },
        { "a**", "nested *?+" },
        { "a*?", "nested *?+" },
        { "a+*", "nested *?+" },
        { "(ab)?+", "nested *?+" },
        { "*a", "?+* follows nothing" },
        { "+", "?+* follows nothing" },
        { "?a", "?+* follows nothing" },
        { "a|*b", "?+* follows nothing" },
        { "(*a)", "?+* follows nothing" },
        { "a\n?", "?+* follows nothing" },
        { "(a", "unmatched ()" },
        { "((a)", "unmatched ()" },
        { "(a|b", "unmatched ()" },
        { ")", "unmatched ()" },
        { "a)", "unmatched ()" },
        { "(a))", "unmatched ()" },
        { "[a", "unmatched []" },
        { "[", "unmatched []" },
        { "[^", "unmatched []" },
        { "[]", "unmatched []" },
        { "[^]", "unmatched []" },
        { "x[a-", "unmatched []" },
        { "[z-a]", "invalid [] range" },
        { "[ab-a]", "invalid [] range" },
        { "[\xff-\x01]", "invalid [] range" },
        { "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()" },
        { "((((((((((a))))))))))", "too many ()" },
        { Repeat("(", 100000), "too many ()" },
        { "abc\\", "trailing \\" },
        { "\\", "trailing \\" },
        { std::string(40000, 'a'), "regexp too big" },
        { Repeat("[a-z]", 1000), "regexp too big" },
        { Repeat("a|", 10000) + "a", "regexp too big" },
        { Repeat("(a*b)*", 3000), "too many ()" },
        { Repeat("a*b*", 10000), "regexp too big" },
    };
    for (const CompileErrorCase& c : cases) {
        // Cut to 40 characters, since some patterns run to many thousands of bytes.
        SCOPED_TRACE(c.pattern.substr(0, 40));
        V8Regex r;
        Error e;
        r.compile(c.pattern.c_str(), &e);
        ASSERT_TRUE(e.Test());
        EXPECT_TRUE(e.CheckId(MsgSupp::RegexError));
        EXPECT_EQ(Text(e), RegexMsg(c.text));
        EXPECT_EQ(r.program(), nullptr);

        // No usable program is left behind.
        Error m;
        // The match gets its own Error, so the text below comes from this call and not from the
        // failed compile.
        EXPECT_EQ(r.match("aaa", &m), 0);
        EXPECT_EQ(Text(m), RegexMsg("Null parameter"));
    }
}

// Null is reported as an error in three places: as the pattern, as the text, and as the program
// when nothing has been compiled.
TEST(V8Regex, NullPatternAndText)
{
    V8Regex r;
    Error e;
    r.compile(nullptr, &e);
    EXPECT_EQ(Text(e), RegexMsg("NULL argument"));

    Error never;
    V8Regex fresh;
    EXPECT_EQ(fresh.match("a", &never), 0);
    // A return of 0 alone looks like no match; failed() tells the two apart.
    EXPECT_TRUE(fresh.failed());
    EXPECT_EQ(Text(never), RegexMsg("Null parameter"));

    Error ok;
    // The object whose compile failed above is used again, so this also shows that a failure does
    // not spoil it for later patterns.
    r.compile("a", &ok);
    ASSERT_FALSE(ok.Test());
    Error m;
    EXPECT_EQ(r.match(nullptr, &m), 0);
    EXPECT_EQ(Text(m), RegexMsg("Null parameter"));
}

TEST(V8Regex, LargestProgramStillCompiles)
{
    // One byte of marker, a BRANCH, EXACTLY with its NUL, END: 11 bytes.
    std::string fits(V8Regex::MaxProgram - 11, 'q');
    // One byte more than the largest literal that fits, which puts the two patterns on either side
    // of the limit.
    std::string over = fits + "q";
    V8Regex r;
    Error e;
    r.compile(fits.c_str(), &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(r.program()->progsize, V8Regex::MaxProgram);
    // The leading x makes the match start at 1, so the largest program is also tried at a start
    // other than the first byte.
    std::string subject = "x" + fits;
    EXPECT_EQ(r.match(subject.c_str(), &e), 1);
    EXPECT_EQ(r.matchBegin() - subject.c_str(), 1);

    r.compile(over.c_str(), &e);
    EXPECT_EQ(Text(e), RegexMsg("regexp too big"));
}

TEST(V8Regex, CorruptedProgramIsRefused)
{
    V8Regex r;
    Error e;
    r.compile("abc", &e);
    ASSERT_FALSE(e.Test());
    // Stands in for memory damage: the marker byte is the only defence.
    const_cast<regexp*>(r.program())->program[0] = 0;
    // The program is checked at match time: the compile succeeded, and the damage came after it.
    EXPECT_EQ(r.match("abc", &e), 0);
    EXPECT_EQ(Text(e), RegexMsg("corrupted program"));
}

TEST(V8Regex, FailedMatchLeavesNoStalePositions)
{
    V8Regex r;
    Error e;
    r.compile("x*abc", &e);
    // This first match has to succeed, because it fills in the positions that the second one must
    // clear. Without it the null checks below would pass on a fresh object and prove nothing.
    ASSERT_EQ(r.match("zabc", &e), 1);
    ASSERT_NE(r.matchBegin(), nullptr);
    // Refused early by the required literal, before any try.
    EXPECT_EQ(r.match("zzz", &e), 0);
    EXPECT_EQ(r.matchBegin(), nullptr);
    EXPECT_EQ(r.matchEnd(), nullptr);
    EXPECT_FALSE(e.Test());
}

TEST(V8Regex, WordBytesAreAsciiLettersDigitsAndUnderscore)
{
    // 0xC9 is a letter in Latin-1, but not a word byte in any locale.
    V8Regex r;
    Error e;
    r.compile("\\<b", &e);
    // \< needs a word byte after it and none before it. Byte 0xC9 does not count as one, so b
    // starts a word here; in "_b" the underscore does count, so b is inside a word. The literal is
    // split because b is a hex digit and would join the escape.
    EXPECT_EQ(r.match("\xc9"
                      "b",
                  &e),
        1);
    EXPECT_EQ(r.match("_b", &e), 0);
}

TEST(V8Regex, LongTextsAreMatchedWithoutRecursion)
{
    // A group loop over a long text takes one choice point per pass; far
    // beyond what a recursive matcher would survive on the machine stack.
    std::string subject = Repeat("ab", 50000) + "c";
    V8Regex r;
    Error e;
    r.compile("^(ab)*c$", &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(r.match(subject.c_str(), &e), 1);
    EXPECT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(r.matchEnd() - subject.c_str(), 100001);
    EXPECT_EQ(SpanOf(r.program(), 1, subject.c_str()), (Span { 99998, 100000 }));

    // Simple repetitions keep one choice point whatever the length.
    std::string big(5 << 20, 'a');
    big += "b";
    // The first a* takes all 5242880 a's, the second takes none, and b matches at once. The case
    // is about length, not about backing up: one choice point per byte would be millions of
    // entries.
    r.compile("a*a*b", &e);
    EXPECT_EQ(r.match(big.c_str(), &e), 1);
    EXPECT_FALSE(e.Test()) << Text(e);
}

TEST(V8Regex, BacktrackDepthIsBounded)
{
    // Each pass of the group needs a choice point, so this many passes use up the allowance before
    // the c is reached. The text would match with unlimited depth, which makes the result below a
    // failure and not an ordinary mismatch.
    std::string subject = Repeat("ab", V8Regex::MaxBacktrack) + "c";
    V8Regex r;
    Error e;
    r.compile("(ab)*c", &e);
    ASSERT_FALSE(e.Test());
    // A match that gives up returns 0 like a mismatch, so callers need failed() or the error to
    // know that the answer is unknown.
    EXPECT_EQ(r.match(subject.c_str(), &e), 0);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(Text(e), RegexMsg("match too complex"));
    EXPECT_EQ(r.matchBegin(), nullptr);

    // The next match starts afresh.
    Error again;
    // The same object is used without a new compile: the program survives the failure, while the
    // failed state belongs to one match and is reset by the next.
    EXPECT_EQ(r.match("xabc", &again), 1);
    EXPECT_FALSE(again.Test());
    EXPECT_FALSE(r.failed());
}

TEST(V8Regex, ExponentialBacktrackingIsBounded)
{
    // Every split of the run of a's between the two loops is tried.
    std::string subject = std::string(40, 'a') + "cb";
    V8Regex r;
    Error e;
    r.compile("(a+)+b", &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(r.match(subject.c_str(), &e), 0);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(Text(e), RegexMsg("match too complex"));
}

// RegMatch

struct FlagCase {
    RegMatch::regex_flags flags;
    const char* pattern;
    const char* line;
    int want;
    size_t begin, end;
};

TEST(RegMatch, FlagTable)
{
    using F = RegMatch;
    // The grep, egrep and perl flags accept the same patterns here, alone or combined, and fixed
    // wins when set together with grep. Case folding covers ASCII letters: \xe9 and \xc9 are the
    // two cases of one Latin-1 letter and still do not match. For "aab" in "aaab" the fixed search
    // fails at offset 0 on its third byte and must try again from offset 1, not from after the
    // part already compared.
    const FlagCase cases[] = {
        { F::grep, "a|b", "xb", 1, 1, 2 },
        { F::egrep, "a|b", "xb", 1, 1, 2 },
        { F::perl, "a|b", "xb", 1, 1, 2 },
        { F::grep | F::egrep | F::perl, "a+", "baa", 1, 1, 3 },
        { F::grep | F::inverse, "a|b", "xb", 0, 0, 0 },
        { F::grep | F::inverse, "a|b", "xyz", 1, 0, 0 },
        { F::grep, "a|b", "xyz", 0, 0, 0 },
        { F::grep | F::icase, "abc", "xABcx", 1, 1, 4 },
        { F::grep | F::icase, "ABC", "xabcx", 1, 1, 4 },
        { F::grep | F::icase, "[a-c]+", "xxBCa", 1, 2, 5 },
        { F::grep | F::icase, "\\<ab\\>", "x AB y", 1, 2, 4 },
        { F::grep | F::icase | F::inverse, "abc", "xABcx", 0, 0, 0 },
        { F::grep | F::icase, "\xe9", "\xc9", 0, 0, 0 },
        { F::grep, "abc", "xABcx", 0, 0, 0 },
        // Fixed strings: no metacharacters.
        { F::fixed, "a.c", "abc", 0, 0, 0 },
        { F::fixed, "a.c", "xa.c", 1, 1, 4 },
        { F::fixed, "(a|b)*", "x(a|b)*", 1, 1, 7 },
        { F::fixed, "abc", "xABcx", 0, 0, 0 },
        { F::fixed | F::icase, "abc", "xABcx", 1, 1, 4 },
        { F::fixed | F::icase, "aab", "aaab", 1, 1, 4 },
        { F::fixed | F::icase, "abcd", "abc", 0, 0, 0 },
        { F::fixed | F::inverse, "abc", "xabc", 0, 0, 0 },
        { F::fixed | F::inverse, "abc", "xyz", 1, 0, 0 },
        { F::fixed | F::grep, "a.c", "abc", 0, 0, 0 },
        // The empty fixed pattern: everywhere without icase, nowhere with it.
        { F::fixed, "", "abc", 1, 0, 0 },
        { F::fixed, "", "", 1, 0, 0 },
        { F::fixed | F::icase, "", "abc", 0, 0, 0 },
        { F::fixed | F::icase, "abc", "", 0, 0, 0 },
        { F::fixed | F::icase, "", "", 0, 0, 0 },
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(std::string("flags ") + std::to_string(c.flags) + " pattern /" + c.pattern +
            "/ line \"" + c.line + "\"");
        RegMatch m(c.flags);
        Error e;
        m.compile(c.pattern, &e);
        ASSERT_FALSE(e.Test()) << Text(e);
        // The error is passed again and checked after the call, so a 0 in the table means a clean
        // mismatch and cannot hide a failure.
        EXPECT_EQ(m.matches(c.line, &e), c.want);
        EXPECT_FALSE(e.Test()) << Text(e);
        EXPECT_EQ(m.begin(), c.begin);
        EXPECT_EQ(m.end(), c.end);
    }
}

TEST(RegMatch, PositionsFollowTheLastMatch)
{
    // These four combinations cover regular expressions and fixed strings, each with and without
    // case folding, as each must clear its positions by itself.
    for (RegMatch::regex_flags f : { RegMatch::grep, RegMatch::fixed,
             RegMatch::grep | RegMatch::icase, RegMatch::fixed | RegMatch::icase }) {
        SCOPED_TRACE(f);
        RegMatch m(f);
        Error e;
        m.compile("ab", &e);
        EXPECT_EQ(m.begin(), 0u);
        EXPECT_EQ(m.end(), 0u);
        ASSERT_EQ(m.matches("xxab", &e), 1);
        EXPECT_EQ(m.begin(), 2u);
        EXPECT_EQ(m.end(), 4u);
        // The earlier hit at 2 to 4 must not show through after a miss.
        ASSERT_EQ(m.matches("zz", &e), 0);
        EXPECT_EQ(m.begin(), 0u);
        EXPECT_EQ(m.end(), 0u);
        EXPECT_FALSE(e.Test());
    }
}

TEST(RegMatch, StoredPattern)
{
    RegMatch none(RegMatch::grep);
    EXPECT_EQ(none.getPattern().Length(), 0u);

    // With icase a regular expression is stored in upper case, so getPattern does not give back
    // what was compiled: "a[b-c]x" becomes "A[B-C]X". A fixed pattern is stored as it was given,
    // even with icase.
    struct Case {
        RegMatch::regex_flags flags;
        const char* want;
    } cases[] = {
        { RegMatch::grep, "a[b-c]x" },
        { RegMatch::grep | RegMatch::icase, "A[B-C]X" },
        { RegMatch::fixed, "a[b-c]x" },
        { RegMatch::fixed | RegMatch::icase, "a[b-c]x" },
    };
    for (const Case& c : cases) {
        RegMatch m(c.flags);
        Error e;
        m.compile("a[b-c]x", &e);
        EXPECT_EQ(std::string(m.getPattern().Text(), m.getPattern().Length()), c.want);
    }
}

TEST(RegMatch, RecompileReplacesTheMatcher)
{
    RegMatch m(RegMatch::grep);
    Error e;
    m.compile("a", &e);
    EXPECT_EQ(m.matches("b", &e), 0);
    // The same object is compiled a second time, and the earlier pattern must no longer have a
    // say: "b" failed before and matches now.
    m.compile("b", &e);
    EXPECT_EQ(m.matches("b", &e), 1);
    EXPECT_FALSE(e.Test());
}

TEST(RegMatch, ErrorsAreNeverMatches)
{
    // The inverse flag turns a 0 from the matcher into a 1, so an error that was treated as a
    // mismatch would select the line. Both kinds of search are tried with and without it, and each
    // must return 0 and set the error.
    for (RegMatch::regex_flags f : { RegMatch::grep, RegMatch::grep | RegMatch::inverse,
             RegMatch::fixed, RegMatch::fixed | RegMatch::inverse }) {
        SCOPED_TRACE(f);
        RegMatch fresh(f);
        Error e;
        // Nothing has been compiled yet.
        EXPECT_EQ(fresh.matches("abc", &e), 0);
        EXPECT_EQ(Text(e), RegexMsg("Null parameter"));
        EXPECT_EQ(fresh.begin(), 0u);

        RegMatch m(f);
        Error c;
        m.compile(nullptr, &c);
        EXPECT_EQ(Text(c), RegexMsg("NULL argument"));
        Error r;
        // The null pattern was refused, so this object is in the same state as one never compiled.
        EXPECT_EQ(m.matches("abc", &r), 0);
        EXPECT_EQ(Text(r), RegexMsg("Null parameter"));

        RegMatch ok(f);
        Error o;
        ok.compile("a", &o);
        ASSERT_FALSE(o.Test());
        // Here the pattern is good and the line is null, which reports the same text.
        EXPECT_EQ(ok.matches(nullptr, &o), 0);
        EXPECT_EQ(Text(o), RegexMsg("Null parameter"));
    }

    // A compile error leaves a matcher that reports instead of matching.
    RegMatch bad(RegMatch::grep | RegMatch::inverse);
    Error e;
    bad.compile("(a", &e);
    EXPECT_EQ(Text(e), RegexMsg("unmatched ()"));
    Error m;
    EXPECT_EQ(bad.matches("abc", &m), 0);
    EXPECT_EQ(Text(m), RegexMsg("Null parameter"));

    // As does a match that runs out of its budget.
    std::string subject = std::string(40, 'a') + "cb";
    RegMatch slow(RegMatch::grep | RegMatch::inverse);
    Error s;
    slow.compile("(a+)+b", &s);
    ASSERT_FALSE(s.Test());
    // The line has a b but no a directly before it, so the true answer under inverse would be 1.
    // Since the matcher gave up before finding that out, the result must be 0 with the error set.
    EXPECT_EQ(slow.matches(subject.c_str(), &s), 0);
    EXPECT_EQ(Text(s), RegexMsg("match too complex"));
}

} // namespace
