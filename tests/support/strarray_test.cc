/*
 * Checks two growable arrays: StrArray, which owns its strings and can sort and search them, and
 * StrPtrArray, which holds views of text owned by the caller. Fill and Texts move whole lists in
 * and out of a StrArray, so tests compare complete contents. A search relies on an earlier Sort
 * and follows the order that Sort used. The StrPtrArray tests also read the growth lines from the
 * debug output, and cap the address space to make an allocation fail and see that the array is
 * left as it was.
 */
#include "support/strarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "tests/support/memlimit.h"
#include "tests/support/recordscapture.h"

// Lets a failed allocation return null under the sanitizers too, so that
// the failure paths can be exercised.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using memlimit::AddressSpaceLimit;
using recordscapture::DebugCapture;

// Built from pointer and length, so a null byte inside a string would show up instead of cutting
// it short.
std::vector<std::string> Texts(const StrArray& a)
{
    std::vector<std::string> out;
    for (int i = 0; i < a.Count(); ++i)
        out.emplace_back(a.Get(i)->Text(), a.Get(i)->Length());
    return out;
}

// Put adds an empty string and returns it, and the text is then set in place. Strings already in
// the array stay in front.
void Fill(StrArray& a, const std::vector<std::string>& v)
{
    for (const auto& s : v)
        a.Put()->Set(s.c_str());
}

// --- StrArray ---

TEST(StrArray, PutGetEditRemove)
{
    StrArray a;
    EXPECT_EQ(a.Count(), 0);
    StrBuf* s = a.Put();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Length(), 0u);
    s->Set("one");
    a.Put()->Set("two");
    a.Put()->Set("three");
    EXPECT_EQ(Texts(a), (std::vector<std::string> { "one", "two", "three" }));
    // The pointer from the first Put still names the first string after two more were added.
    EXPECT_EQ(a.Get(0), s);

    // One below the range, the count itself and far beyond it: Get and Edit give null, and Remove
    // does nothing.
    for (int bad : { -1, 3, 100 }) {
        EXPECT_EQ(a.Get(bad), nullptr) << bad;
        EXPECT_EQ(a.Edit(bad), nullptr) << bad;
        a.Remove(bad);
        EXPECT_EQ(a.Count(), 3) << bad;
    }

    a.Edit(1)->Append("!");
    // The later strings move down, so "two!" goes from index 1 to 0.
    a.Remove(0);
    EXPECT_EQ(Texts(a), (std::vector<std::string> { "two!", "three" }));

    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    a.Put()->Set("again");
    EXPECT_EQ(Texts(a), std::vector<std::string> { "again" });
}

TEST(StrArray, ManyStringsAndInitialCapacity)
{
    // The starting capacity of 3 is no limit; the array has to grow many times over and keep order
    // and content.
    StrArray a(3);
    for (int i = 0; i < 1000; ++i)
        *a.Put() << i;
    ASSERT_EQ(a.Count(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(std::string(a.Get(i)->Text()), std::to_string(i));
}

TEST(StrArray, Copy)
{
    StrArray a, b;
    Fill(a, { "x", "y" });
    Fill(b, { "z" });
    // Copy adds behind the strings already there, so z stays first.
    b.Copy(&a);
    EXPECT_EQ(Texts(b), (std::vector<std::string> { "z", "x", "y" }));
    EXPECT_NE(b.Get(1), a.Get(0)) << "copies, not shared strings";
    a.Edit(0)->Set("changed");
    EXPECT_EQ(std::string(b.Get(1)->Text()), "x");

    // Copying an array onto itself doubles it from 3 to 6. This works only if the number to copy
    // is fixed beforehand, since the count rises with each string added.
    b.Copy(&b);
    EXPECT_EQ(Texts(b), (std::vector<std::string> { "z", "x", "y", "z", "x", "y" }));
}

TEST(StrArray, Sort)
{
    struct Case {
        // 1 sorts by exact bytes and 0 ignores case. So b, a, A gives A, a, b with 1, while B, c,
        // A gives A, B, c with 0.
        int caseFolding;
        std::vector<std::string> in;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { 1, { "b", "a", "A" }, { "A", "a", "b" } },
        { 1, { "abc", "ab", "b", "", "B" }, { "", "B", "ab", "abc", "b" } },
        { 1, { "\xe9", "z", "\x7f" }, { "z", "\x7f", "\xe9" } }, // bytes compare unsigned
        { 0, { "B", "c", "A" }, { "A", "B", "c" } },
        { 0, { "_", "a" }, { "_", "a" } }, // '_' (0x5F) is below 'a' folded, above 'A' exactly
        { 0, { "a", "_" }, { "_", "a" } },
        { 1, { "a", "_" }, { "_", "a" } },
        { 1, { "A", "_" }, { "A", "_" } },
        { 0, {}, {} },
    };
    for (const auto& c : cases) {
        StrArray a;
        Fill(a, c.in);
        a.Sort(c.caseFolding);
        EXPECT_EQ(Texts(a), c.want) << c.caseFolding;
    }

    // Folded, 'a' and 'A' are equal and both come before 'b'.
    StrArray a;
    Fill(a, { "b", "A", "a", "B" });
    a.Sort(0);
    std::vector<std::string> got = Texts(a);
    // The order among equal strings isn't pinned, so each pair is put in order first. Sorting all
    // four together would hide a b that landed before an a.
    std::sort(got.begin(), got.begin() + 2);
    std::sort(got.begin() + 2, got.end());
    EXPECT_EQ(got, (std::vector<std::string> { "A", "a", "B", "b" }));
}

TEST(StrArray, Search)
{
    StrArray a;
    Fill(a, { "b", "d", "f" });
    a.Sort(1);
    struct Case {
        const char* key;
        // pos is the first index whose string isn't below the key, which is also where the key
        // would be inserted: c lies between b and d and gives 1, g gives the count 3. index is the
        // place of an exact match, or -1.
        int pos;
        int index;
    };
    const Case cases[] = {
        { "a", 0, -1 }, { "b", 0, 0 }, { "c", 1, -1 }, { "d", 1, 1 }, { "e", 2, -1 }, { "f", 2, 2 },
        { "g", 3, -1 }, { "", 0, -1 },
        { "B", 0, -1 }, // exact order: 'B' sorts before every lower-case name
    };
    for (const auto& c : cases) {
        StrRef key(c.key);
        EXPECT_EQ(a.Search(&key), c.pos) << c.key;
        EXPECT_EQ(a.GetIndex(&key), c.index) << c.key;
        const StrBuf* f = a.Find(&key);
        // Compares addresses: Find returns the array's own string, not a copy.
        EXPECT_EQ(f, c.index < 0 ? nullptr : a.Get(c.index)) << c.key;
    }

    StrArray empty;
    StrRef key("x");
    EXPECT_EQ(empty.Search(&key), 0);
    EXPECT_EQ(empty.GetIndex(&key), -1);
    EXPECT_EQ(empty.Find(&key), nullptr);
}

TEST(StrArray, SearchFollowsTheSortRule)
{
    StrArray a;
    Fill(a, { "Beta", "alpha", "Gamma" });
    a.Sort(0);
    EXPECT_EQ(Texts(a), (std::vector<std::string> { "alpha", "Beta", "Gamma" }));
    StrRef beta("BETA"), delta("delta");
    EXPECT_EQ(a.GetIndex(&beta), 1);
    ASSERT_NE(a.Find(&beta), nullptr);
    EXPECT_EQ(std::string(a.Find(&beta)->Text()), "Beta");
    // With case ignored, delta falls after alpha and Beta and before Gamma, hence 2.
    EXPECT_EQ(a.Search(&delta), 2);

    // Sorting again changes how searches compare as well: by exact bytes BETA no longer matches
    // Beta.
    a.Sort(1);
    EXPECT_EQ(Texts(a), (std::vector<std::string> { "Beta", "Gamma", "alpha" }));
    EXPECT_EQ(a.GetIndex(&beta), -1);
}

TEST(StrArray, SearchAgreesWithLowerBound)
{
    // The fixed seed makes a failure repeatable. Words are one letter from a to d repeated one to
    // three times, so only 12 different words exist and up to 59 entries bring many duplicates.
    // Search must then land on the first of them, as lower_bound does. A round with no words at
    // all is possible too.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        int n = static_cast<int>(rng() % 60);
        std::vector<std::string> words;
        for (int i = 0; i < n; ++i)
            words.push_back(std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 4)));
        StrArray a;
        Fill(a, words);
        a.Sort(1);
        std::sort(words.begin(), words.end());
        ASSERT_EQ(Texts(a), words);
        for (const char* k : { "", "a", "aa", "ab", "b", "bbb", "c", "cc", "d", "ddd", "e" }) {
            StrRef key(k);
            int want =
                static_cast<int>(std::lower_bound(words.begin(), words.end(), k) - words.begin());
            ASSERT_EQ(a.Search(&key), want) << k << " round " << round;
            // want may equal n when the key lies above all the words, so the bound is tested
            // before the word is read.
            bool present = want < n && words[want] == k;
            ASSERT_EQ(a.GetIndex(&key), present ? want : -1) << k;
        }
    }
}

// --- StrPtrArray ---

TEST(StrPtrArray, HoldsViews)
{
    const char* texts[] = { "alpha", "beta", "" };
    StrPtrArray a;
    Error e;
    for (const char* t : texts)
        EXPECT_TRUE(a.Put(StrRef(t), &e));
    EXPECT_FALSE(e.Test());
    ASSERT_EQ(a.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Get(i)->Text(), texts[i]) << "the caller's text, not a copy";
        EXPECT_EQ(a.Get(i)->Length(), strlen(texts[i]));
    }
    EXPECT_EQ(a.Get(3), nullptr);
    EXPECT_EQ(a.Get(-1), nullptr);

    // The length has to be kept with the pointer, since the text itself goes on after the third
    // character.
    StrRef part("abcdef", 3);
    a.Put(part, nullptr);
    EXPECT_EQ(a.Get(3)->Length(), 3u);
}

TEST(StrPtrArray, Growth)
{
    // The sizes fit (old + 50) * 3 / 2, rounded down: 0 gives 75, 75 gives 187, 187 gives 355 and
    // 10 gives 90. A presize is taken exactly, and each put count stops at a full table or goes
    // one past it.
    struct Case {
        int presize;
        int puts;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { 0, 0, {} },
        { 0, 1, { "StrPtrArray extend 75\n" } },
        { 0, 76, { "StrPtrArray extend 75\n", "StrPtrArray extend 187\n" } },
        { 0, 188,
            { "StrPtrArray extend 75\n", "StrPtrArray extend 187\n", "StrPtrArray extend 355\n" } },
        { 10, 10, { "StrPtrArray extend 10\n" } },
        { 10, 11, { "StrPtrArray extend 10\n", "StrPtrArray extend 90\n" } },
    };
    // Filled before any array is made and left alone afterwards, because the arrays keep pointers
    // into these strings.
    std::vector<std::string> texts(400);
    for (int i = 0; i < 400; ++i)
        texts[i] = std::to_string(i);
    for (const auto& c : cases) {
        // Has to come before the array, whose constructor may already write a growth line.
        DebugCapture cap(5);
        StrPtrArray a(c.presize);
        for (int i = 0; i < c.puts; ++i)
            ASSERT_TRUE(a.Put(StrRef(texts[i].c_str()), nullptr));
        EXPECT_EQ(cap.Lines("StrPtrArray"), c.want) << c.presize << "+" << c.puts;
        ASSERT_EQ(a.Count(), c.puts);
        for (int i = 0; i < c.puts; ++i)
            ASSERT_EQ(a.Get(i)->Text(), texts[i].c_str());
    }
}

TEST(StrPtrArray, ExtendRules)
{
    DebugCapture cap(5);
    StrPtrArray a;
    Error e;
    // Zero, a negative size or one already reached succeeds without growing, so only the first
    // request for 20 leaves a line. Extend makes room but adds no entries.
    EXPECT_TRUE(a.Extend(0, &e));
    EXPECT_TRUE(a.Extend(-3, &e));
    EXPECT_TRUE(a.Extend(20, &e));
    EXPECT_TRUE(a.Extend(20, &e)); // already that large
    EXPECT_TRUE(a.Extend(5, &e));
    EXPECT_EQ(cap.Lines("StrPtrArray"), std::vector<std::string> { "StrPtrArray extend 20\n" });
    EXPECT_EQ(a.Count(), 0);
    EXPECT_FALSE(e.Test());

    // From 20 to 30 the table does grow, but with 4 in place of 5 no line is written.
    DebugCapture quiet(4);
    a.Extend(30, &e);
    EXPECT_TRUE(quiet.Lines("StrPtrArray").empty());
}

TEST(StrPtrArray, ExtendFailureSetsMaxMemory)
{
    StrPtrArray a;
    Error e;
    ASSERT_TRUE(a.Put(StrRef("kept"), &e));
    // Declared outside the block so that the results outlive the limit; the checks run after it,
    // when memory is available again.
    bool ok, okNoError;
    {
        // 32 GB of slots.
        AddressSpaceLimit limit(16 << 20);
        if (!limit.active)
            GTEST_SKIP() << "cannot limit the address space";
        ok = a.Extend(INT_MAX, &e);
        // A failure without an Error to fill must still be reported through the return value.
        okNoError = a.Extend(INT_MAX, nullptr);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(okNoError);
    EXPECT_TRUE(e.Test());
    EXPECT_TRUE(e.CheckId(MsgDb::MaxMemory));
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(std::string(a.Get(0)->Text()), "kept");
    EXPECT_TRUE(a.Put(StrRef("more"), nullptr)) << "the array is still usable";
}

TEST(StrPtrArray, PutFailureAddsNothing)
{
    // Filled to a capacity whose next growth (3.3 million slots, 53 MB)
    // cannot be had under the limit.
    const int n = 2200000;
    StrPtrArray a;
    Error e;
    // Reserves exactly n slots, so the puts below fit without growing and the one after them has
    // to grow. By the growth rule that asks for (2200000 + 50) * 3 / 2 = 3300075 slots.
    if (!a.Extend(n, &e))
        GTEST_SKIP() << "cannot reserve the starting table";
    StrRef v("v");
    for (int i = 0; i < n; ++i)
        a.Put(v, &e);
    ASSERT_EQ(a.Count(), n);
    bool ok;
    {
        AddressSpaceLimit limit(16 << 20);
        if (!limit.active)
            GTEST_SKIP() << "cannot limit the address space";
        ok = a.Put(StrRef("last"), &e);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(e.CheckId(MsgDb::MaxMemory));
    // The count must not rise before the growth has succeeded, or Get(n) would return a slot that
    // was not filled.
    EXPECT_EQ(a.Count(), n);
    EXPECT_EQ(a.Get(n), nullptr);
}

} // namespace
