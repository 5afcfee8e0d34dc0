/*
 * Tests the search for equal runs on sequences of plain numbers, without files or real hashes.
 * IntSeq stands for the two inputs, and DiffAnalyze does its work in the constructor, so the tests
 * read its list and bound straight afterwards. Small inputs are compared with exact lists or with
 * an independent longest common subsequence; for large or colliding ones, where the exact list is
 * not fixed, CheckValid tests the rules that a list must keep.
 */
#include "diff/diffanalyze.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/z9tunable.h"
#include "tests/sys/tempdir.h"

namespace {

// Units held as numbers: the "hash" is the number modulo a width, so two
// different units can share a hash and only Equal tells them apart.
class IntSeq : public VSequence {
public:
    // With the default width, numbers from 0 up to the width are their own hash, so the two
    // comparisons agree; collisions need a smaller width.
    IntSeq(std::vector<int> v, int width = 1 << 30) : units(std::move(v)), mod(width) { }
    LineNo Lines() override { return static_cast<LineNo>(units.size()); }
    // The other sequence must be an IntSeq too, as the cast is not checked; nor are the indexes,
    // which count from 0.
    int Equal(LineNo a, VSequence* b, LineNo l) override
    {
        return units[a] == static_cast<IntSeq*>(b)->units[l];
    }
    int ProbablyEqual(LineNo a, VSequence* b, LineNo l) override
    {
        // This object's width is applied to both sides, so two sequences that are compared should
        // be built with the same one.
        return units[a] % mod == static_cast<IntSeq*>(b)->units[l] % mod;
    }
    std::vector<int> units;
    int mod;
};

// One run by value: units x up to but not including u of the first sequence equal units y up to v
// of the second.
struct S {
    LineNo x, u, y, v;
    bool operator==(const S&) const = default;
};

std::vector<S> Snakes(DiffAnalyze& d)
{
    std::vector<S> out;
    for (Snake* s = d.GetSnake(); s; s = s->next)
        out.push_back({ s->x, s->u, s->y, s->v });
    return out;
}

// The list is ordered, bracketed, its runs really equal, and the gaps
// between runs give back B from A.
void CheckValid(IntSeq& a, IntSeq& b, DiffAnalyze& d, const std::string& what)
{
    Snake* s = d.GetSnake();
    // An ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(s) << what;
    EXPECT_EQ(0, s->x) << what;
    EXPECT_EQ(0, s->y) << what;
    std::vector<int> rebuilt;
    for (; s; s = s->next) {
        // These two checks come before the loops, which index both sequences by the run's bounds.
        ASSERT_EQ(s->u - s->x, s->v - s->y) << what;
        ASSERT_LE(s->x, s->u) << what;
        for (LineNo i = s->x; i < s->u; ++i)
            ASSERT_EQ(a.units[i], b.units[s->y + i - s->x]) << what;
        for (LineNo i = s->y; i < s->v; ++i)
            rebuilt.push_back(b.units[i]);
        if (s->next) {
            ASSERT_LE(s->u, s->next->x) << what;
            ASSERT_LE(s->v, s->next->y) << what;
            // Units of B between two runs are the added ones. For B = 1 2 2 3 with runs 0-2 and
            // 3-4 in B, the first run gives 1 2, the gap gives 2 and the second run gives 3.
            for (LineNo i = s->v; i < s->next->y; ++i)
                rebuilt.push_back(b.units[i]);
        } else {
            EXPECT_EQ(a.Lines(), s->u) << what;
            EXPECT_EQ(b.Lines(), s->v) << what;
        }
    }
    // Everything here was copied from B, so equality shows that runs and gaps cover B once and in
    // order; that the runs match A was checked above.
    EXPECT_EQ(b.units, rebuilt) << what;
}

// The number of paired units, to be compared with the longest common subsequence.
int Common(DiffAnalyze& d)
{
    int n = 0;
    for (Snake* s = d.GetSnake(); s; s = s->next)
        n += s->u - s->x;
    return n;
}

int LcsLength(const std::vector<int>& a, const std::vector<int>& b)
{
    // t[i][j] is the answer for the tails from i and j. The extra row and column stay 0 for empty
    // tails, and filling from the end has the needed neighbours ready.
    std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

// x is taken by reference, so a later call goes on from where the last one stopped. A small
// alphabet makes repeats frequent.
std::vector<int> Random(unsigned& x, int n, int alphabet)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<int>((x >> 16) % alphabet));
    }
    return v;
}

} // namespace

TEST(DiffAnalyze, SnakeLists)
{
    // An empty run stands at an end where nothing matches: with all units changed the list is
    // 0,0,0,0 and 2,2,2,2. For 1 2 2 3 against 1 2 3 the runs 0-2 and 3-4 skip the second 2.
    struct Case {
        const char* name;
        std::vector<int> a, b;
        std::vector<S> want;
    } cases[] = {
        { "both empty", {}, {}, { { 0, 0, 0, 0 } } },
        { "empty first", {}, { 1, 2, 3 }, { { 0, 0, 0, 0 }, { 0, 0, 3, 3 } } },
        { "empty second", { 1, 2, 3 }, {}, { { 0, 0, 0, 0 }, { 3, 3, 0, 0 } } },
        { "identical", { 1, 2, 3 }, { 1, 2, 3 }, { { 0, 3, 0, 3 } } },
        { "later copy of a repeat removed", { 1, 2, 2, 3 }, { 1, 2, 3 },
            { { 0, 2, 0, 2 }, { 3, 4, 2, 3 } } },
        { "repeat added after the copies", { 1, 2, 3 }, { 1, 2, 2, 3 },
            { { 0, 2, 0, 2 }, { 2, 3, 3, 4 } } },
        { "first unit changed", { 9, 2, 3 }, { 8, 2, 3 }, { { 0, 0, 0, 0 }, { 1, 3, 1, 3 } } },
        { "last unit changed", { 1, 2, 9 }, { 1, 2, 8 }, { { 0, 2, 0, 2 }, { 3, 3, 3, 3 } } },
        { "all changed", { 1, 2 }, { 3, 4 }, { { 0, 0, 0, 0 }, { 2, 2, 2, 2 } } },
        { "middle removed", { 1, 2, 3, 4, 5 }, { 1, 5 }, { { 0, 1, 0, 1 }, { 4, 5, 1, 2 } } },
    };
    for (Case& c : cases) {
        IntSeq a(c.a), b(c.b);
        DiffAnalyze d(&a, &b, 0);
        EXPECT_EQ(c.want, Snakes(d)) << c.name;
        CheckValid(a, b, d, c.name);
    }
}

// Below the bound the search is exact: the runs hold as many units as the
// longest common subsequence.
TEST(DiffAnalyze, MinimalOnSmallInputs)
{
    unsigned x = 12345;
    for (int round = 0; round < 400; ++round) {
        int na = static_cast<int>(x % 30);
        std::vector<int> av = Random(x, na, 2 + round % 5);
        std::vector<int> bv = round % 3 ? Random(x, static_cast<int>(x % 30), 2 + round % 5) : av;
        // An empty b has nothing to erase, and the remainder by its size would be undefined.
        if (round % 3 == 0 && !bv.empty())
            bv.erase(bv.begin() + static_cast<long>(x % bv.size()));
        IntSeq a(av), b(bv);
        DiffAnalyze d(&a, &b, 0);
        std::string what = "round " + std::to_string(round);
        CheckValid(a, b, d, what);
        EXPECT_EQ(LcsLength(av, bv), Common(d)) << what;
    }
}

TEST(DiffAnalyze, HashCollisionsAreNotPaired)
{
    // 5 and 105 share a "hash"; the search pairs them, the bytes do not.
    IntSeq a({ 1, 5, 2, 3 }, 100), b({ 1, 105, 2, 3 }, 100);
    // The run ends at index 1 and the next starts at 2, so 5 is left as replaced by 105.
    DiffAnalyze d(&a, &b, 0);
    EXPECT_EQ((std::vector<S> { { 0, 1, 0, 1 }, { 2, 4, 2, 4 } }), Snakes(d));
    CheckValid(a, b, d, "collision");

    // Collisions everywhere: a valid list still.
    unsigned x = 99;
    // Values 0 to 49 with width 7 put seven or eight different numbers on each hash.
    IntSeq p(Random(x, 300, 50), 7), q(Random(x, 280, 50), 7);
    DiffAnalyze e(&p, &q, 0);
    CheckValid(p, q, e, "many collisions");
}

TEST(DiffAnalyze, Bound)
{
    // Empty and ten-unit inputs both get 42, so the bound has a floor; at 60000 units it has
    // fallen to 166.
    struct Case {
        int n;
        LineNo maxD;
    } cases[] = { { 0, 42 }, { 10, 42 }, { 1000, 1000 }, { 60000, 166 } };
    for (const Case& c : cases) {
        IntSeq a(std::vector<int>(static_cast<size_t>(c.n), 1));
        IntSeq b(std::vector<int>(static_cast<size_t>(c.n), 1));
        DiffAnalyze d(&a, &b, 0);
        EXPECT_EQ(c.maxD, d.maxD) << c.n;
    }
    IntSeq a(std::vector<int>(1000, 1)), b(std::vector<int>(1000, 1));
    {
        // A nonzero fastMaxD always takes slimit1.
        tempdir::TunableGuard g("diff.slimit1", "100000");
        // The limit is shared out over the units: 100000 / 1000 = 100.
        EXPECT_EQ(100, DiffAnalyze(&a, &b, 1).maxD);
        EXPECT_EQ(1000, DiffAnalyze(&a, &b, 0).maxD);
    }
    {
        tempdir::TunableGuard g("diff.slimit2", "200000");
        DiffAnalyze small(&a, &b, 0);
        // With a zero fastMaxD the other limit counts: 200000 / 1000 = 200.
        EXPECT_EQ(200, small.maxD);
    }
    // The guards have gone out of scope, so the default is back.
    EXPECT_EQ(1000, DiffAnalyze(&a, &b, 0).maxD);
}

// Large, very different inputs: the bound cuts boxes at their centres and
// the result is still a valid list of equal runs.
TEST(DiffAnalyze, CentreSplitOverTheBound)
{
    unsigned x = 4242;
    std::vector<int> av = Random(x, 60000, 4000);
    std::vector<int> bv;
    for (size_t i = 0; i < av.size(); ++i) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 16) % 10;
        if (r == 0)
            continue;
        // Inserted values start at 5000 while A stays below 4000, so they can never be paired.
        if (r == 1)
            bv.push_back(static_cast<int>(5000 + (x >> 20) % 1000));
        bv.push_back(av[i]);
    }
    IntSeq a(av), b(bv);
    DiffAnalyze d(&a, &b, 0);
    ASSERT_EQ(166, d.maxD);
    CheckValid(a, b, d, "large");
    // About nine units in ten are kept, some 54000, so this leaves room for pairs lost to the
    // bound but not for a collapsed search.
    EXPECT_GT(Common(d), 40000);
}
