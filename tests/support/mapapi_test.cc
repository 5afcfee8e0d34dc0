/*
 * Checks path mapping through MapApi: lines go in with a type, Translate carries a path across in
 * either direction, and the lines can be read back or joined with those of another mapping. Tr and
 * All wrap the two forms of Translate, one image or an array of them, and Lines turns the stored
 * lines into plain strings. Later lines take precedence over earlier ones. What is read back has
 * overlaps resolved, so it may hold more lines than were inserted.
 */
#include "support/mapapi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/maptable.h"
#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/strarray.h"

namespace {

struct Line {
    const char* left;
    const char* right;
    MapType type;
};

void Fill(MapApi& m, const std::vector<Line>& lines)
{
    for (const Line& l : lines)
        m.Insert(StrRef(l.left), StrRef(l.right), l.type);
}

// The translation, or "-" when unmapped.
std::string Tr(MapApi& m, const char* path, MapDir dir)
{
    StrBuf out;
    // A preset value shows whether a failed Translate wrote to its output; if it did, the text
    // returned matches no expected value.
    out = "untouched";
    if (!m.Translate(StrRef(path), out, dir))
        return out == "untouched" ? "-" : "changed on failure";
    return out.Text();
}

std::vector<std::string> All(MapApi& m, const char* path, MapDir dir)
{
    StrArray a;
    *a.Put() = "stale";
    // The stale entry must be gone afterwards. The return value says only whether there is an
    // image: two images still give 1.
    int r = m.Translate(StrRef(path), a, dir);
    std::vector<std::string> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(a.Get(i)->Text());
    EXPECT_EQ(r, v.empty() ? 0 : 1);
    return v;
}

std::vector<std::string> Lines(MapApi& m)
{
    std::vector<std::string> v;
    // Indexed by the numeric MapType, so the characters must keep the order of the enum.
    const char* types = "i-+&";
    for (int i = 0; i < m.Count(); ++i)
        v.push_back(std::string(1, types[m.GetType(i)]) + m.GetLeft(i)->Text() + " " +
            m.GetRight(i)->Text());
    return v;
}

TEST(MapApi, Translations)
{
    struct Case {
        std::vector<Line> view;
        const char* path;
        MapDir dir;
        const char* want;
    };
    const std::vector<Line> excl = { { "//depot/...", "//ws/...", MapInclude },
        { "//depot/b/...", "//ws/b/...", MapExclude } };
    // The second line adds an image for //a. Translate with a single result gives //b/f, from the
    // include, although the array form lists //c/f first.
    const std::vector<Line> andv = { { "//a/...", "//b/...", MapInclude },
        { "//a/...", "//c/...", MapOneToMany } };
    // In the last row %%1 takes a and the star takes b, and the right side puts them in the other
    // order, giving //w/b/a.c.
    const Case cases[] = {
        { excl, "//depot/b/c", MapLeftRight, "-" },
        { excl, "//depot/a/c", MapLeftRight, "//ws/a/c" },
        { excl, "//ws/b/c", MapRightLeft, "-" },
        { excl, "//ws/a/c", MapRightLeft, "//depot/a/c" },
        { andv, "//a/f", MapLeftRight, "//b/f" },
        { andv, "//c/f", MapRightLeft, "//a/f" },
        { andv, "//b/f", MapRightLeft, "//a/f" },
        { { { "//d/*.c", "//w/*.h", MapInclude } }, "//d/x.c", MapLeftRight, "//w/x.h" },
        { { { "//d/*.c", "//w/*.h", MapInclude } }, "//d/x.h", MapLeftRight, "-" },
        { { { "//d/%%1/*.c", "//w/*/%%1.c", MapInclude } }, "//d/a/b.c", MapLeftRight,
            "//w/b/a.c" },
    };
    for (const Case& c : cases) {
        MapApi m;
        Fill(m, c.view);
        EXPECT_EQ(Tr(m, c.path, c.dir), c.want) << c.path;
    }
}

TEST(MapApi, OneToManyGivesEveryImageInPrecedenceOrder)
{
    MapApi m;
    Fill(m, { { "//a/...", "//b/...", MapInclude }, { "//a/...", "//c/...", MapOneToMany } });
    EXPECT_EQ(All(m, "//a/f", MapLeftRight), (std::vector<std::string> { "//c/f", "//b/f" }));
    EXPECT_EQ(All(m, "//x/f", MapLeftRight), std::vector<std::string> {});
}

TEST(MapApi, ReadsBackTheDisambiguatedLines)
{
    MapApi m;
    Fill(m, { { "//d/...", "//w/...", MapInclude }, { "//d/x/...", "//w/x/...", MapExclude } });
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(Lines(m), (std::vector<std::string> { "i//d/... //w/...", "-//d/x/... //w/x/..." }));
    // Indexes past either end give null, but the type falls back to MapInclude, so the type alone
    // cannot tell a real line from a missing one.
    EXPECT_EQ(m.GetLeft(2), nullptr);
    EXPECT_EQ(m.GetRight(-1), nullptr);
    EXPECT_EQ(m.GetType(5), MapInclude);

    // A higher include takes its part away from the line below it.
    MapApi o;
    Fill(o, { { "//d/...", "//w/...", MapInclude }, { "//d/a/...", "//x/a/...", MapInclude } });
    // Under the first line //d/a/... would go to //w/a/..., so just that pair is excluded between
    // the two includes, and two inserted lines read back as three.
    EXPECT_EQ(Lines(o),
        (std::vector<std::string> {
            "i//d/... //w/...", "-//d/a/... //w/a/...", "i//d/a/... //x/a/..." }));
    EXPECT_EQ(Tr(o, "//d/a/f", MapLeftRight), "//x/a/f");
    EXPECT_EQ(Tr(o, "//w/a/f", MapRightLeft), "-");

    // Reading again after more inserts disambiguates again.
    o.Insert(StrRef("//d/a/b/..."), MapExclude);
    EXPECT_EQ(Tr(o, "//d/a/b/f", MapLeftRight), "-");
    o.Clear();
    EXPECT_EQ(o.Count(), 0);
}

TEST(MapApi, TypesReadBack)
{
    MapApi m;
    m.Insert(StrRef("//o/..."), StrRef("//p/..."), MapOverlay);
    // With one path the line maps it to itself, as an include when no type is given.
    m.Insert(StrRef("//self/..."));
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.GetType(0), MapOverlay);
    EXPECT_EQ(*m.GetLeft(1), "//self/...");
    EXPECT_EQ(*m.GetRight(1), "//self/...");
    EXPECT_EQ(m.GetType(1), MapInclude);
    EXPECT_EQ(Tr(m, "//self/q", MapRightLeft), "//self/q");

    // An unknown type inserts a plain line.
    MapApi u;
    u.Insert(StrRef("//u/..."), StrRef("//v/..."), static_cast<MapType>(9));
    EXPECT_EQ(u.GetType(0), MapInclude);
}

TEST(MapApi, JoinComposesTwoViews)
{
    MapApi a, b;
    a.Insert(StrRef("//depot/..."), StrRef("//ws/..."));
    b.Insert(StrRef("//ws/x/..."), StrRef("/home/x/..."));
    // The right side of a meets the left side of b in //ws/x/..., which a carries back to
    // //depot/x/.... The caller owns the new mapping.
    std::unique_ptr<MapApi> j(MapApi::Join(&a, MapLeftRight, &b, MapLeftRight));
    EXPECT_EQ(Lines(*j), (std::vector<std::string> { "i//depot/x/... /home/x/..." }));

    // Read the other way round: b right to left joined with a right to left.
    std::unique_ptr<MapApi> r(MapApi::Join(&b, MapRightLeft, &a, MapRightLeft));
    EXPECT_EQ(Lines(*r), (std::vector<std::string> { "i/home/x/... //depot/x/..." }));

    // Nothing in common: an empty mapping.
    MapApi c;
    c.Insert(StrRef("//other/..."), StrRef("//o/..."));
    std::unique_ptr<MapApi> e(MapApi::Join(&a, MapLeftRight, &c, MapLeftRight));
    EXPECT_EQ(e->Count(), 0);
}

TEST(MapApi, JoinOfHavemapReadsBackAsInclude)
{
    MapApi j(new MapTable);
    // Goes straight into the table, since the line needs a table flag instead of a MapType.
    j.Table()->Insert(StrRef("//h/..."), StrRef("//i/..."), MfHavemap);
    EXPECT_EQ(j.GetType(0), MapInclude);
}

TEST(MapApi, CaseSensitivity)
{
    const Line view[] = { { "//Depot/...", "//ws/...", MapInclude } };
    MapApi sens, insens;
    for (const Line& l : view) {
        sens.Insert(StrRef(l.left), StrRef(l.right), l.type);
        insens.Insert(StrRef(l.left), StrRef(l.right), l.type);
    }
    sens.SetCaseSensitivity(Sensitive);
    insens.SetCaseSensitivity(Insensitive);
    EXPECT_EQ(Tr(sens, "//depot/f", MapLeftRight), "-");
    EXPECT_EQ(Tr(sens, "//Depot/f", MapLeftRight), "//ws/f");
    // The wildcard part keeps the case of the path given, and the fixed part takes that of the
    // view: F stays F under //ws.
    EXPECT_EQ(Tr(insens, "//DEPOT/F", MapLeftRight), "//ws/F");
    EXPECT_EQ(Tr(insens, "//WS/A", MapRightLeft), "//Depot/A");
}

TEST(MapApi, ValidateOnePattern)
{
    struct Case {
        const char* pattern;
        // Null means the pattern is valid, as the empty one is.
        const ErrorId* want;
    };
    const Case cases[] = {
        { "//d/...", nullptr },
        { "", nullptr },
        { "//d/*...", &MsgDb::Juxtaposed },
        { "//d/%%1/%%1", &MsgDb::Duplicate },
        { "//.../.../.../...", &MsgDb::ExtraDots },
    };
    for (const Case& c : cases) {
        Error e;
        MapApi::Validate(StrRef(c.pattern), &e);
        if (!c.want) {
            EXPECT_FALSE(e.Test()) << c.pattern;
        } else {
            EXPECT_TRUE(e.CheckId(*c.want)) << c.pattern;
        }
    }
}

} // namespace
