/*
 * Checks how maps are joined, from two single patterns up through two tables to stacks of whole
 * views. The pattern tests pass a recorder to the join and compare the texts and wildcard spans it
 * collects; the table tests compare the joined lines, their kinds, their order and the reason
 * given for an empty result. Two random tests with fixed seeds then check that a join answers like
 * two translations in a row, and that both ways of joining tables give the same lines. Tunables
 * are global state, so each one set here is unset before the next join.
 */
#include "map/mapjoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "map/maptable.h"
#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/mapapi.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "tests/map/maptests.h"

namespace {

using namespace maptests;

// Each joined text with the spans of the first pattern's wildcards, then
// the second's: "a/... [a/...] [...]".
class Recorder : public Joiner {
public:
    Recorder(const MapHalf& a, const MapHalf& b) : first(a), second(b) { }
    // The join calls this for each overlap it finds. By then data holds the joined text, and
    // params and params2 hold the start and end offsets within it that the wildcards of the first
    // and the second pattern cover.
    void Insert() override
    {
        std::string s = data.Text();
        for (const auto& [h, p] : { std::pair(&first, &params), std::pair(&second, &params2) })
            for (int i = 0; i < h->TokenCount(); ++i)
                if (h->Token(i).IsWild()) {
                    const MapParam& m = (*p)[h->Token(i).paramNumber];
                    s += " [" + std::string(data.Text() + m.start, m.end - m.start) + "]";
                }
        joins.push_back(s);
    }
    const MapHalf& first;
    const MapHalf& second;
    std::vector<std::string> joins;
};

// Both halves get their case mode before their text. The recorder refers to them, so they must
// live until the join is done; the strings are copied out on return.
std::vector<std::string> PatternJoin(const char* a, const char* b, int caseMode = 0)
{
    MapHalf x, y;
    x.SetCaseMode(caseMode);
    y.SetCaseMode(caseMode);
    x = StrRef(a);
    y = StrRef(b);
    Recorder r(x, y);
    x.Join(&y, r);
    return r.joins;
}

TEST(MapJoin, PatternJoins)
{
    struct Case {
        const char* a;
        const char* b;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { "//ws/...", "//ws/a/...", { "a/... [a/...] [...]" } },
        { "//ws/a/...", "//ws/...", { "a/... [...] [a/...]" } },
        { "//ws/a/...", "//ws/b/...", {} },
        { "//ws/a", "//ws/a", { "" } },
        { "//ws/a", "//ws/b", {} },
        { "//ws/*", "//ws/...", { "%%1 [%%1] [%%1]" } },
        { "//ws/...", "//ws/...", { "... [...] [...]" } },
        { "//ws/*", "//ws/a/b", {} },
        { "//ws/.../x", "//ws/a/*", { "ax [a] [x]" } },
        { "//ws/.../x", "//ws/.../x", { "... [...] [...]" } },
        { "//ws/a/*/c", "//ws/.../c", { "a/%%1 [%%1] [a/%%1]" } },
        { "//ws/*.c", "//ws/a*", { "a%%1.c [a%%1] [%%1.c]" } },
        { "//ws/a*", "//ws/*.c", { "a%%1.c [%%1.c] [a%%1]" } },
        { "//ws/Ab/...", "//WS/aB/x", {} },
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = PatternJoin(c.a, c.b);
        std::sort(got.begin(), got.end());
        // Both lists are sorted, so the check is on which joins exist and not on the order in
        // which they are reported.
        std::vector<std::string> want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.a << " with " << c.b;
    }
    EXPECT_EQ(PatternJoin("//ws/Ab/...", "//WS/aB/x", 1), (std::vector<std::string> { "x [x]" }));
}

TEST(MapJoin, DebugTrace)
{
    MapCapture cap(4);
    PatternJoin("//ws/...", "//ws/a/...");
    const std::vector<std::string>& lines = cap.lines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "--- '//ws/...','//ws/a/...' ----");
    EXPECT_EQ(lines[1], "(//ws/-.) (//ws/-a/.) 0-> LHS-WILD");
    EXPECT_EQ(lines[2].substr(0, 4), "\t\t\t\t");
    EXPECT_NE(lines[2].find(" \"\""), std::string::npos);
}

TEST(MapJoin, KindsOfJoinedLines)
{
    // The order of these kinds is the row and column order of the grid, so the two must change
    // together. An unmap on either side wins. The one result that depends on which table comes
    // first is @ with &: the second line's kind wins there, so grid[4][5] is & and grid[5][4] is
    // @.
    const MapFlag kinds[] = { MfMap, MfUnmap, MfRemap, MfHavemap, MfChangemap, MfAndmap };
    // Rows by the first line's kind; characters of the joined kind.
    const char* const grid[] = { " -+$@&", "------", "+-+$@&", "$-$$$&", "@-@$@&", "&-&&@&" };
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(MapFlagChar(MapJoinFlag(kinds[a], kinds[b])), grid[a][b]) << a << b;
            auto t1 = Table({ { "//d/...", "//ws/...", kinds[a] } });
            auto t2 = Table({ { "//ws/...", "/home/...", kinds[b] } });
            std::unique_ptr<MapTable> r(t1->Join2(RHS, t2.get(), LHS));
            ASSERT_EQ(r->Count(), 1);
            EXPECT_EQ(MapFlagChar(r->Get(0)->Flag()), grid[a][b]);
        }
    }
}

TEST(MapJoin, TableJoins)
{
    // RHS and LHS name the sides that meet. //ws/... and //ws/a/... overlap on //ws/a/..., which
    // becomes //depot/a/... when carried back through the first table and /home/a/... when carried
    // on through the second.
    auto views = Table({ { "//depot/...", "//ws/...", MfMap } });
    auto local = Table({ { "//ws/a/...", "/home/a/...", MfMap } });
    std::unique_ptr<MapTable> j(views->Join2(RHS, local.get(), LHS));
    EXPECT_EQ(Rows(*j), (std::vector<std::string> { " //depot/a/... /home/a/..." }));

    // Join keeps the first table's sides, restricted to the overlap.
    std::unique_ptr<MapTable> r(views->Join(RHS, local.get(), LHS));
    EXPECT_EQ(Rows(*r), (std::vector<std::string> { " //depot/a/... //ws/a/..." }));

    // Nothing in common: empty, with the given reason.
    auto other = Table({ { "//other/...", "//o/...", MfMap } });
    // The last argument is the reason the result keeps if it ends up without lines. Having no
    // overlap is a normal outcome, so JoinError stays 0.
    std::unique_ptr<MapTable> none(views->Join2(RHS, other.get(), LHS, &MsgDb::TooWild2));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->EmptyReason(), &MsgDb::TooWild2);
    EXPECT_EQ(none->JoinError(), 0);

    // Results follow the first table's precedence, then the second's.
    auto two =
        Table({ { "//depot/...", "//ws/...", MfMap }, { "//depot/x/...", "//ws/x/...", MfUnmap } });
    // Two lines by two lines could give four rows, but three are wanted: the plain depot line
    // joined with the /y line would repeat the patterns of the top row. That top row comes from
    // the first table's unmap line, so //depot/x/y/z has no image although the second table maps
    // //ws/x/y/....
    auto many = Table({ { "//ws/...", "/h/...", MfMap }, { "//ws/x/y/...", "/y/...", MfMap } });
    std::unique_ptr<MapTable> p(two->Join2(RHS, many.get(), LHS));
    EXPECT_EQ(Rows(*p),
        (std::vector<std::string> {
            "-//depot/x/y/... /y/...", "-//depot/x/... /h/x/...", " //depot/... /h/..." }));
    EXPECT_EQ(Tr(*p, "//depot/x/y/z"), "-");
    EXPECT_EQ(Tr(*p, "//depot/q"), "/h/q");

    // The paired path (second table's tree built) gives the same table.
    many->JoinOptimizer(LHS);
    std::unique_ptr<MapTable> q(two->Join2(RHS, many.get(), LHS));
    EXPECT_EQ(Rows(*q), Rows(*p));
}

TEST(MapJoin, JoinLimits)
{
    auto a = Table({ { "//d/...", "//w/...", MfMap } });
    auto b = Table({ { "//w/...", "/h/...", MfMap } });
    // With the limit at 1, even one line joined with one line is too much: the patterns do
    // overlap, yet the result is empty with TooWild as the reason. Left set, the tunable would
    // also spoil the joins that follow.
    Z9Tunable::Set("map.joinmax2=1");
    std::unique_ptr<MapTable> r(a->Join2(RHS, b.get(), LHS));
    Z9Tunable::Unset("map.joinmax2");
    EXPECT_EQ(r->Count(), 0);
    EXPECT_EQ(r->EmptyReason(), &MsgDb::TooWild);

    // Too many joined wildcards: the nested join stops with an error.
    Z9Tunable::Set("map.maxwild=1");
    // The joined line needs two wildcards against a limit of one. JoinError is 1 here, which tells
    // a join that was stopped from two tables that merely have nothing in common.
    auto s = Table({ { "//x/*/*", "//w/*/*", MfMap } });
    auto t = Table({ { "//w/*/*", "//y/*/*", MfMap } });
    std::unique_ptr<MapTable> w(s->Join2(RHS, t.get(), LHS));
    Z9Tunable::Unset("map.maxwild");
    EXPECT_EQ(w->JoinError(), 1);
    EXPECT_EQ(w->EmptyReason(), &MsgDb::TooWild);

    // Patterns beyond the retry records are refused, not overrun.
    std::string big = "//w/";
    for (int i = 0; i < 17; ++i)
        big += "%%1a*";
    auto x = Table({ { big.c_str(), big.c_str(), MfMap } });
    auto y = Table({ { big.c_str(), big.c_str(), MfMap } });
    std::unique_ptr<MapTable> z(x->Join2(RHS, y.get(), LHS));
    EXPECT_EQ(z->JoinError(), 1);
    EXPECT_EQ(z->Count(), 0);
}

TEST(MapJoin, TenJoinedWildcardsAreRefusedNotMisnumbered)
{
    // Ten joined wildcards would need "%%10", which reads back as "%%1"
    // followed by "0".
    std::string p = "//w";
    for (int i = 0; i < 10; ++i)
        p += "/*";
    auto a = Table({ { p.c_str(), p.c_str(), MfMap } });
    auto b = Table({ { p.c_str(), p.c_str(), MfMap } });
    std::unique_ptr<MapTable> r(a->Join2(RHS, b.get(), LHS));
    // The error does not by itself promise an empty table, so whatever lines the result still
    // holds are searched too.
    EXPECT_EQ(r->JoinError(), 1);
    for (int i = 0; i < r->Count(); ++i)
        EXPECT_EQ(std::string(r->Get(i)->Lhs()->Text()).find("%%10"), std::string::npos);

    // Nine is the highest number that fits in one digit, so this join must still work. A different
    // digit at each level shows that every wildcard keeps its own slot, as a swap would change the
    // path.
    std::string n = "//w";
    for (int i = 0; i < 9; ++i)
        n += "/*";
    auto c = Table({ { n.c_str(), n.c_str(), MfMap } });
    auto d = Table({ { n.c_str(), n.c_str(), MfMap } });
    std::unique_ptr<MapTable> s(c->Join2(RHS, d.get(), LHS));
    EXPECT_EQ(s->JoinError(), 0);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(Tr(*s, "//w/1/2/3/4/5/6/7/8/9"), "//w/1/2/3/4/5/6/7/8/9");
}

TEST(MapJoin, JoinCheck)
{
    auto ws = Table({ { "//ws/...", "//x/...", MfMap } });
    EXPECT_EQ(ws->JoinCheck(LHS, StrRef("//ws/x/...")), 1);
    EXPECT_EQ(ws->JoinCheck(LHS, StrRef("//ws/x/a.c")), 1);
    EXPECT_EQ(ws->JoinCheck(RHS, StrRef("//ws/x/...")), 0);
    auto other = Table({ { "//other/...", "//x/...", MfMap } });
    EXPECT_EQ(other->JoinCheck(LHS, StrRef("//ws/x/...")), 0);
    // The pattern overlaps here as well, but an unmap line maps nothing and so does not count.
    auto excl = Table({ { "//ws/...", "//x/...", MfUnmap } });
    EXPECT_EQ(excl->JoinCheck(LHS, StrRef("//ws/x/...")), 0);

    auto c = Table({ { "//x/a/...", "//q/...", MfMap } });
    EXPECT_EQ(ws->JoinCheck(RHS, c.get(), LHS), 1);
    EXPECT_EQ(ws->JoinCheck(LHS, c.get(), LHS), 0);
}

TEST(MapJoin, Disambiguate)
{
    // Before the call the two directions disagree: //d/a/f goes to //x/a/f by the higher line,
    // while //w/a/f would come back as //d/a/f through the lower one. The added exclusion sits
    // below the line that caused it and above the line it cuts, so //w/a/f gets no answer and
    // //w/b/f still does.
    auto t = Table({ { "//d/...", "//w/...", MfMap }, { "//d/a/...", "//x/a/...", MfMap } });
    t->Disambiguate();
    EXPECT_EQ(Rows(*t),
        (std::vector<std::string> {
            " //d/a/... //x/a/...", "-//d/a/... //w/a/...", " //d/... //w/..." }));
    EXPECT_EQ(Tr(*t, "//d/a/f"), "//x/a/f");
    EXPECT_EQ(Tr(*t, "//w/a/f", RHS), "-");
    EXPECT_EQ(Tr(*t, "//w/b/f", RHS), "//d/b/f");

    // Right sides too: a higher line taking part of a lower line's right
    // side excludes that part.
    auto r = Table({ { "//d/...", "//w/...", MfMap }, { "//e/...", "//w/e/...", MfMap } });
    r->Disambiguate();
    EXPECT_EQ(Rows(*r),
        (std::vector<std::string> {
            " //e/... //w/e/...", "-//d/e/... //w/e/...", " //d/... //w/..." }));
    EXPECT_EQ(Tr(*r, "//w/e/f", RHS), "//e/f");

    // Unmap lines go; their effect stays.
    auto u = Table({ { "//d/...", "//w/...", MfMap }, { "//d/x/...", "//w/x/...", MfUnmap },
        { "//d/x/y/...", "//w/x/y/...", MfMap } });
    u->Disambiguate();
    EXPECT_EQ(Rows(*u),
        (std::vector<std::string> {
            " //d/x/y/... //w/x/y/...", "-//d/x/... //w/x/...", " //d/... //w/..." }));
    EXPECT_EQ(Tr(*u, "//d/x/y/f"), "//w/x/y/f");
    EXPECT_EQ(Tr(*u, "//d/x/f"), "-");

    // Overlay lines above take nothing away; "&" lines only their right side.
    auto o = Table({ { "//d/...", "//w/...", MfMap }, { "//o/...", "//w/...", MfRemap },
        { "//d/...", "//c/...", MfAndmap } });
    // No exclusion is added although the patterns clash. The overlay line shares //w/... with the
    // plain line, and the & line shares //d/... with it, but the & line's right side //c/... meets
    // no other line.
    o->Disambiguate();
    EXPECT_EQ(Rows(*o),
        (std::vector<std::string> { "&//d/... //c/...", "+//o/... //w/...", " //d/... //w/..." }));
}

// Three views stacked: depot to stream, stream to workspace, workspace to
// local disk.
TEST(MapJoin, ThreeLevelViews)
{
    MapApi stream, client, local;
    stream.Insert(StrRef("//depot/main/..."), StrRef("//stream/..."));
    stream.Insert(StrRef("//depot/main/tmp/..."), StrRef("//stream/tmp/..."), MapExclude);
    stream.Insert(StrRef("//depot/rel/lib/..."), StrRef("//stream/lib/..."));
    client.Insert(StrRef("//stream/src/..."), StrRef("//ws/src/..."));
    client.Insert(StrRef("//stream/doc/*.txt"), StrRef("//ws/docs/*.txt"));
    client.Insert(StrRef("//stream/lib/..."), StrRef("//ws/lib/..."));
    client.Insert(StrRef("//stream/tmp/..."), StrRef("//ws/tmp/..."));
    local.Insert(StrRef("//ws/..."), StrRef("/home/u/ws/..."));
    local.Insert(StrRef("//ws/lib/%%1.so"), StrRef("/usr/lib/%%1.so"), MapOverlay);

    std::unique_ptr<MapApi> sc(MapApi::Join(&stream, MapLeftRight, &client, MapLeftRight));
    std::unique_ptr<MapApi> all(MapApi::Join(sc.get(), MapLeftRight, &local, MapLeftRight));
    struct Case {
        const char* depot;
        const char* want;
    };
    // Several paths have no image for different reasons: a star does not cross a slash
    // (doc/sub/x.txt), doc takes .txt files alone, tmp is excluded, and //stream/lib/... belongs
    // to the later rel line, so main/lib loses it. The overlay takes m.so, while m.a falls through
    // to the broad //ws/... line.
    const Case cases[] = {
        { "//depot/main/src/a.c", "/home/u/ws/src/a.c" },
        { "//depot/main/doc/x.txt", "/home/u/ws/docs/x.txt" },
        { "//depot/main/doc/sub/x.txt", "-" },
        { "//depot/main/doc/x.pdf", "-" },
        { "//depot/main/tmp/a", "-" },
        { "//depot/main/lib/a.so", "-" },
        { "//depot/rel/lib/m.so", "/usr/lib/m.so" },
        { "//depot/rel/lib/m.a", "/home/u/ws/lib/m.a" },
        { "//depot/other/src/a.c", "-" },
    };
    for (const Case& c : cases) {
        StrBuf out;
        int ok = all->Translate(StrRef(c.depot), out, MapLeftRight);
        EXPECT_EQ(ok ? std::string(out.Text()) : "-", c.want) << c.depot;
        if (ok) {
            // A path that maps must also lead back to itself, so the joined view is checked in
            // both directions.
            StrBuf back;
            ASSERT_TRUE(all->Translate(out, back, MapRightLeft)) << out.Text();
            EXPECT_EQ(back, c.depot);
        }
    }

    // The same stack joined the other way round answers the same.
    std::unique_ptr<MapApi> cl(MapApi::Join(&client, MapLeftRight, &local, MapLeftRight));
    std::unique_ptr<MapApi> all2(MapApi::Join(&stream, MapLeftRight, cl.get(), MapLeftRight));
    for (const Case& c : cases) {
        StrBuf out;
        int ok = all2->Translate(StrRef(c.depot), out, MapLeftRight);
        EXPECT_EQ(ok ? std::string(out.Text()) : "-", c.want) << c.depot;
    }
}

TEST(MapJoin, CaseInsensitiveJoin)
{
    MapApi a, b;
    a.SetCaseSensitivity(Insensitive);
    a.Insert(StrRef("//Depot/..."), StrRef("//WS/..."));
    b.Insert(StrRef("//ws/Src/..."), StrRef("/home/src/..."));
    std::unique_ptr<MapApi> j(MapApi::Join(&a, MapLeftRight, &b, MapLeftRight));
    ASSERT_EQ(j->Count(), 1);
    StrBuf out;
    ASSERT_TRUE(j->Translate(StrRef("//depot/SRC/f.c"), out, MapLeftRight));
    EXPECT_EQ(out, "/home/src/f.c");

    // The lines are the same and b is reused, but the first map is now case-sensitive, so //WS/
    // and //ws/ no longer meet. In both parts of this test the first map's setting decides.
    MapApi s;
    s.SetCaseSensitivity(Sensitive);
    s.Insert(StrRef("//Depot/..."), StrRef("//WS/..."));
    std::unique_ptr<MapApi> none(MapApi::Join(&s, MapLeftRight, &b, MapLeftRight));
    EXPECT_EQ(none->Count(), 0);
}

std::string Segment(std::mt19937& rng)
{
    static const char* const pieces[] = { "a", "b", "ab", "*", "a*", "...", "x.c" };
    return pieces[rng() % 7];
}

// Builds one to three segments under root. Dots are kept in the last segment alone and become b
// elsewhere, and a third segment with a star becomes a, so a pattern has at most three wildcards.
std::string Pattern(std::mt19937& rng, const char* root)
{
    std::string p = root;
    int segs = 1 + static_cast<int>(rng() % 3);
    bool dots = false;
    int stars = 0;
    for (int i = 0; i < segs; ++i) {
        std::string s = Segment(rng);
        if (s == "..." && (dots || i + 1 < segs))
            s = "b";
        if (s.find('*') != std::string::npos && ++stars > 2)
            s = "a";
        dots |= s == "...";
        p += "/" + s;
    }
    return p;
}

// The right side of a random line: the same wildcards in the same order
// under another root, so every line is valid.
std::string Image(const std::string& left, const char* from, const char* to)
{
    return to + left.substr(strlen(from));
}

// Paths may have four segments, one more than the patterns, so dots must be able to span a slash
// to match them.
std::string Path(std::mt19937& rng, const char* root)
{
    static const char* const pieces[] = { "a", "b", "ab", "aab", "x.c", "bb" };
    std::string p = root;
    int segs = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < segs; ++i)
        p += std::string("/") + pieces[rng() % 6];
    return p;
}

TEST(MapJoin, JoinComposesTranslations)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 150; ++trial) {
        MapApi a, b;
        int na = 1 + static_cast<int>(rng() % 6), nb = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < na; ++i) {
            std::string l = Pattern(rng, "//d");
            a.Insert(StrRef(l.c_str()), StrRef(Image(l, "//d", "//m").c_str()),
                rng() % 4 ? MapInclude : MapExclude);
        }
        for (int i = 0; i < nb; ++i) {
            std::string l = Pattern(rng, "//m");
            b.Insert(StrRef(l.c_str()), StrRef(Image(l, "//m", "//w").c_str()),
                rng() % 4 ? MapInclude : MapExclude);
        }
        std::unique_ptr<MapApi> j(MapApi::Join(&a, MapLeftRight, &b, MapLeftRight));
        for (int k = 0; k < 30; ++k) {
            std::string p = Path(rng, "//d");
            StrBuf mid, want, got;
            // mid is filled by the first translation, so the second must not run unless the first
            // succeeded; && sees to that.
            bool composed = a.Translate(StrRef(p.c_str()), mid, MapLeftRight) &&
                b.Translate(mid, want, MapLeftRight);
            bool joined = j->Translate(StrRef(p.c_str()), got, MapLeftRight);
            ASSERT_EQ(joined, composed) << p << " trial " << trial;
            if (composed) {
                ASSERT_EQ(got, want) << p;
            }
        }
    }
}

TEST(MapJoin, PairedAndNestedJoinsAgree)
{
    std::mt19937 rng(5);
    const MapFlag kinds[] = { MfMap, MfMap, MfUnmap, MfRemap, MfAndmap };
    for (int trial = 0; trial < 100; ++trial) {
        MapTable a, b, b2;
        int na = 1 + static_cast<int>(rng() % 20), nb = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < na; ++i) {
            std::string l = Pattern(rng, "//d");
            a.Insert(StrRef(l.c_str()), StrRef(Image(l, "//d", "//m").c_str()), kinds[rng() % 5]);
        }
        for (int i = 0; i < nb; ++i) {
            std::string l = Pattern(rng, "//m");
            // The kind is drawn once and used for both tables. A second draw would make b and b2
            // differ and the comparison below meaningless.
            MapFlag f = kinds[rng() % 5];
            b.Insert(StrRef(l.c_str()), StrRef(Image(l, "//m", "//w").c_str()), f);
            b2.Insert(StrRef(l.c_str()), StrRef(Image(l, "//m", "//w").c_str()), f);
        }
        // JoinOptimizer is not called on b, so this join takes the nested path, while b2 holds the
        // same lines and takes the paired one. The rows are compared unsorted, so precedence must
        // agree too.
        std::unique_ptr<MapTable> nested(a.Join2(RHS, &b, LHS));
        b2.JoinOptimizer(LHS);
        std::unique_ptr<MapTable> paired(a.Join2(RHS, &b2, LHS));
        ASSERT_EQ(Rows(*paired), Rows(*nested)) << "trial " << trial;
    }
}

} // namespace
