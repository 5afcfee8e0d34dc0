/*
 * Checks a single map table: which line decides for a path, how lines are inserted, edited and
 * copied, and what the inspection calls report. Lines added later rank higher; Get(0) is the
 * highest line while slot 0 is the lowest, and most expected lists read from the top down. Fixed
 * examples come first, covering plain, unmap, overlay and & lines. The last test builds random
 * tables and compares the tree searches with a plain scan over the lines, which restates the
 * precedence rules in a few statements.
 */
#include "map/maptable.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "tests/map/maptests.h"

namespace {

using namespace maptests;

std::vector<std::string> Exploded(MapTable& t, const char* path, MapTableT d = LHS)
{
    std::unique_ptr<MapItemArray> a(t.Explode(d, StrRef(path)));
    std::vector<std::string> v;
    for (int i = 0; i < a->Count(); ++i)
        v.push_back(a->GetTranslation(i)->Text());
    return v;
}

TEST(MapTable, LaterLinesWin)
{
    struct Case {
        std::vector<Line> lines;
        const char* path;
        const char* want;
    };
    const std::vector<Line> unmapLast = { { "//depot/...", "//ws/...", MfMap },
        { "//depot/b/...", "//ws/b/...", MfUnmap } };
    // These are the lines of unmapLast in the other order. The broad line now ranks above the
    // unmap and hides it, so //depot/b/x is mapped: rank decides, not how narrow a pattern is.
    const std::vector<Line> unmapFirst = { { "//depot/b/...", "//ws/b/...", MfUnmap },
        { "//depot/...", "//ws/...", MfMap } };
    // Translate passes over the higher & line for the plain line below it and answers //ws/1/f.
    // Explode returns both images, the & line's first.
    const std::vector<Line> andLast = { { "//depot/a/...", "//ws/1/...", MfMap },
        { "//depot/a/...", "//ws/2/...", MfAndmap } };
    // From the top this reads &, unmap, plain. The unmap cuts off the plain line but not the &
    // line above it, so //d/f goes to //a/f and Explode returns that one image.
    const std::vector<Line> andUnmapPlain = { { "//d/...", "//p/...", MfMap },
        { "//d/...", "//u/...", MfUnmap }, { "//d/...", "//a/...", MfAndmap } };
    const Case cases[] = {
        { unmapLast, "//depot/a/x", "//ws/a/x" },
        { unmapLast, "//depot/b/x", "-" },
        { unmapFirst, "//depot/b/x", "//ws/b/x" },
        { andLast, "//depot/a/f", "//ws/1/f" },
        { andUnmapPlain, "//d/f", "//a/f" },
        { { { "//a/*", "//b/*", MfMap }, { "//a/x", "//c/x", MfMap } }, "//a/x", "//c/x" },
        { { { "//a/x", "//c/x", MfMap }, { "//a/*", "//b/*", MfMap } }, "//a/x", "//b/x" },
        { { { "//a/...", "//b/...", MfRemap } }, "//a/q", "//b/q" },
        { { { "//a/...", "//b/...", MfStream2 } }, "//a/q", "//b/q" },
        { { { "//a/...", "//b/...", MfChangemap } }, "//a/q", "//b/q" },
        { {}, "//a/q", "-" },
        // Sides with different wildcards (never validated): a slot the
        // path did not fill expands to nothing.
        { { { "//a/*", "//b/%%1/*", MfMap } }, "//a/x", "//b//x" },
    };
    for (const Case& c : cases) {
        auto t = Table(c.lines);
        EXPECT_EQ(Tr(*t, c.path), c.want) << c.path;
    }
    auto a = Table(andLast);
    EXPECT_EQ(Exploded(*a, "//depot/a/f"), (std::vector<std::string> { "//ws/2/f", "//ws/1/f" }));
    auto u = Table(andUnmapPlain);
    EXPECT_EQ(Exploded(*u, "//d/f"), (std::vector<std::string> { "//a/f" }));
    EXPECT_EQ(Tr(*u, "//a/f", RHS), "//d/f");
    EXPECT_EQ(Tr(*u, "//u/f", RHS), "-");
}

TEST(MapTable, InsertNoDupsLooksBackEightLines)
{
    MapTable t;
    t.Insert(StrRef("//a/..."), StrRef("//b/..."), MfMap);
    t.InsertNoDups(StrRef("//a/..."), StrRef("//b/..."), MfMap);
    EXPECT_EQ(t.Count(), 1);
    // Covered on both sides: dropped; covered on one side only: kept.
    t.InsertNoDups(StrRef("//a/x/..."), StrRef("//b/x/..."), MfMap);
    EXPECT_EQ(t.Count(), 1);
    t.InsertNoDups(StrRef("//a/x/..."), StrRef("//c/x/..."), MfMap);
    EXPECT_EQ(t.Count(), 2);
    // Seven more lines make nine, which puts the first line just outside the eight that
    // InsertNoDups looks back over. The same pair is therefore added again, and then dropped on
    // the next try because its new copy is the latest line.
    for (int i = 0; i < 7; ++i)
        t.Insert(StrRef(("//f" + std::to_string(i)).c_str()), StrRef("//g"), MfMap);
    ASSERT_EQ(t.Count(), 9);
    // The first line is now nine back.
    t.InsertNoDups(StrRef("//a/..."), StrRef("//b/..."), MfMap);
    EXPECT_EQ(t.Count(), 10);
    t.InsertNoDups(StrRef("//a/..."), StrRef("//b/..."), MfMap);
    EXPECT_EQ(t.Count(), 10);

    // Overlay lines are dropped only by the same texts.
    MapTable o;
    o.Insert(StrRef("//a/..."), StrRef("//b/..."), MfRemap);
    // An overlay line does not absorb a plain one it covers, so this line stays. The overlay
    // insert after it is dropped because a line with the same two texts exists, even though that
    // one is plain; //a/x/y is merely covered and is kept.
    o.InsertNoDups(StrRef("//a/x/..."), StrRef("//b/x/..."), MfMap);
    EXPECT_EQ(o.Count(), 2);
    o.InsertNoDups(StrRef("//a/x/..."), StrRef("//b/x/..."), MfRemap);
    EXPECT_EQ(o.Count(), 2);
    o.InsertNoDups(StrRef("//a/x/y"), StrRef("//b/x/y"), MfRemap);
    EXPECT_EQ(o.Count(), 3);

    // In stream-view joins a covering "&" line meeting a plain line becomes
    // plain.
    MapTable s;
    s.SetJoin2StreamViews(1);
    s.Insert(StrRef("//a/..."), StrRef("//b/..."), MfAndmap);
    s.InsertNoDups(StrRef("//a/x"), StrRef("//b/x"), MfMap);
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Get(0)->Flag(), MfMap);
}

TEST(MapTable, InsertByPattern)
{
    struct Case {
        const char* lhs;
        const char* rhs;
        const char* wantL;
        const char* wantR;
    };
    // A common tail becomes a wildcard: dots if it holds a slash, as in /src/a.c, and a star if
    // not, as in the .c of a.c and b.c. In a.cc/dd the common tail is cc/dd, but one c stays so
    // that the dots do not follow the dot of a. directly. With a.c/d the tail c/d also follows a
    // dot, and the pair goes in unchanged, as it does when the tails differ or share a lone c.
    const Case cases[] = {
        { "//depot/main/src/a.c", "//ws/x/src/a.c", "//depot/main/...", "//ws/x/..." },
        { "//depot/main/a.c", "//ws/x/b.c", "//depot/main/a*", "//ws/x/b*" },
        { "//depot/main/a.c", "//ws/x/b.h", "//depot/main/a.c", "//ws/x/b.h" },
        { "//depot/", "//ws/x/a", "//depot/", "//ws/x/a" },
        { "//depot/m/a/bc", "//ws/n/a/bc", "//depot/m/...", "//ws/n/..." },
        { "//depot/m/x.y/c", "//ws/n/z.y/c", "//depot/m/x...", "//ws/n/z..." },
        { "//depot/m/a.cc/dd", "//ws/n/b/cc/dd", "//depot/m/a.c...", "//ws/n/b/c..." },
        { "//depot/m/a.c/d", "//ws/n/b/c/d", "//depot/m/a.c/d", "//ws/n/b/c/d" },
        { "//depot/m/aXc", "//ws/n/bxc", "//depot/m/aXc", "//ws/n/bxc" },
    };
    for (const Case& c : cases) {
        MapTable t;
        t.InsertByPattern(StrRef(c.lhs), StrRef(c.rhs), MfMap);
        ASSERT_EQ(t.Count(), 1) << c.lhs;
        EXPECT_EQ(*t.Get(0)->Lhs(), c.wantL) << c.lhs;
        EXPECT_EQ(*t.Get(0)->Rhs(), c.wantR) << c.lhs;
    }
}

TEST(MapTable, EditingTheList)
{
    auto t = Table({ { "//a", "//1", MfMap }, { "//b", "//2", MfUnmap }, { "//c", "//3", MfMap } });
    // An index past the end is ignored.
    t->Remove(3);
    EXPECT_EQ(t->Count(), 3);
    t->Remove(0);
    EXPECT_EQ(Rows(*t), (std::vector<std::string> { "-//b //2", " //a //1" }));
    // Two numberings run against each other: Get and GetSlot count from the top, Slot() from the
    // bottom. The upper of two lines is index 0 and slot 1, and the loop below checks the same
    // relation after the inserts.
    EXPECT_EQ(t->GetSlot(t->Get(0)), 0);
    EXPECT_EQ(t->Get(0)->Slot(), 1);

    // Insert at a precedence: the lines from there upward move up.
    t->Insert(StrRef("//m"), 1, StrRef("//9"), MfMap);
    EXPECT_EQ(Rows(*t), (std::vector<std::string> { "-//b //2", " //m //9", " //a //1" }));
    // A negative precedence puts the line at the bottom.
    t->Insert(StrRef("//z"), -4, StrRef("//0"), MfMap);
    EXPECT_EQ(Rows(*t).back(), " //z //0");
    for (int i = 0; i < t->Count(); ++i)
        EXPECT_EQ(t->Get(i)->Slot(), t->Count() - 1 - i);
    EXPECT_EQ(Tr(*t, "//m"), "//9");

    t->Reverse();
    EXPECT_EQ(Rows(*t).front(), " //z //0");
    EXPECT_EQ(t->Get(0)->Slot(), 3);

    // Copy with reversed lines: forward copy above its reversed copy.
    auto two = Table({ { "//l", "//r", MfMap }, { "//x", "//y", MfUnmap } });
    MapTable both;
    both.Insert(two.get(), 1, 1);
    EXPECT_EQ(
        Rows(both), (std::vector<std::string> { "-//x //y", "-//y //x", " //l //r", " //r //l" }));

    MapTable copy;
    copy = *two;
    EXPECT_TRUE(copy == *two);
    // Assigning a table to itself must keep its lines. Removing from the copy then makes the two
    // differ, which shows that the lists are separate.
    copy = copy;
    EXPECT_EQ(Rows(copy), Rows(*two));
    copy.Remove(0);
    EXPECT_FALSE(copy == *two);

    // Equality compares patterns strictly, not kinds.
    auto s1 = Table({ { "//a/*", "//b/*", MfMap } });
    auto s2 = Table({ { "//a/%%1", "//b/%%1", MfUnmap } });
    auto s3 = Table({ { "//a/...", "//b/...", MfMap } });
    EXPECT_TRUE(*s1 == *s2);
    EXPECT_FALSE(*s1 == *s3);
}

TEST(MapTable, ConversionsAndInspection)
{
    auto t = Table({ { "//a/...", "//1/...", MfMap }, { "//b/...", "//2/...", MfUnmap },
        { "//c", "//3", MfAndmap }, { "//d/...", "//4/...", MfUnmap } });
    // StripMap, ConvertMap and Swap return new tables that the caller must delete. The count of
    // two unmap lines further down shows that t itself was not changed.
    std::unique_ptr<MapTable> s(t->StripMap(MfUnmap));
    EXPECT_EQ(Rows(*s), (std::vector<std::string> { "&//c //3", " //a/... //1/..." }));
    std::unique_ptr<MapTable> c(t->ConvertMap(MfUnmap, MfRemap));
    EXPECT_EQ(c->CountByFlag(MfRemap), 2);
    EXPECT_EQ(c->HasOverlays(), 1);
    EXPECT_EQ(*c->Get(0)->Lhs(), "//d/...");
    std::unique_ptr<MapTable> w(t->Swap(t.get()));
    EXPECT_EQ(Rows(*w).back(), " //1/... //a/...");
    EXPECT_EQ(t->CountByFlag(MfUnmap), 2);
    EXPECT_EQ(t->HasWild(), 1);
    EXPECT_EQ(t->IsSingle(), 0);
    EXPECT_EQ(t->HasAndmaps(), 1);
    EXPECT_EQ(Table({ { "//c", "//3", MfMap } })->IsSingle(), 1);
    EXPECT_EQ(Table({ { "//c/*", "//3/*", MfMap } })->IsSingle(), 0);

    MapTable empty;
    StrBuf out;
    EXPECT_EQ(empty.Translate(LHS, StrRef("//a"), out), nullptr);
    EXPECT_EQ(empty.GetHash(), 0);
    std::unique_ptr<MapStrings> none(empty.Strings(LHS));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(empty.Get(0), nullptr);
    EXPECT_EQ(empty.HasMaps(), 0);

    // The hash: bytes of left and right, then the kind, per line from the top.
    auto h = Table({ { "ab", "c", MfUnmap } });
    // The sum is kept unsigned so that overflow wraps in a defined way, and is turned into an int
    // just for the comparison.
    unsigned want = 0;
    for (char ch : std::string("abc"))
        want = want * 293 + static_cast<unsigned>(ch);
    want = want * 293 + 1;
    EXPECT_EQ(h->GetHash(), static_cast<int>(want));
    auto hi = Table({ { "\xe9", "", MfMap } });
    // The byte 0xe9 counts as -23 and not as 233, so bytes enter the hash as signed values even
    // where plain char is unsigned. The factor 293 is for the kind, which adds 0 for MfMap.
    EXPECT_EQ(hi->GetHash(), static_cast<int>(static_cast<unsigned>(-23) * 293u));

    EXPECT_EQ(MapTable::ValidDepotMap(StrRef("//depot/...")), 1);
    EXPECT_EQ(MapTable::ValidDepotMap(StrRef("//depot/*/...")), 0);
    EXPECT_EQ(MapTable::ValidDepotMap(StrRef("//depot...")), 0);
    EXPECT_EQ(MapTable::Match(StrRef("//a/*/c"), StrRef("//a/b/c")), 1);
    EXPECT_EQ(MapTable::Match(StrRef("//a/*/c"), StrRef("//x/b/c")), 0);

    MapItem* top = t->Get(0);
    StrBuf to;
    // This form asks one given line instead of searching the table. The pattern matches //d/x, but
    // the line is an unmap, so the answer is 0.
    EXPECT_EQ(t->Translate(top, LHS, StrRef("//d/x"), to), 0);
    MapItem* bottom = t->Get(3);
    EXPECT_EQ(t->Translate(bottom, LHS, StrRef("//a/x"), to), 1);
    EXPECT_EQ(to, "//1/x");
    EXPECT_EQ(t->Translate(bottom, RHS, StrRef("//1/y"), to), 1);
    EXPECT_EQ(to, "//a/y");
}

TEST(MapTable, ValidateLinesAndSides)
{
    MapTable t;
    Error e;
    t.Validate(StrRef("//a/*"), StrRef("//b/..."), &e);
    EXPECT_TRUE(e.CheckId(MsgDb::WildMismatch));
    Error ok;
    // Both sides must have the same wildcards, but their order may differ.
    t.Validate(StrRef("//a/*/..."), StrRef("//b/.../*"), &ok);
    EXPECT_FALSE(ok.Test());

    // The first and third left sides are malformed and both are reported, so checking goes on
    // after an error. ValidHalf looks at one side alone: //b/... against y passes here although
    // Validate would see a mismatch.
    auto bad = Table(
        { { "//a/*...", "x", MfMap }, { "//b/...", "y", MfMap }, { "//c/%%1%%1", "z", MfMap } });
    Error all;
    bad->ValidHalf(LHS, &all);
    EXPECT_EQ(all.GetErrorCount(), 2);
    Error right;
    bad->ValidHalf(RHS, &right);
    EXPECT_FALSE(right.Test());
}

TEST(MapTable, MatchAllAndTreeDump)
{
    auto t = Table({ { "//a/...", "//1/...", MfMap }, { "//a/b/...", "//2/b/...", MfUnmap },
        { "//a/b/c", "//3/b/c", MfAndmap }, { "//z/...", "//9/...", MfMap } });
    // MatchAll lists the matching lines from the highest down and does not stop at the unmap in
    // the middle. Asking for an entry past the end gives null.
    std::unique_ptr<MapItemArray> all(t->MatchAll(LHS, StrRef("//a/b/c")));
    ASSERT_EQ(all->Count(), 3);
    EXPECT_EQ(*all->Get(0)->Lhs(), "//a/b/c");
    EXPECT_EQ(*all->Get(2)->Lhs(), "//a/...");
    EXPECT_EQ(all->Get(3), nullptr);
    EXPECT_EQ(all->GetTranslation(3), nullptr);
    // The deciding line for this path is the unmap, and Check reports that as no line.
    EXPECT_EQ(t->Check(LHS, StrRef("//a/b/x")), nullptr);
    EXPECT_EQ(t->Check(LHS, StrRef("//a/x"))->Slot(), 0);

    MapCapture cap(1);
    t->DumpTree(LHS, "");
    ASSERT_GE(cap.lines.size(), 5u);
    EXPECT_EQ(cap.lines[0], "MapTree");
    int nodes = 0;
    for (const std::string& l : cap.lines)
        nodes += l.find("(maxslot") != std::string::npos;
    // Each tree node writes one "(maxslot" entry, so four lines must give four nodes, whatever the
    // shape of the tree.
    EXPECT_EQ(nodes, 4);

    MapItemArray tree;
    EXPECT_EQ(tree.PutTree(t->TreeRoot(LHS), LHS), 4);
    EXPECT_EQ(tree.Get(0)->Slot(), 3);
    EXPECT_EQ(tree.Get(3)->Slot(), 0);
}

TEST(MapTable, Dumps)
{
    auto t = Table({ { "//a/...", "//1/...", MfMap }, { "//b/...", "//2/...", MfUnmap } });
    t->SetEmptyReason(&MsgDb::TooWild);
    MapCapture cap(1);
    t->Dump("test");
    t->Dump("low", 1);
    EXPECT_EQ(cap.lines,
        (std::vector<std::string> {
            "map test: 2 items, joinError 0, emptyReason 73",
            "\t- //b/... -> //2/...",
            "\t  //a/... -> //1/...",
            "map low: 2 items, joinError 0, emptyReason 73",
            "\t  //a/... -> //1/...",
            "\t- //b/... -> //2/...",
        }));
    cap.lines.clear();
    // The second capture is opened while the first is still alive, and the trace line is expected
    // in the newer one.
    MapCapture trace(5);
    StrBuf out;
    t->Translate(LHS, StrRef("//a/f"), out);
    EXPECT_EQ(trace.lines, (std::vector<std::string> { "MapTrans: //a/f (0) -> //1/f" }));
}

TEST(MapTable, Strings)
{
    // The result holds the fixed text before each wildcard. //a/b/ is missing because //a/ covers
    // it, and the unmap line adds nothing. The number is 1 for //a/, whose dots reach into deeper
    // directories, and 0 for //c/e, since a star stops at a slash.
    auto t = Table({ { "//a/b/...", "x", MfMap }, { "//a/...", "x", MfMap },
        { "//c/d", "x", MfMap }, { "//c/e*", "x", MfMap }, { "//q/...", "x", MfUnmap } });
    std::unique_ptr<MapStrings> s(t->Strings(LHS));
    std::vector<std::string> got;
    for (int i = 0; i < s->Count(); ++i) {
        StrRef p;
        int sub = 0;
        s->Get(i, p, sub);
        // The text is copied by its length, so it need not end at a terminator.
        got.push_back(std::string(p.Text(), p.Length()) + ":" + std::to_string(sub));
    }
    EXPECT_EQ(got, (std::vector<std::string> { "//a/:1", "//c/d:0", "//c/e:0" }));
}

TEST(MapTable, StreamSortOrder)
{
    auto t = Table({ { "//s/a/...", "x/b", MfMap }, { "//s/...", "x/...", MfMap },
        { "//s/*", "x/a", MfMap }, { "//s/a/b", "x/*", MfMap } });
    // In this order dots come before a star and a star before literal text at the same position.
    // The caller owns the vector but not the items in it, which still belong to the table.
    std::unique_ptr<std::vector<MapItem*>> l(t->Sort(LHS, 1));
    std::vector<std::string> got;
    for (MapItem* m : *l)
        got.push_back(m->Lhs()->Text());
    EXPECT_EQ(got, (std::vector<std::string> { "//s/...", "//s/*", "//s/a/...", "//s/a/b" }));
    std::unique_ptr<std::vector<MapItem*>> r(t->Sort(RHS, 1));
    got.clear();
    for (MapItem* m : *r)
        got.push_back(m->Rhs()->Text());
    EXPECT_EQ(got, (std::vector<std::string> { "x/...", "x/*", "x/a", "x/b" }));
}

TEST(MapTable, CaseInsensitiveTable)
{
    auto t = Table(
        { { "//Depot/...", "//WS/...", MfMap }, { "//depot/X/...", "//ws/x/...", MfUnmap } }, 1);
    // The fixed part of the answer has the spelling of the target pattern, while the part matched
    // by the dots keeps the spelling of the path.
    EXPECT_EQ(Tr(*t, "//DEPOT/a/F"), "//WS/a/F");
    EXPECT_EQ(Tr(*t, "//depot/x/f"), "-");
    EXPECT_EQ(Tr(*t, "//ws/Q", RHS), "//Depot/Q");
    auto s = Table({ { "//Depot/...", "//WS/...", MfMap } }, 0);
    EXPECT_EQ(Tr(*s, "//DEPOT/a/F"), "-");
    // Setting the mode later reaches the lines already there.
    s->SetCaseSensitivity(1);
    EXPECT_EQ(Tr(*s, "//DEPOT/a/F"), "//WS/a/F");
    EXPECT_EQ(s->GetCaseMode(), 1);
    // A mode outside the known values is ignored and the old one stays.
    s->SetCaseSensitivity(7);
    EXPECT_EQ(s->GetCaseMode(), 1);
}

// Random views against a linear scan of the lines: the search trees must
// find the same deciding line and the same one-to-many images.
std::string RandomPattern(std::mt19937& rng, bool upper)
{
    // Unlike in the join tests, dots may stand in any segment, so the search must also handle text
    // after them. A second segment with dots becomes a and a third with a star becomes b, which
    // limits a pattern to three wildcards.
    static const char* const pieces[] = { "a", "b", "ab", "ba", "*", "a*", "*b", "...", "x.c" };
    std::string p = "//";
    int segs = 1 + static_cast<int>(rng() % 3);
    int dots = 0, stars = 0;
    for (int i = 0; i < segs; ++i) {
        std::string s = pieces[rng() % 9];
        if (s.find("...") != std::string::npos && ++dots > 1)
            s = "a";
        if (s.find('*') != std::string::npos && ++stars > 2)
            s = "b";
        // The draw is made just for case-insensitive tables, and about a third of the segments are
        // then written in capitals.
        if (upper && rng() % 3 == 0)
            for (char& c : s)
                c = static_cast<char>(toupper(c));
        p += s;
        if (i + 1 < segs)
            p += "/";
    }
    return p;
}

std::string RandomPath(std::mt19937& rng)
{
    static const char* const pieces[] = { "a", "b", "ab", "ba", "A", "aB", "x.c", "bb" };
    std::string p = "//";
    int segs = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < segs; ++i) {
        p += pieces[rng() % 8];
        if (i + 1 < segs)
            p += "/";
    }
    return p;
}

TEST(MapTable, TreeSearchAgreesWithLinearScan)
{
    std::mt19937 rng(1234);
    const MapFlag kinds[] = { MfMap, MfMap, MfMap, MfUnmap, MfAndmap, MfRemap };
    for (int trial = 0; trial < 300; ++trial) {
        const int caseMode = trial % 3 == 0 ? 1 : 0;
        MapTable t;
        t.SetCaseSensitivity(caseMode);
        int n = 1 + static_cast<int>(rng() % (trial % 10 == 0 ? 300 : 30));
        bool ands = false;
        for (int i = 0; i < n; ++i) {
            std::string l = RandomPattern(rng, caseMode == 1);
            std::string r = "//r" + std::to_string(i) + l.substr(1);
            MapFlag f = kinds[rng() % 6];
            ands |= f == MfAndmap;
            t.Insert(StrRef(l.c_str()), StrRef(r.c_str()), f);
        }
        for (int k = 0; k < 40; ++k) {
            std::string path = RandomPath(rng);
            StrRef p(path.c_str());
            // The scan runs from the top, so hits is ordered by precedence and hits[0] is the
            // highest matching line.
            std::vector<MapItem*> hits;
            for (int i = 0; i < t.Count(); ++i)
                if (MapTable::Match(t.Get(i)->Half(LHS), p))
                    hits.push_back(t.Get(i));
            MapItem* want = nullptr;
            if (!ands) {
                if (!hits.empty() && hits[0]->Flag() != MfUnmap)
                    want = hits[0];
            } else {
                // With & lines present, the highest plain or overlay hit decides. If an unmap
                // comes first, the answer falls back to the top hit, provided that is an & line,
                // and otherwise to none. If all hits are & lines, the top one is the answer.
                MapItem* cand = !hits.empty() && hits[0]->IsAnd() ? hits[0] : nullptr;
                want = cand;
                for (MapItem* m : hits) {
                    if (m->IsAnd())
                        continue;
                    want = m->Flag() == MfUnmap ? cand : m;
                    break;
                }
            }
            ASSERT_EQ(t.Check(LHS, p), want) << path << " trial " << trial;

            // One path may have several images: all & lines above the first unmap, plus the
            // highest other line there. Further plain lines are skipped without ending the loop,
            // as an & line below them still counts.
            std::vector<MapItem*> images;
            bool plain = false;
            for (MapItem* m : hits) {
                if (m->Flag() == MfUnmap)
                    break;
                if (!m->IsAnd()) {
                    if (plain)
                        continue;
                    plain = true;
                }
                images.push_back(m);
            }
            std::unique_ptr<MapItemArray> got(t.Explode(LHS, p));
            // The table and its tree are printed before the assertion, because a failed ASSERT
            // leaves the test at once.
            if (got->Count() != static_cast<int>(images.size())) {
                MapCapture cap(1);
                t.Dump("x");
                t.DumpTree(LHS, "");
                for (auto& l : cap.lines)
                    printf("%s\n", l.c_str());
            }
            ASSERT_EQ(got->Count(), static_cast<int>(images.size())) << path;
            for (size_t i = 0; i < images.size(); ++i)
                ASSERT_EQ(got->Get(static_cast<int>(i)), images[i]) << path;

            // MatchAll takes no account of kinds, so unmap lines and hidden lines count too.
            std::unique_ptr<MapItemArray> all(t.MatchAll(LHS, p));
            ASSERT_EQ(all->Count(), static_cast<int>(hits.size())) << path;
        }
    }
}

} // namespace
