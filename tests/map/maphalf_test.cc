/*
 * Exercises how path patterns containing *, %%n and ... are parsed, matched against paths,
 * compared, validated and rewritten. Most tests walk a table of rows and print the row's text on
 * failure. A path match takes two calls: Match1 settles the literal prefix, then Match2 fills a
 * MapParams, whose spans are offsets into the path and which Expand can write into another
 * pattern. Three settings outlive a single object: the case rule, put back by a guard, and the
 * map.maxwild tunable and byte-search level, which the tests that change them set again at their
 * end.
 */
#include "map/maphalf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

// Restores the process-wide case rule however a test ends.
struct CaseUse {
    // The member initializer runs before the constructor body, so this holds the old rule by the
    // time the body overwrites it.
    StrPtr::CaseUse saved = StrPtr::caseUse;
    explicit CaseUse(StrPtr::CaseUse c) { StrPtr::caseUse = c; }
    ~CaseUse() { StrPtr::caseUse = saved; }
};

// "" when the path does not match, else "+" followed by the span of every
// wildcard, in pattern order, each in brackets.
std::string Spans(const char* pattern, const char* path, int caseMode = 0)
{
    MapHalf h;
    h.SetCaseMode(caseMode);
    // Assigning the text reparses the pattern but keeps the case mode set just above.
    h = StrRef(pattern);
    StrRef p(path);
    int coff = 0;
    MapParams params;
    // The || matters: Match2 runs only once Match1 has returned 0 for the literal prefix. A
    // nonzero Match1 result is an ordering sign, not an error.
    if (h.Match1(p, coff) != 0 || !h.Match2(p, params))
        return "";
    std::string out = "+";
    for (int i = 0; i < h.TokenCount(); ++i) {
        if (!h.Token(i).IsWild())
            continue;
        // Slots are indexed by wildcard number, not by position. In //d/%%2/%%1.c against
        // //d/x/y.c the x sits in slot 2 but is printed first, because the loop follows the
        // tokens. The end offset is exclusive, so end - start is the length.
        const MapParam& s = params[h.Token(i).paramNumber];
        out += "[" + std::string(path + s.start, s.end - s.start) + "]";
    }
    return out;
}

TEST(MapHalf, Matching)
{
    struct Case {
        const char* pattern;
        const char* path;
        const char* want;
    };
    // Earlier wildcards take as much as they can: *x*y on axbxcy gives the first star axb, not a,
    // and leaves c for the second. A wildcard may also match nothing, shown as [], which differs
    // from the "" of a failed match. Only ... crosses a slash.
    const Case cases[] = {
        { "//depot/.../foo", "//depot/a/b/foo", "+[a/b]" },
        { "//depot/.../foo", "//depot/foo", "" },
        { "//depot/*/foo", "//depot/a/b/foo", "" },
        { "//depot/*/foo", "//depot/a/foo", "+[a]" },
        { "a/.../b", "a/x/b/b", "+[x/b]" },
        { "*x*y", "axbxcy", "+[axb][c]" },
        { "//depot/main", "//depot/main", "+" },
        { "//depot/main", "//depot/mainx", "" },
        { "//depot/main", "//depot/mai", "" },
        { "//depot/...", "//depot/", "+[]" },
        { "//depot/*", "//depot/a/b", "" },
        { "//depot/*", "//depot/", "+[]" },
        { "//d/%%1/%%2.c", "//d/x/y.c", "+[x][y]" },
        { "//d/%%2/%%1.c", "//d/x/y.c", "+[x][y]" },
        { "//d/...x...", "//d/axbxc", "+[axb][c]" },
        { "//d/*.c", "//d/a.b.c", "+[a.b]" },
        { "//d/*.c", "//d/a.c/b.c", "" },
        { "//d/...b/c", "//d/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab/cb/c",
            "+[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab/c]" },
        { "//d/...q", "//d/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "" },
        { "...", "", "+[]" },
        { "", "", "+" },
        { "", "x", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Spans(c.pattern, c.path), c.want) << c.pattern << " ~ " << c.path;
}

TEST(MapHalf, CaseModes)
{
    // Mode 1 folds case and mode 0 compares exactly; -1, used further down, defers to
    // StrPtr::caseUse.
    EXPECT_EQ(Spans("//Depot/*.C", "//depot/a.c", 1), "+[a]");
    EXPECT_EQ(Spans("//Depot/*.C", "//depot/a.c", 0), "");
    // A long run searched backwards for a letter in either case.
    EXPECT_EQ(Spans("//d/...X", "//d/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab", 1), "");
    // The folded X must take the last x before ab, so the span is the whole run of x less one.
    EXPECT_EQ(Spans("//d/...Xab", "//d/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab", 1),
        "+[xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]");
    {
        // Each guard lives in its own block, so the earlier rule is back before the next block
        // installs another.
        CaseUse c(StrPtr::ST_WINDOWS);
        EXPECT_EQ(Spans("//Depot/*.C", "//depot/a.c", -1), "+[a]");
    }
    {
        CaseUse c(StrPtr::ST_UNIX);
        EXPECT_EQ(Spans("//Depot/*.C", "//depot/a.c", -1), "");
        EXPECT_EQ(Spans("//Depot/*.C", "//Depot/a.C", -1), "+[a]");
    }
    {
        // Hybrid: the prefix is compared folded for the descent, then the
        // whole path exactly.
        CaseUse c(StrPtr::ST_HYBRID);
        EXPECT_EQ(Spans("//Depot/*.C", "//depot/a.C", -1), "");
        EXPECT_EQ(Spans("//Depot/*.C", "//Depot/a.C", -1), "+[a]");
    }
}

TEST(MapHalf, Validation)
{
    struct Case {
        const char* left;
        const char* right; // null: the left side alone
        // Null means the row must validate without error.
        const ErrorId* want;
        // Null means the message text is not compared, only the error id.
        const char* text;
    };
    const Case cases[] = {
        { "*a*a*a*a*a*a*a*a*a*a", nullptr, nullptr, "" },
        { "*a*a*a*a*a*a*a*a*a*a*", nullptr, &MsgDb::ExtraStars,
            "Too many *'s in '*a*a*a*a*a*a*a*a*a*a*'." },
        { "...a...b...c...", nullptr, &MsgDb::ExtraDots,
            "Only three ... permitted in '...a...b...c...'." },
        { "%%1a%%1", nullptr, &MsgDb::Duplicate, "Duplicate wildcards in '%%1a%%1'." },
        { "a*...", nullptr, &MsgDb::Juxtaposed,
            "Senseless juxtaposition of wildcards in 'a*...'." },
        { "*...", nullptr, &MsgDb::Juxtaposed, nullptr },
        { "...*", nullptr, &MsgDb::Juxtaposed, nullptr },
        { "%%1/*", "*/%%1", nullptr, "" },
        { "*", "%%1", &MsgDb::WildMismatch, "Incompatible wildcards '*' <-> '%%1'." },
        { "//a/...", "//b/*", &MsgDb::WildMismatch, nullptr },
        { "//a/...", "//b/...", nullptr, "" },
        { "//a/...", "//b/.../...", &MsgDb::WildMismatch, nullptr },
        { "", nullptr, nullptr, "" },
        { "", "", nullptr, "" },
        { "//a/...", "//b/%%1%%2", &MsgDb::Juxtaposed, nullptr },
    };
    for (const Case& c : cases) {
        Error e;
        MapHalf l { StrRef(c.left) };
        MapHalf r { StrRef(c.right ? c.right : "") };
        // The right half is built for each row, but is passed only when the row names one; an
        // empty string is a real right side, unlike null.
        l.Validate(c.right ? &r : nullptr, &e);
        if (!c.want) {
            EXPECT_FALSE(e.Test()) << c.left;
            continue;
        }
        EXPECT_TRUE(e.CheckId(*c.want)) << c.left;
        // A pattern can break several rules at once: //b/%%1%%2 is juxtaposed and also lacks the
        // left side's ... wildcard. Exactly one error is still expected.
        EXPECT_EQ(e.GetErrorCount(), 1) << c.left;
        if (c.text) {
            StrBuf msg;
            e.Fmt(msg);
            EXPECT_EQ(std::string(msg.Text()), std::string(c.text)) << c.left;
        }
    }
}

TEST(MapHalf, TooWildFollowsTheTunable)
{
    MapHalf h { StrRef("//*/*/*/x") };
    Error e;
    EXPECT_EQ(h.TooWild(&e), 0);
    // The pattern, with its three wildcards, was parsed before this point, so the new limit of 2
    // takes effect only if TooWild reads the tunable when called.
    Z9Tunable::Set("map.maxwild=2");
    EXPECT_EQ(h.TooWild(&e), 1);
    EXPECT_TRUE(e.CheckId(MsgDb::TooWild2));
    Error v;
    h.Validate(nullptr, &v);
    EXPECT_TRUE(v.CheckId(MsgDb::TooWild2));
    // The tunable would otherwise still apply to tests that run later in this process. The EXPECT
    // checks above do not leave the function on failure, so this line is still reached.
    Z9Tunable::Unset("map.maxwild");
}

TEST(MapHalf, PatternsBeyondTheSlotsAreRefusedNotOverrun)
{
    std::string stars, dots, many;
    for (int i = 0; i < 40; ++i)
        stars += "*a";
    // The slash keeps neighbouring ... wildcards apart, so it is their number that is refused and
    // not their juxtaposition.
    for (int i = 0; i < 12; ++i)
        dots += ".../";
    for (int i = 0; i < 21; ++i)
        many += "%%1x";
    for (const std::string& p : { stars, dots, many }) {
        MapHalf h { StrRef(p.c_str()) };
        EXPECT_TRUE(h.Overflows()) << p;
        StrRef path("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/");
        MapParams params;
        // Calling Match2 without Match1 is fine here because each of the three patterns opens with
        // a wildcard and so has no literal prefix to compare.
        EXPECT_EQ(h.Match2(path, params), 0);
        // An overflowing pattern covers nothing, not even itself.
        EXPECT_EQ(h.Match(h), 0);
        Error e;
        h.Validate(nullptr, &e);
        EXPECT_TRUE(e.Test()) << p;
    }
    Error e;
    MapHalf { StrRef(stars.c_str()) }.Validate(nullptr, &e);
    EXPECT_TRUE(e.CheckId(MsgDb::ExtraStars));
    Error d;
    MapHalf { StrRef(dots.c_str()) }.Validate(nullptr, &d);
    EXPECT_TRUE(d.CheckId(MsgDb::ExtraDots));

    // Ten of each still fit.
    MapHalf ok { StrRef("*a*a*a*a*a*a*a*a*a*a.../.../...") };
    EXPECT_FALSE(ok.Overflows());
}

TEST(MapHalf, BacktrackingStaysPolynomial)
{
    // Ten stars over a long run of one letter: tried naively, the spans
    // combine in more ways than could ever be walked.
    const char* stars = "*a*a*a*a*a*a*a*a*b*";
    std::string run(300, 'a');
    EXPECT_EQ(Spans(stars, run.c_str()), "");
    std::string hit = run + "b";
    // Eight literal a's must be left for the pattern, so the first star takes 300 - 8 = 292 of
    // them. The other nine stars, including those on both sides of b, match nothing.
    std::string want = "+[" + run.substr(0, 292) + "]";
    for (int i = 0; i < 9; ++i)
        want += "[]";
    EXPECT_EQ(Spans(stars, hit.c_str()), want);
    std::string dots = "//" + std::string(200, 'x');
    EXPECT_EQ(Spans("//...x...x...y", dots.c_str()), "");

    // Covering between patterns is bounded the same way.
    std::string many = "//";
    for (int i = 0; i < 18; ++i)
        many += "*a";
    MapHalf p { StrRef(many.c_str()) };
    MapHalf q { StrRef(("//" + std::string(100, 'a') + "c").c_str()) };
    // The pattern ends in a literal a and the other side in c, so the answer is 0 however the
    // stars are spread; the point is that it arrives in bounded time.
    EXPECT_EQ(p.Match(q), 0);
}

TEST(MapHalf, ParsedForm)
{
    MapHalf h { StrRef("//d/%%1/*.c/...") };
    EXPECT_EQ(h.FixedLen(), 4);
    EXPECT_EQ(h.IsWild(), 1);
    EXPECT_EQ(h.WildCount(), 3);
    // A wildcard is one token whatever its length: four for //d/, then %%1, a slash, *, three for
    // .c/ and one for ... make 11. The end marker at index 11 is not counted.
    EXPECT_EQ(h.TokenCount(), 11);
    EXPECT_EQ(h.TailLen(), 0);
    EXPECT_EQ(h.Token(4).cc, cPERC);
    EXPECT_EQ(h.Token(4).c, '%');
    EXPECT_EQ(h.Token(4).paramNumber, 1);
    // %%n uses slot n, the first * slot 10 and the first ... slot 20, so the kinds do not collide.
    EXPECT_EQ(h.Token(6).paramNumber, 10);
    EXPECT_EQ(h.Token(10).cc, cDOTS);
    EXPECT_EQ(h.Token(10).paramNumber, 20);
    EXPECT_EQ(h.Token(11).cc, cEOS);

    MapHalf t { StrRef("//d/*.c") };
    EXPECT_EQ(t.TailLen(), 2);
    MapHalf plain { StrRef("//d/x") };
    EXPECT_EQ(plain.IsWild(), 0);
    // Without a wildcard the whole text counts as tail, here all five characters.
    EXPECT_EQ(plain.TailLen(), 5);
    // "%" without "%" and a digit, and "." short of "...", are literal.
    MapHalf lit { StrRef("%a%%x..y..") };
    EXPECT_EQ(lit.IsWild(), 0);
    EXPECT_EQ(lit.FixedLen(), 10);

    // A new text keeps the case mode; the own text reparses in place.
    MapHalf c;
    c.SetCaseMode(1);
    c = StrRef("//A/...");
    EXPECT_EQ(c.GetCaseMode(), 1);
    // The cast selects assignment from text instead of MapHalf's copy assignment, so the source is
    // the object's own buffer.
    c = static_cast<const StrPtr&>(c);
    EXPECT_EQ(c.FixedLen(), 4);
    EXPECT_EQ(c, "//A/...");
}

TEST(MapHalf, Ordering)
{
    struct Case {
        const char* a;
        const char* b;
        int loose; // sign with strict false
        int strict;
    };
    const Case cases[] = {
        { "//a/x", "//a/...", 1, 1 },
        { "//a/...", "//a/x", -1, -1 },
        { "//a/...", "//a/*", 0, -1 },
        { "//a/*", "//a/...", 0, 1 },
        { "//a/*", "//a/%%1", 0, 0 },
        { "//a/*/*", "//a/%%1/%%2", 0, 0 },
        { "//a/*/*", "//a/%%2/%%1", 0, -1 },
        { "//a/", "//a/...", 0, -1 },
        { "//a/b", "//a/c", -1, -1 },
        { "//a/b", "//a/b", 0, 0 },
        { "//a/.../x", "//a/.../y", 0, -1 },
        { "//a/x/...", "//a/xy", -1, -1 },
        { "//b/...", "//a/...", 1, 1 },
    };
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        MapHalf a { StrRef(c.a) }, b { StrRef(c.b) };
        a.SetCaseMode(0);
        EXPECT_EQ(sign(a.Compare(b, false)), c.loose) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(a.Compare(b, true)), c.strict) << c.a << " vs " << c.b;
    }
}

TEST(MapHalf, PrefixDescent)
{
    MapHalf h { StrRef("//depot/x/...") };
    h.SetCaseMode(0);
    struct Case {
        const char* path;
        int start;
        int sign;
        int coff;
    };
    // The start value says how many characters are already known to match, and they are not read
    // again: //zzzzz/x/ passes from 10 despite its different text. On return coff is where the
    // comparison stopped, 8 for //depot/a, where a sorts before x. A path that ends early sorts
    // lower.
    const Case cases[] = {
        { "//depot/x/a", 0, 0, 10 },
        { "//depot/a", 0, -1, 8 },
        { "//depot/y", 0, 1, 8 },
        { "//depot/", 0, -1, 8 },
        { "//depot/x/", 4, 0, 10 },
        { "//zzzzz/x/", 10, 0, 10 },
        { "//zz", 10, -1, 10 },
    };
    for (const Case& c : cases) {
        int coff = c.start;
        int r = h.Match1(StrRef(c.path), coff);
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << c.path;
        EXPECT_EQ(coff, c.coff) << c.path;
    }
}

TEST(MapHalf, Expansion)
{
    MapHalf from { StrRef("//d/%%1/*/...") };
    MapHalf to { StrRef("//w/.../%%1-*") };
    StrRef path("//d/a/b/c/d/e");
    int coff = 0;
    MapParams params;
    // ASSERT rather than EXPECT, since Expand below would otherwise read spans that no match had
    // filled.
    ASSERT_EQ(from.Match1(path, coff), 0);
    ASSERT_EQ(from.Match2(path, params), 1);
    StrBuf out;
    // Old content shows that Expand replaces the buffer instead of appending to it.
    out = "old";
    to.Expand(path, out, params);
    EXPECT_EQ(out, "//w/c/d/e/a-b");
    EXPECT_EQ(out.Length(), 13u);
}

TEST(MapHalf, Covering)
{
    struct Case {
        const char* pattern;
        const char* from;
        int want;
    };
    const Case cases[] = {
        { "//a/...", "//a/b/...", 1 },
        { "//a/...", "//a/*", 1 },
        { "//a/*", "//a/b/...", 0 },
        { "//a/*", "//a/%%1x*", 1 },
        { "//a/*", "//a/b/c", 0 },
        { "//a/*/c", "//a/b/c", 1 },
        { "//a/b/...", "//a/...", 0 },
        { "//a/...c", "//a/b/...c", 1 },
        { "//a/x", "//a/x", 1 },
        { "//a/x", "//A/x", 0 },
        { "...", "", 1 },
        { "//a/.../x/...", "//a/x/x/y", 1 },
    };
    for (const Case& c : cases) {
        MapHalf p { StrRef(c.pattern) }, f { StrRef(c.from) };
        EXPECT_EQ(p.Match(f), c.want) << c.pattern << " covers " << c.from;
    }
}

TEST(MapHalf, QuickComparisons)
{
    MapHalf a { StrRef("//ws/a/...") }, b { StrRef("//ws/b/...") }, w { StrRef("//ws/...") };
    MapHalf star { StrRef("*.c") }, tc { StrRef("//x/*.c") }, th { StrRef("//x/*.h") };
    for (MapHalf* h : { &a, &b, &w, &star, &tc, &th })
        h->SetCaseMode(0);
    // Only the length both literal heads share is compared, so //ws/a/ and //ws/ agree, and an
    // empty head agrees with anything.
    EXPECT_EQ(a.MatchHead(w), 0);
    // The sign runs opposite to Compare: the head that sorts first gives a positive result.
    EXPECT_GT(a.MatchHead(b), 0);
    EXPECT_LT(b.MatchHead(a), 0);
    EXPECT_EQ(star.MatchHead(a), 0);
    // 1 means the literal tails conflict. An empty tail, as after a closing ..., conflicts with
    // nothing.
    EXPECT_EQ(tc.MatchTail(th), 1);
    EXPECT_EQ(tc.MatchTail(star), 0);
    EXPECT_EQ(tc.MatchTail(a), 0);
    EXPECT_EQ(a.GetCommonLen(&b), 5);
    EXPECT_EQ(w.GetCommonLen(&a), 5);
    EXPECT_EQ(a.GetCommonLen(&a), 7);
}

TEST(MapHalf, StructuralTests)
{
    struct Case {
        const char* pattern;
        int at;
        int subDirs;
        int endSlashDots;
    };
    // A * reaches subdirectories only if a slash follows it, while ... does so by itself. The
    // closing-ellipsis test needs a separator right before the dots, and a backslash counts as
    // one; a bare ... therefore gives 0.
    const Case cases[] = {
        { "//d/...", 4, 1, 1 },
        { "//d/*", 4, 0, 0 },
        { "//d/*/x", 4, 1, 0 },
        { "//d\\...", 3, 1, 1 },
        { "//d/x...", 4, 1, 0 },
        { "...", 0, 1, 0 },
        { "//d/x", 4, 0, 0 },
    };
    for (const Case& c : cases) {
        MapHalf h { StrRef(c.pattern) };
        EXPECT_EQ(h.HasSubDirs(c.at), c.subDirs) << c.pattern;
        EXPECT_EQ(h.HasEndSlashEllipses(), c.endSlashDots) << c.pattern;
    }

    struct Emb {
        const char* text;
        int ignore;
        int want;
    };
    // A wildcard is embedded when a slash comes after it, so a*b in the last component does not
    // count. With ignore set, stars are passed over but ... still counts.
    const Emb embs[] = {
        { "//s/*/x", 0, 1 },
        { "//s/x/*", 0, 0 },
        { "//s/a*b", 0, 0 },
        { "//s/*/x", 1, 0 },
        { "//s/*/.../x", 1, 1 },
        { "//s/%%1/x", 0, 1 },
        { "", 0, 0 },
    };
    for (const Emb& e : embs)
        EXPECT_EQ(MapHalf::HasEmbWild(StrRef(e.text), e.ignore), e.want) << e.text;

    EXPECT_EQ(MapHalf::HasPosWild(StrRef("//a/%%1")), 1);
    EXPECT_EQ(MapHalf::HasPosWild(StrRef("//a/%%x%%1")), 0);
    EXPECT_EQ(MapHalf::HasPosWild(StrRef("//a/*")), 0);

    MapHalf s { StrRef("//a/*/%%7/.../*.c") };
    s.SanitizeStars(nullptr);
    // Numbered wildcards are renumbered together with the stars, from left to right, so %%7
    // becomes %%2; ... is left as it was.
    EXPECT_EQ(s, "//a/%%1/%%2/.../%%3.c");
    EXPECT_EQ(s.Token(4).cc, cPERC);
    MapHalf plain { StrRef("//a/b") };
    plain.SanitizeStars(nullptr);
    EXPECT_EQ(plain, "//a/b");
}

TEST(MapHalf, ReverseByteSearch)
{
    const char buf[] = "xaaaaaaaaaaaaaaa"; // 16 bytes
    for (int level = 0; level <= 2; ++level) {
        // The call returns the level actually in effect, which may be lower than the one
        // requested.
        int got = FindPrevSetLevel(level);
        EXPECT_LE(got, level);
        // Both bounds are inclusive, and the only x is at index 0, the last byte a backward search
        // reaches.
        EXPECT_EQ(findPrevOne(buf, 0, 15, 'x'), 0) << level;
        EXPECT_EQ(findPrevOne(buf, 0, 15, 'q'), -1) << level;
        EXPECT_EQ(findPrevTwo(buf, 0, 15, 'q', 'x'), 0) << level;
        EXPECT_EQ(findPrevTwo(buf, 0, 15, 'q', 'r'), -1) << level;
    }

    // Every level agrees with a plain loop over random spans of 16 or more.
    std::mt19937 rng(7);
    std::string text(300, 'a');
    for (char& c : text)
        c = "abcd/"[rng() % 5];
    for (int trial = 0; trial < 2000; ++trial) {
        int first = static_cast<int>(rng() % 200);
        // Spans hold 16 to 95 bytes. The largest last index is 199 + 15 + 79 = 293, inside the 300
        // bytes of text.
        int last = first + 15 + static_cast<int>(rng() % 80);
        // The letters e and z do not occur in the text, which brings in searches that find
        // nothing; c1 and c2 may also be equal.
        char c1 = "abcdez/"[rng() % 7], c2 = "abcdez/"[rng() % 7];
        int want1 = -1, want2 = -1;
        for (int i = last; i >= first; --i) {
            // Walking down from last, the first hit is the highest index, and the < 0 test keeps
            // later hits from replacing it.
            if (want1 < 0 && text[i] == c1)
                want1 = i;
            if (want2 < 0 && (text[i] == c1 || text[i] == c2))
                want2 = i;
        }
        for (int level = 0; level <= 2; ++level) {
            FindPrevSetLevel(level);
            ASSERT_EQ(findPrevOne(text.data(), first, last, c1), want1);
            ASSERT_EQ(findPrevTwo(text.data(), first, last, c1, c2), want2);
        }
    }
    FindPrevSetLevel(2);
}

} // namespace
