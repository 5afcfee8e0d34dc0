/*
 * Tests a growable array of untyped pointers and its ordered variant, which sorts, drops repeats
 * and combines two arrays. The arrays hold addresses only: elements live in vectors or locals
 * owned by each test, and IntArray's Destroy just records what it was given, so tests can see
 * which elements the array would have freed. Fill loads a vector's addresses in order, the
 * operation runs, and the checks compare values, pointer identity or the number of comparisons.
 * That works only while the vector is neither resized nor destroyed.
 */
#include "support/vararray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/z9debug.h"
#include "tests/support/memlimit.h"
#include "tests/support/recordscapture.h"

// Lets a failed allocation return null under the sanitizers too, so that
// the failure paths can be exercised.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using memlimit::AddressSpaceLimit;
using recordscapture::DebugCapture;

// An array of pointers to ints ordered by value, recording comparisons and
// the values passed to Destroy.
class IntArray : public VVarArray {
public:
    // The result comes from comparisons rather than a subtraction, which could overflow for ints
    // far apart.
    int Compare(const void* a, const void* b) const override
    {
        ++compares;
        int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Frees nothing, because e points into a vector owned by the test; the pointer stays readable
    // afterwards.
    void Destroy(void* e) const override { destroyed.push_back(static_cast<int*>(e)); }

    // The index must be in range: Get gives null outside it and this dereferences the result.
    int At(int i) const { return *static_cast<int*>(Get(i)); }
    std::vector<int> Values() const
    {
        std::vector<int> v;
        for (int i = 0; i < Count(); ++i)
            v.push_back(At(i));
        return v;
    }
    std::vector<void*> Ptrs() const { return std::vector<void*>(ElemTab(), ElemTab() + Count()); }
    using VVarArray::Med3;

    mutable long long compares = 0;
    mutable std::vector<int*> destroyed;
};

void Fill(IntArray& a, std::vector<int>& pool)
{
    // By reference, so the array gets the address of the pool's own element and not that of a loop
    // copy.
    for (auto& v : pool)
        a.Put(&v);
}

// --- VarArray ---

TEST(VarArray, GrowthRule)
{
    struct Case {
        int puts;
        int capacity;
    };
    // A full table grows from capacity c to (3 * c + 150) / 2, rounded down: 0 gives 75, 75 gives
    // 187, 187 gives 355 and 355 gives 607.
    const Case cases[] = {
        { 0, 0 },
        { 1, 75 },
        { 75, 75 },
        { 76, 187 },
        { 187, 187 },
        { 188, 355 },
        { 356, 607 },
    };
    for (const auto& c : cases) {
        VarArray a;
        // Stores i + 1 rather than i, so that no slot holds null, which is also what Get returns
        // for a bad index.
        for (int i = 0; i < c.puts; ++i)
            a.Put(reinterpret_cast<void*>(static_cast<long>(i + 1)));
        EXPECT_EQ(a.Capacity(), c.capacity) << c.puts << " puts";
        ASSERT_EQ(a.Count(), c.puts);
        for (int i = 0; i < c.puts; ++i)
            ASSERT_EQ(a.Get(i), reinterpret_cast<void*>(static_cast<long>(i + 1)));
    }
}

TEST(VarArray, InitialCapacityIsKeptUntilFull)
{
    VarArray a(10);
    EXPECT_EQ(a.Capacity(), 10);
    EXPECT_EQ(a.Count(), 0);
    int x;
    for (int i = 0; i < 10; ++i)
        a.Put(&x);
    EXPECT_EQ(a.Capacity(), 10);
    a.Put(&x);
    EXPECT_EQ(a.Capacity(), (3 * 10 + 150) / 2);
}

TEST(VarArray, ReserveGrowsEvenWhenNotFull)
{
    VarArray a;
    EXPECT_TRUE(a.Reserve());
    EXPECT_EQ(a.Capacity(), 75);
    EXPECT_EQ(a.Count(), 0);
    int x = 7;
    a.Put(&x);
    EXPECT_TRUE(a.Reserve());
    EXPECT_EQ(a.Capacity(), 187);
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a.Get(0), &x);
}

TEST(VarArray, ReserveReportsAllocationFailure)
{
    std::unique_ptr<VarArray> a;
    try {
        // With 8-byte pointers these 4194304 slots take 32 MB; the next step asks for 6291531
        // slots.
        a = std::make_unique<VarArray>(4 << 20);
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "cannot reserve the starting table";
    }
    int x = 1;
    a->Put(&x);
    bool grew;
    {
        // The next table needs 48 MB.
        AddressSpaceLimit limit(8 << 20);
        if (!limit.active)
            GTEST_SKIP() << "cannot limit the address space";
        // Only this call runs under the limit; the checks wait until the block has ended. The old
        // table must survive the failure with its capacity, count and element unchanged.
        grew = a->Reserve();
    }
    EXPECT_FALSE(grew);
    EXPECT_EQ(a->Capacity(), 4 << 20);
    ASSERT_EQ(a->Count(), 1);
    EXPECT_EQ(a->Get(0), &x);
}

TEST(VarArray, WillGrow)
{
    struct Case {
        int initial;
        int count;
        int n;
        int want;
    };
    // The result is 0 when count + n fits, else the new capacity, worked out from the larger of n
    // and the present capacity. With 10 slots and 4 used, 7 more do not fit, which gives (30 +
    // 150) / 2 = 90.
    const Case cases[] = {
        { 0, 0, 1, (3 * 1 + 150) / 2 }, // capacity below n
        { 0, 0, 0, 0 },
        { 10, 0, 20, (3 * 20 + 150) / 2 },
        { 10, 4, 6, 0 },                  // just fits
        { 10, 4, 7, (3 * 10 + 150) / 2 }, // one too many
        { 10, 10, 0, 0 },
    };
    for (const auto& c : cases) {
        VarArray a(c.initial);
        int x;
        for (int i = 0; i < c.count; ++i)
            a.Put(&x);
        EXPECT_EQ(a.WillGrow(c.n), c.want) << c.initial << "/" << c.count << " + " << c.n;
    }
}

TEST(VarArray, IndexOperations)
{
    int v[5] = { 0, 1, 2, 3, 4 };
    VarArray a;
    for (auto& x : v)
        a.Put(&x);

    // Index 5 is the first bad one, equal to the count. Remove returns nothing to check, so the
    // unchanged count shows its refusal.
    for (int bad : { -1, 5, 1000 }) {
        EXPECT_EQ(a.Get(bad), nullptr) << bad;
        EXPECT_EQ(a.Edit(bad), nullptr) << bad;
        EXPECT_EQ(a.Replace(bad, &v[0]), nullptr) << bad;
        a.Remove(bad);
        EXPECT_EQ(a.Count(), 5) << bad;
    }

    int y = 9;
    EXPECT_EQ(a.Replace(2, &y), &v[2]);
    EXPECT_EQ(a.Get(2), &y);

    a.Remove(0);
    ASSERT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Get(0), &v[1]);
    EXPECT_EQ(a.Get(1), &y);
    EXPECT_EQ(a.Get(3), &v[4]);
    a.Remove(3);
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a.Get(3), nullptr);
}

TEST(VarArray, MoveAndSwap)
{
    int v[6];
    VarArray a;
    for (auto& x : v)
        a.Put(&x);

    // Move copies slot 4 over slot 1 and leaves slot 4 as it was, so v[4] is now held twice and
    // v[1] not at all.
    a.Move(4, 1);
    EXPECT_EQ(a.Get(1), &v[4]);
    EXPECT_EQ(a.Get(4), &v[4]);
    a.Move(0, 6); // no such slot: refused
    a.Move(-1, 0);
    EXPECT_EQ(a.Get(0), &v[0]);

    a.Replace(1, &v[1]);
    a.Swap(0, 5);
    EXPECT_EQ(a.Get(0), &v[5]);
    EXPECT_EQ(a.Get(5), &v[0]);
    a.Exchange(0, 5);
    EXPECT_EQ(a.Get(0), &v[0]);
    a.Swap(0, 6);
    EXPECT_EQ(a.Get(0), &v[0]);

    // Swaps two blocks of three, slots 0 to 2 with 3 to 5. The refused call further down would
    // need slot 4 + 3 - 1 = 6, one past the last.
    a.Swap(0, 3, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Get(i), &v[i + 3]);
        EXPECT_EQ(a.Get(i + 3), &v[i]);
    }
    a.Swap(0, 4, 3); // runs past the end: refused
    EXPECT_EQ(a.Get(0), &v[3]);
    EXPECT_EQ(a.Get(4), &v[1]);
}

TEST(VarArray, SetCountAndClear)
{
    int x;
    VarArray a;
    for (int i = 0; i < 5; ++i)
        a.Put(&x);
    a.SetCount(2);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Get(2), nullptr);
    // Five puts made room for 75, so 75 is the highest count accepted; 76 is ignored, neither
    // clamped nor met by growing.
    a.SetCount(75);
    EXPECT_EQ(a.Count(), 75);
    for (int bad : { -1, 76 }) {
        a.SetCount(bad);
        EXPECT_EQ(a.Count(), 75) << bad;
    }
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 75);
}

TEST(VarArray, DebugLines)
{
    struct Case {
        int level;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { 3, {} },
        { 4, { "~VarArray 76/187\n" } },
        { 5, { "VarArray extend 75\n", "VarArray extend 187\n", "~VarArray 76/187\n" } },
    };
    for (const auto& c : cases) {
        // Outlives the array in the inner block, so that the destructor's line is captured too.
        // That line shows count/capacity, and 76 puts grow the table twice.
        DebugCapture cap(c.level);
        {
            VarArray a;
            int x;
            for (int i = 0; i < 76; ++i)
                a.Put(&x);
        }
        EXPECT_EQ(cap.lines, c.want) << "level " << c.level;
    }
}

// --- VVarArray: sorting ---

TEST(VVarArraySort, Med3)
{
    struct Case {
        int a, b, c;
        int want;
    }; // values; want: index of the median
    const Case cases[] = {
        { 1, 2, 3, 1 },
        { 1, 3, 2, 2 },
        { 2, 1, 3, 0 },
        { 2, 3, 1, 0 },
        { 3, 1, 2, 2 },
        { 3, 2, 1, 1 },
        { 1, 1, 2, 0 },
        { 2, 1, 1, 2 },
    };
    for (const auto& c : cases) {
        std::vector<int> pool { c.a, c.b, c.c };
        IntArray a;
        Fill(a, pool);
        EXPECT_EQ(a.Med3(0, 1, 2), c.want) << c.a << c.b << c.c;
    }
}

// Builds n values in the named shape; a name it does not test for, such as "random", gives random
// values. For n = 6, "organ" is 0 1 2 3 2 1.
std::vector<int> Make(const std::string& kind, int n, std::mt19937& rng)
{
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) {
        if (kind == "sorted")
            v[i] = i;
        else if (kind == "reversed")
            v[i] = n - i;
        else if (kind == "equal")
            v[i] = 42;
        else if (kind == "organ")
            v[i] = i < n / 2 ? i : n - i;
        else if (kind == "few")
            v[i] = static_cast<int>(rng() % 4);
        else if (kind == "sawtooth")
            v[i] = i % 17;
        else
            v[i] = static_cast<int>(rng() % 1000000);
    }
    // The values so far are random; sorting them and swapping the entries at one third and two
    // thirds leaves a single pair out of place.
    if (kind == "nearly" && n > 2) {
        std::sort(v.begin(), v.end());
        std::swap(v[n / 3], v[2 * n / 3]);
    }
    return v;
}

// Sorted, and every element still present exactly once.
void ExpectSortedPermutation(
    const IntArray& a, const std::vector<int>& pool, const std::string& what)
{
    std::vector<int> want(pool);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(a.Values(), want) << what;
    // Equal values hide a pointer that was stored twice over another, as {5, 5} reads the same
    // either way. Sorting the pointers brings a repeat together, where adjacent_find sees it.
    std::vector<void*> ptrs = a.Ptrs();
    std::sort(ptrs.begin(), ptrs.end());
    EXPECT_TRUE(std::adjacent_find(ptrs.begin(), ptrs.end()) == ptrs.end()) << what;
    EXPECT_TRUE(a.destroyed.empty()) << what;
}

TEST(VVarArraySort, SizesAndShapes)
{
    std::mt19937 rng(1);
    const char* kinds[] = { "random", "sorted", "reversed", "equal", "organ", "few", "sawtooth",
        "nearly" };
    const int sizes[] = { 0, 1, 2, 6, 7, 8, 40, 41, 42, 100, 1000, 10000 };
    for (const char* kind : kinds) {
        for (int n : sizes) {
            std::vector<int> pool = Make(kind, n, rng);
            IntArray a;
            Fill(a, pool);
            a.Sort();
            ExpectSortedPermutation(a, pool, std::string(kind) + " " + std::to_string(n));
        }
    }
}

TEST(VVarArraySort, AgreesWithStdSort)
{
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        int n = static_cast<int>(rng() % 3000);
        // Every third round draws from at most 10 distinct values, so repeats are common there.
        int range = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 10 : 100000));
        std::vector<int> pool(n);
        for (auto& v : pool)
            v = static_cast<int>(rng() % range);
        IntArray a;
        Fill(a, pool);
        a.Sort();
        ExpectSortedPermutation(a, pool, "round " + std::to_string(round));
    }
}

TEST(VVarArraySort, SortedInputTakesTheInsertionPath)
{
    // A partition that moves nothing hands the range to insertion sort,
    // which finishes a sorted range in one pass.
    for (int n : { 41, 10000 }) {
        std::mt19937 rng(3);
        std::vector<int> pool = Make("sorted", n, rng);
        IntArray a;
        Fill(a, pool);
        a.Sort();
        ExpectSortedPermutation(a, pool, "sorted " + std::to_string(n));
        // About n comparisons for the partition and n for the insertion pass, with 20 spare for
        // choosing the pivot. At 10000 that is 20020, well under the 130000 or so that n * log2(n)
        // gives.
        EXPECT_LE(a.compares, 2LL * n + 20) << n;
    }
}

TEST(VVarArraySort, EqualElementsTakeOnePartition)
{
    std::vector<int> pool(10000, 5);
    IntArray a;
    Fill(a, pool);
    a.Sort();
    ExpectSortedPermutation(a, pool, "equal");
    // One comparison for each element and 20 spare: a second pass over the range would break the
    // bound.
    EXPECT_LE(a.compares, 10000 + 20);
}

TEST(VVarArraySort, InsertionFallbackIsAbandoned)
{
    // Both sides of the pivot already lie on their own side, but in
    // descending order: the partition moves nothing, and finishing with
    // insertion sort would take about n*n/4 moves.
    const int half = 1000;
    std::vector<int> pool;
    for (int i = half - 1; i >= 0; --i)
        pool.push_back(i);
    pool.push_back(half);
    for (int i = 2 * half; i > half; --i)
        pool.push_back(i);
    IntArray a;
    Fill(a, pool);
    a.Sort();
    ExpectSortedPermutation(a, pool, "two descending halves");
    // Insertion sort alone would need about 2001 * 2001 / 4, a million comparisons, so passing
    // means it was given up early.
    EXPECT_LT(a.compares, 100000);
}

TEST(VVarArraySort, SubRange)
{
    std::vector<int> pool { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    IntArray a;
    Fill(a, pool);
    // The arguments are first index and length, so slots 2 to 6 are sorted: 7 6 5 4 3 becomes 3 4
    // 5 6 7.
    a.Sort(2, 5);
    EXPECT_EQ(a.Values(), (std::vector<int> { 9, 8, 3, 4, 5, 6, 7, 2, 1, 0 }));

    struct Bad {
        int first, n;
    };
    // Refused whole, not clipped: {8, 3} ends at 11 of 10 slots, and {11, 0} starts past the end
    // although it is empty. Sort(8, 2) ends exactly at the count and is accepted.
    for (Bad b : { Bad { -1, 3 }, Bad { 8, 3 }, Bad { 11, 0 }, Bad { 0, 11 }, Bad { 0, -1 } }) {
        a.Sort(b.first, b.n);
        EXPECT_EQ(a.Values(), (std::vector<int> { 9, 8, 3, 4, 5, 6, 7, 2, 1, 0 }))
            << b.first << "," << b.n;
    }
    a.Sort(8, 2);
    EXPECT_EQ(a.Values(), (std::vector<int> { 9, 8, 3, 4, 5, 6, 7, 2, 0, 1 }));
}

// --- VVarArray: Uniq and Diff ---

TEST(VVarArray, Uniq)
{
    struct Case {
        std::vector<int> in;
        std::vector<int> want;
        std::vector<int> keptIndex;
    };
    // In 1 1 2 2 2 3 the runs begin at 0, 2 and 5, and those are the elements kept.
    const Case cases[] = {
        { {}, {}, {} },
        { { 5 }, { 5 }, { 0 } },
        { { 1, 1, 2, 2, 2, 3 }, { 1, 2, 3 }, { 0, 2, 5 } },
        { { 1, 2, 3 }, { 1, 2, 3 }, { 0, 1, 2 } },
        { { 4, 4, 4, 4 }, { 4 }, { 0 } },
        { { 1, 2, 2 }, { 1, 2 }, { 0, 1 } },
    };
    for (const auto& c : cases) {
        std::vector<int> pool(c.in);
        IntArray a;
        Fill(a, pool);
        a.Uniq();
        EXPECT_EQ(a.Values(), c.want);
        ASSERT_EQ(a.Count(), static_cast<int>(c.keptIndex.size()));
        for (int i = 0; i < a.Count(); ++i)
            EXPECT_EQ(a.Get(i), &pool[c.keptIndex[i]]) << "the first of each run stays";
        EXPECT_TRUE(a.destroyed.empty());
    }
}

TEST(VVarArray, SetActionTable)
{
    using A = VVarSetAct;
    // Going by the results in the Diff test, rows come in threes for diff, intersect and merge,
    // and within each three for mine smaller, theirs smaller and equal. Row 8 is merge with equal
    // values: mine is freed and theirs goes to the merged output.
    const VVarSetActPair want[9] = {
        { A::PutOut, A::Stay },
        { A::Stay, A::PutOut },
        { A::Free, A::Free },
        { A::Free, A::Stay },
        { A::Stay, A::PutOut },
        { A::PutOut, A::Free },
        { A::Put3rd, A::Stay },
        { A::Stay, A::Put3rd },
        { A::Free, A::Put3rd },
    };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(VVarSetActs[i].mine, want[i].mine) << i;
        EXPECT_EQ(VVarSetActs[i].theirs, want[i].theirs) << i;
    }
}

// An element is named by its array ('t' this, 'o' other) and value.
struct Tagged {
    char from;
    int v;
    bool operator==(const Tagged&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tagged& t) { return os << t.from << t.v; }

TEST(VVarArray, Diff)
{
    struct Case {
        const char* name;
        VVarArray::Op op;
        std::vector<int> mine, theirs;
        std::vector<Tagged> wantMine, wantTheirs, wantDestroyed;
    };
    // In the first row 1 is only in mine and stays, 2 is in both so both copies are destroyed, 3
    // stays in theirs and 4 stays in mine. wantDestroyed lists elements in the order the walk
    // reaches them.
    const Case cases[] = {
        { "diff", VVarArray::OpDiff, { 1, 2, 4 }, { 2, 3 }, { { 't', 1 }, { 't', 4 } },
            { { 'o', 3 } }, { { 't', 2 }, { 'o', 2 } } },
        { "intersect", VVarArray::OpIntersect, { 1, 2, 4 }, { 2, 3 }, { { 't', 2 } },
            { { 'o', 3 } }, { { 't', 1 }, { 'o', 2 }, { 't', 4 } } },
        { "merge", VVarArray::OpMerge, { 1, 2, 4 }, { 2, 3 },
            { { 't', 1 }, { 'o', 2 }, { 'o', 3 }, { 't', 4 } }, {}, { { 't', 2 } } },
        { "diff empty other", VVarArray::OpDiff, { 1, 2 }, {}, { { 't', 1 }, { 't', 2 } }, {}, {} },
        { "diff empty this", VVarArray::OpDiff, {}, { 1, 2 }, {}, { { 'o', 1 }, { 'o', 2 } }, {} },
        { "diff same", VVarArray::OpDiff, { 1, 2 }, { 1, 2 }, {}, {},
            { { 't', 1 }, { 'o', 1 }, { 't', 2 }, { 'o', 2 } } },
        { "intersect disjoint", VVarArray::OpIntersect, { 1, 3 }, { 2, 4 }, {},
            { { 'o', 2 }, { 'o', 4 } }, { { 't', 1 }, { 't', 3 } } },
        { "intersect empty other", VVarArray::OpIntersect, { 1, 3 }, {}, {}, {},
            { { 't', 1 }, { 't', 3 } } },
        { "merge empty this", VVarArray::OpMerge, {}, { 5, 6 }, { { 'o', 5 }, { 'o', 6 } }, {},
            {} },
        { "merge both empty", VVarArray::OpMerge, {}, {}, {}, {}, {} },
        { "merge interleaved", VVarArray::OpMerge, { 1, 3, 5 }, { 2, 3, 6, 7 },
            { { 't', 1 }, { 'o', 2 }, { 'o', 3 }, { 't', 5 }, { 'o', 6 }, { 'o', 7 } }, {},
            { { 't', 3 } } },
    };
    for (const auto& c : cases) {
        std::vector<int> mine(c.mine), theirs(c.theirs);
        IntArray a, b;
        Fill(a, mine);
        Fill(b, theirs);
        // Tells the owner by address, since the same value may occur in both vectors. The inner
        // lambda takes int& because a copy would have another address.
        auto tag = [&](void* p) {
            int* q = static_cast<int*>(p);
            bool own = std::any_of(mine.begin(), mine.end(), [q](int& x) { return &x == q; });
            return Tagged { own ? 't' : 'o', *q };
        };
        auto tags = [&](const IntArray& arr) {
            std::vector<Tagged> out;
            for (void* p : arr.Ptrs())
                out.push_back(tag(p));
            return out;
        };

        a.Diff(c.op, b);

        EXPECT_EQ(tags(a), c.wantMine) << c.name;
        EXPECT_EQ(tags(b), c.wantTheirs) << c.name;
        std::vector<Tagged> destroyed;
        for (int* p : a.destroyed)
            destroyed.push_back(tag(p));
        EXPECT_EQ(destroyed, c.wantDestroyed) << c.name;
        EXPECT_TRUE(b.destroyed.empty()) << c.name << ": this array's Destroy frees both sides";
    }
}

TEST(VVarArray, MergeOfRandomSets)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> mine, theirs;
        for (int i = 0; i < 200; ++i) {
            // Rising i makes both inputs sorted and free of repeats, as in the Diff cases.
            if (rng() % 3 == 0)
                mine.push_back(i);
            if (rng() % 3 == 0)
                theirs.push_back(i);
        }
        std::vector<int> all(mine);
        all.insert(all.end(), theirs.begin(), theirs.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());

        IntArray a, b;
        Fill(a, mine);
        Fill(b, theirs);
        a.Diff(VVarArray::OpMerge, b);
        EXPECT_EQ(a.Values(), all);
        EXPECT_EQ(b.Count(), 0);
        // Each value in both sets loses one of its two copies, so the difference in sizes is the
        // number of shared values.
        EXPECT_EQ(a.destroyed.size(), mine.size() + theirs.size() - all.size());
    }
}

} // namespace
