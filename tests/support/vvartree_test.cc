/*
 * Tests a balanced binary tree that keeps its own copies of elements and handles them through
 * virtual Compare, Copy and Delete calls. IntTree supplies those for heap ints and counts copies
 * and deletions, which lets tests show that elements are copied and freed as expected. Typically
 * Build inserts keys in a set order, one operation follows, and the result is checked by the
 * tree's VerifyTree, by an in-order walk, or by ShapeFaults, which recomputes heights and
 * balances. DebugCapture collects the lines that DumpTree and VerifyTree print.
 */
#include "support/vvartree.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9debug.h"

namespace {

// Collects the debug lines printed on this thread while it lives.
class DebugCapture {
public:
    DebugCapture()
    {
        // The lambda captures nothing and gets its object back through ctx. Since that is the
        // address of this object, it must stay where it is while the hook is installed.
        cfg.hook = [](void* ctx, const StrPtr* line) {
            static_cast<DebugCapture*>(ctx)->lines.emplace_back(line->Text(), line->Length());
        };
        cfg.context = this;
        cfg.Install();
    }
    std::vector<std::string> lines;

private:
    // Declared after lines, so it is destroyed first and lines still exists until cfg is gone.
    Z9DebugConfig cfg;
};

// Elements are ints; the tree stores heap copies and counts what it is
// asked to do.
class IntTree : public VVarTree {
public:
    // Cleared here and not left to the base destructor: by then the IntTree part is gone, and a
    // virtual call to Delete would no longer reach this class.
    ~IntTree() override { Clear(); }

    int Compare(const void* a, const void* b) const override
    {
        int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    void* Copy(const void* src) const override
    {
        // Thrown before the count goes up, so copies - deletes still equals the number of live
        // elements.
        if (failCopy)
            throw std::bad_alloc();
        ++copies;
        return new int(*static_cast<const int*>(src));
    }
    void Delete(void* e) const override
    {
        ++deletes;
        delete static_cast<int*>(e);
    }
    void Dump(void* e, StrBuf& buf) const override { buf << *static_cast<int*>(e); }
    int CanPut(Error*) override { return allowPut; }
    void* CopyOver(void* stored, const void* src) const override
    {
        ++copyOvers;
        return VVarTree::CopyOver(stored, src);
    }

    // Hides the base Put, so tests that pass a pointer or another Error must name VVarTree::Put.
    void* Put(int v, PutMode mode = Upsert) { return VVarTree::Put(&v, &err, mode); }
    bool Has(int v) const { return Get(&v) != nullptr; }
    std::vector<int> InOrder() const
    {
        // Bounded, so that broken links fail the test instead of hanging it.
        std::vector<int> out;
        // Stops after at most Count() + 1 elements; the one extra is enough to make a comparison
        // with the expected list fail.
        for (VarTreeNode* n = FirstNode(); n && static_cast<int>(out.size()) <= Count();
             n = n->Next())
            out.push_back(*static_cast<int*>(n->Value()));
        return out;
    }
    VarTreeNode* Root() const
    {
        VarTreeNode* n = FirstNode();
        while (n && n->p)
            n = n->p;
        return n;
    }

    mutable int copies = 0;
    mutable int deletes = 0;
    mutable int copyOvers = 0;
    bool failCopy = false;
    int allowPut = 1;
    Error err;
};

int V(void* e) { return *static_cast<int*>(e); }

// Checks links, stored heights and balances; returns the height. With
// strict, also the height-balance rule.
int CheckShape(const VarTreeNode* n, const VarTreeNode* parent, bool strict, int& faults)
{
    // An empty subtree has height 0, so a leaf has height 1 and balance 0.
    if (!n)
        return 0;
    if (n->p != parent)
        ++faults;
    int lh = CheckShape(n->l, n, strict, faults);
    int rh = CheckShape(n->r, n, strict, faults);
    int h = 1 + (lh > rh ? lh : rh);
    // Recomputed bottom up and compared with what the node stores: a node with just a left leaf
    // must hold h = 2 and b = 1 - 0 = 1.
    if (n->h != h || n->b != lh - rh)
        ++faults;
    if (strict && (n->b < -1 || n->b > 1))
        ++faults;
    return h;
}

int ShapeFaults(const IntTree& t, bool strict)
{
    int faults = 0;
    CheckShape(t.Root(), nullptr, strict, faults);
    return faults;
}

IntTree* Build(IntTree& t, const std::vector<int>& keys)
{
    for (int k : keys)
        t.Put(k, VVarTree::Insert);
    return &t;
}

TEST(VVarTree, PutModes)
{
    struct Case {
        const char* name;
        VVarTree::PutMode mode;
        int key;
        bool wantStored;
        int wantCount;
        int wantCopyOvers;
    };
    const Case cases[] = {
        { "insert new", VVarTree::Insert, 4, true, 4, 0 },
        { "insert present", VVarTree::Insert, 2, false, 3, 0 },
        { "update absent", VVarTree::Update, 4, false, 3, 0 },
        { "update present", VVarTree::Update, 2, true, 3, 1 },
        { "upsert absent", VVarTree::Upsert, 4, true, 4, 0 },
        { "upsert present", VVarTree::Upsert, 2, true, 3, 1 },
    };
    for (const auto& c : cases) {
        IntTree t;
        Build(t, { 1, 2, 3 });
        void* before = t.Get(&c.key);
        int deletes = t.deletes;
        void* got = t.Put(c.key, c.mode);
        EXPECT_EQ(got != nullptr, c.wantStored) << c.name;
        EXPECT_EQ(t.Count(), c.wantCount) << c.name;
        EXPECT_EQ(t.copyOvers, c.wantCopyOvers) << c.name;
        EXPECT_FALSE(t.err.Test()) << c.name;
        if (got) {
            EXPECT_EQ(V(got), c.key) << c.name;
            EXPECT_EQ(t.Get(&c.key), got) << c.name << ": the stored copy is returned";
            EXPECT_NE(got, static_cast<const void*>(&c.key)) << c.name;
        } else {
            EXPECT_EQ(t.Get(&c.key), before) << c.name << ": nothing changed";
        }
        EXPECT_EQ(t.deletes - deletes, c.wantCopyOvers)
            << c.name << ": CopyOver frees the old copy";
        EXPECT_EQ(t.VerifyTree(), 0) << c.name;
    }
}

TEST(VVarTree, PutOfTheStoredElementKeepsIt)
{
    IntTree t;
    Build(t, { 1, 2, 3 });
    int two = 2;
    void* stored = t.Get(&two);
    for (auto mode : { VVarTree::Update, VVarTree::Upsert }) {
        // The source is the stored element itself. CopyOver frees the old copy, which would be the
        // one being read, so the put has to return the element without calling it.
        EXPECT_EQ(t.VVarTree::Put(stored, &t.err, mode), stored);
        EXPECT_EQ(t.copyOvers, 0);
    }
    EXPECT_EQ(t.VVarTree::Put(stored, &t.err, VVarTree::Insert), nullptr);
}

TEST(VVarTree, AddAndReplace)
{
    IntTree t;
    int one = 1, two = 2;
    // Add behaves like Insert and Replace like Update: a present key stops the first, an absent
    // key the second.
    EXPECT_NE(t.Add(&one, &t.err), nullptr);
    EXPECT_EQ(t.Add(&one, &t.err), nullptr);
    EXPECT_EQ(t.Replace(&two, &t.err), nullptr);
    EXPECT_NE(t.Replace(&one, &t.err), nullptr);
    EXPECT_EQ(t.copyOvers, 1);
    EXPECT_EQ(t.Count(), 1);
}

TEST(VVarTree, CanPutRefuses)
{
    IntTree t;
    t.allowPut = 0;
    EXPECT_EQ(t.Put(1), nullptr);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.copies, 0);
}

TEST(VVarTree, AllocationFailureSetsMaxMemory)
{
    IntTree t;
    Build(t, { 1, 2, 3 });
    t.failCopy = true;
    // Copy throws std::bad_alloc inside Put, which turns it into an error and a null result. Count
    // and links must still be those of the three earlier elements.
    EXPECT_EQ(t.Put(4), nullptr);
    EXPECT_TRUE(t.err.Test());
    EXPECT_TRUE(t.err.CheckId(MsgDb::MaxMemory));
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.VerifyTree(), 0);

    // With no Error to report into, the put still fails quietly.
    int four = 4;
    EXPECT_EQ(t.VVarTree::Put(&four, nullptr, VVarTree::Upsert), nullptr);
    t.failCopy = false;
    EXPECT_EQ(t.InOrder(), (std::vector<int> { 1, 2, 3 }));
}

TEST(VVarTree, IncreasingKeysStayBalanced)
{
    IntTree t;
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(t.Put(i, VVarTree::Insert), nullptr);
    EXPECT_EQ(t.Count(), 1000);
    EXPECT_EQ(t.VerifyTree(), 0);
    for (int i = 0; i < 1000; ++i) {
        void* e = t.Get(&i);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(V(e), i);
    }
    for (int absent : { -1, 1000, 5000 })
        EXPECT_EQ(t.Get(&absent), nullptr);
    EXPECT_EQ(ShapeFaults(t, true), 0);
    // Nine levels hold at most 511 nodes, so 10 is the least possible for 1000 and the bound
    // leaves one spare. The height-balance rule alone would permit 14, reachable with 986 nodes.
    EXPECT_LE(t.Root()->h, 11);
}

TEST(VVarTree, DecreasingAndZigZagKeysStayBalanced)
{
    std::vector<int> down, zigzag;
    for (int i = 500; i > 0; --i)
        down.push_back(i);
    // Runs 0, 1000, 1, 999 and so on, so that after the first two each key falls between the two
    // before it.
    for (int i = 0; i < 250; ++i) {
        zigzag.push_back(i);
        zigzag.push_back(1000 - i);
    }
    for (const auto& keys : { down, zigzag }) {
        IntTree t;
        Build(t, keys);
        EXPECT_EQ(t.Count(), static_cast<int>(keys.size()));
        EXPECT_EQ(t.VerifyTree(), 0);
        EXPECT_EQ(ShapeFaults(t, true), 0);
    }
}

TEST(VVarTree, Removal)
{
    // Built from 4 2 6 1 3 5 7 8: a full tree with one more leaf under 7.
    const std::vector<int> keys { 4, 2, 6, 1, 3, 5, 7, 8 };
    struct Case {
        const char* name;
        int key;
    };
    // Here 4 is the root over 2 and 6. The successor of 6 is its right child 7, while that of 4 is
    // 5, the left child of 6 and not a direct child of 4.
    const Case cases[] = {
        { "leaf", 1 },
        { "one child", 7 },
        { "successor is the right child", 6 },
        { "successor deeper down", 4 },
        { "two leaf children", 2 },
        { "absent", 9 },
    };
    for (const auto& c : cases) {
        IntTree t;
        Build(t, keys);
        std::set<int> want(keys.begin(), keys.end());
        int deletes = t.deletes;
        int removed = t.Remove(&c.key);
        EXPECT_EQ(removed, static_cast<int>(want.erase(c.key))) << c.name;
        EXPECT_EQ(t.deletes - deletes, removed) << c.name;
        EXPECT_EQ(t.Count(), static_cast<int>(want.size())) << c.name;
        EXPECT_EQ(t.InOrder(), std::vector<int>(want.begin(), want.end())) << c.name;
        EXPECT_EQ(t.VerifyTree(), 0) << c.name;
        // Not strict: links and stored heights must be right, but a removal is not held to the
        // height-balance rule.
        EXPECT_EQ(ShapeFaults(t, false), 0) << c.name;
        std::vector<int> back;
        for (VarTreeNode* n = t.LastNode(); n && static_cast<int>(back.size()) <= t.Count();
             n = n->Prev())
            back.push_back(V(n->Value()));
        EXPECT_EQ(back, std::vector<int>(want.rbegin(), want.rend())) << c.name;
    }
}

TEST(VVarTree, RemovingEverythingEmptiesTheTree)
{
    IntTree t;
    Build(t, { 5, 3, 8 });
    // 5 goes first, while it is the root and has two children.
    for (int k : { 5, 3, 8 })
        EXPECT_EQ(t.Remove(&k), 1);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.FirstNode(), nullptr);
    EXPECT_EQ(t.LastNode(), nullptr);
    int k = 5;
    EXPECT_EQ(t.Find(&k), nullptr);
    EXPECT_EQ(t.RemoveNode(nullptr), 0);
    EXPECT_NE(t.Put(1), nullptr);
    EXPECT_EQ(t.InOrder(), std::vector<int> { 1 });
}

TEST(VVarTree, RemoveNodeOfAnotherTreeIsRefused)
{
    IntTree a, b;
    Build(a, { 1 });
    Build(b, { 1 });
    // Both trees hold an equal key, so the refusal has to come from the node's owner and not from
    // its value.
    EXPECT_EQ(a.RemoveNode(b.FirstNode()), 0);
    EXPECT_EQ(b.Count(), 1);
}

TEST(VVarTree, Find)
{
    IntTree t;
    int k = 3;
    EXPECT_EQ(t.Find(&k), nullptr);
    Build(t, { 10, 20, 30 });
    struct Case {
        int key;
        std::set<int> allowed;
    };
    const Case cases[] = {
        { 20, { 20 } },
        { 10, { 10 } },
        { 15, { 10, 20 } },
        { 5, { 10 } },
        { 35, { 30 } },
        { 25, { 20, 30 } },
    };
    for (const auto& c : cases) {
        // Find gives a neighbour when the key is absent, and either neighbour is accepted: 15 may
        // find 10 or 20. GetNode takes an exact match only, so it gives null there.
        VarTreeNode* n = t.Find(&c.key);
        ASSERT_NE(n, nullptr) << c.key;
        EXPECT_TRUE(c.allowed.count(V(n->Value()))) << c.key << " found " << V(n->Value());
        EXPECT_EQ(
            t.GetNode(&c.key) != nullptr, c.allowed.size() == 1 && *c.allowed.begin() == c.key)
            << c.key;
    }
}

TEST(VVarTree, Shift)
{
    IntTree t;
    EXPECT_EQ(t.Shift(), nullptr);
    Build(t, { 7, 3, 9 });
    void* s = t.Shift();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(V(s), 3);
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.InOrder(), (std::vector<int> { 7, 9 }));
    // The copy is the caller's, and outlives the tree's own.
    t.Clear();
    EXPECT_EQ(V(s), 3);
    t.Delete(s);
}

TEST(VVarTree, PositionAndFetch)
{
    IntTree t;
    Build(t, { 10, 20, 30, 40 });
    struct Case {
        const int* key;
        std::vector<int> want;
    };
    int k5 = 5, k10 = 10, k25 = 25, k40 = 40, k45 = 45;
    // The cursor starts at the first element not below the key, so 25 starts at 30 and 45 finds
    // nothing. A null key starts at the first element.
    const Case cases[] = {
        { nullptr, { 10, 20, 30, 40 } },
        { &k5, { 10, 20, 30, 40 } },
        { &k10, { 10, 20, 30, 40 } },
        { &k25, { 30, 40 } },
        { &k40, { 40 } },
        { &k45, {} },
    };
    for (const auto& c : cases) {
        t.Position(c.key);
        std::vector<int> got;
        while (void* e = t.Fetch())
            got.push_back(V(e));
        EXPECT_EQ(got, c.want) << (c.key ? *c.key : -1);
        EXPECT_EQ(t.Fetch(), nullptr);
    }
}

TEST(VVarTree, CursorSurvivesInsertionAndRemoval)
{
    IntTree t;
    Build(t, { 10, 20, 30, 40 });
    int k = 15;
    t.Position(&k);
    // The cursor stands at 20: 25 lands ahead of it and is fetched, 5 lands behind and is not.
    t.Put(25);
    t.Put(5);
    std::vector<int> got;
    while (void* e = t.Fetch())
        got.push_back(V(e));
    EXPECT_EQ(got, (std::vector<int> { 20, 25, 30, 40 }));

    // Removing the element under the cursor moves it on to the next one.
    t.Position(&k);
    int twenty = 20;
    EXPECT_EQ(t.Remove(&twenty), 1);
    got.clear();
    while (void* e = t.Fetch())
        got.push_back(V(e));
    EXPECT_EQ(got, (std::vector<int> { 25, 30, 40 }));

    // Clear has to drop the cursor too, since the element it stood on has been deleted.
    t.Position(nullptr);
    t.Clear();
    EXPECT_EQ(t.Fetch(), nullptr);
}

TEST(VVarTree, ClearDeletesEveryElement)
{
    IntTree t;
    Build(t, { 1, 2, 3, 4, 5 });
    int deletes = t.deletes;
    t.Clear();
    EXPECT_EQ(t.deletes - deletes, 5);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.FirstNode(), nullptr);
    EXPECT_EQ(t.copies, 5);
}

TEST(VVarTree, AgreesWithStdSet)
{
    std::mt19937 rng(12345);
    IntTree t;
    std::set<int> ref;
    for (int batch = 0; batch < 200; ++batch) {
        // The narrow range makes repeated inserts and successful removals common; the wide one
        // lets the tree grow.
        int range = batch % 2 ? 100 : 5000;
        for (int op = 0; op < 100; ++op) {
            int k = static_cast<int>(rng() % range);
            switch (rng() % 3) {
            case 0: {
                bool fresh = ref.insert(k).second;
                void* e = t.Put(k, VVarTree::Insert);
                ASSERT_EQ(e != nullptr, fresh) << k;
                break;
            }
            case 1:
                ASSERT_EQ(t.Remove(&k), static_cast<int>(ref.erase(k))) << k;
                break;
            default:
                ASSERT_EQ(t.Has(k), ref.count(k) == 1) << k;
                break;
            }
        }
        ASSERT_EQ(t.VerifyTree(), 0) << "batch " << batch;
        ASSERT_EQ(t.Count(), static_cast<int>(ref.size()));
        ASSERT_EQ(t.InOrder(), std::vector<int>(ref.begin(), ref.end()));
        ASSERT_EQ(ShapeFaults(t, false), 0) << "batch " << batch;
        // One rotation per removal keeps the tree shallow all the same.
        ASSERT_LE(t.Root() ? t.Root()->h : 0, 40) << "batch " << batch;
    }
    // A leaked copy would make the left side too large, and a double deletion too small.
    EXPECT_EQ(t.copies - t.deletes, t.Count());
}

TEST(VVarTree, DumpTree)
{
    IntTree t;
    Build(t, { 2, 1, 3 });
    DebugCapture cap;
    t.DumpTree();
    // The right subtree is printed first, with two spaces for each level, like the tree turned on
    // its side.
    EXPECT_EQ(cap.lines, (std::vector<std::string> { "  3\n", "2\n", "  1\n" }));
}

TEST(VVarTree, VerifyTreeReportsFaults)
{
    IntTree t;
    Build(t, { 2, 1, 3 });
    // Each block below damages the tree by hand, looks at the report and undoes the damage,
    // because the next block and the clearing at the end need it whole.
    VarTreeNode* root = t.Root();

    {
        // Out of order: the left child made larger than its parent.
        DebugCapture cap;
        *static_cast<int*>(root->l->Value()) = 5;
        EXPECT_EQ(t.VerifyTree(), 1);
        EXPECT_EQ(
            cap.lines, (std::vector<std::string> { "Nodes are out of order!\n", "5\n", "2\n" }));
        *static_cast<int*>(root->l->Value()) = 1;
    }
    {
        // A node lost from the walk: the count no longer matches.
        DebugCapture cap;
        VarTreeNode* right = root->r;
        // The node is unlinked without lowering the count, so the walk sees 2 of 3.
        root->r = nullptr;
        EXPECT_EQ(t.VerifyTree(), 1);
        EXPECT_EQ(cap.lines,
            (std::vector<std::string> { "Expected 3 nodes, but only saw 2!\n", "2\n", "  1\n" }));
        root->r = right;
    }
    {
        DebugCapture cap;
        // Only the parent link is wrong; the dump descends through child links, so it still
        // reaches 3 and flags it first.
        root->r->p = root->l;
        t.DumpTree();
        EXPECT_EQ(
            cap.lines, (std::vector<std::string> { "ORPHANED NODE!\n", "  3\n", "2\n", "  1\n" }));
        root->r->p = root;
    }
    EXPECT_EQ(t.VerifyTree(), 0);
}

} // namespace
