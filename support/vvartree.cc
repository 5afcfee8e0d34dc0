/*
 * Keeps copies of untyped elements in a binary search tree that is rebalanced by rotation after an
 * insertion or removal. Put walks down by Compare, links a leaf and rebalances from its parent;
 * RemoveNode unlinks a node and rebalances from the lowest node whose subtree changed. Nodes
 * create and free their elements through the tree's Copy and Delete and keep its count. Parent
 * links let Next, Prev and the tree's single cursor move in order without a stack.
 */
#include "support/vvartree.h"

#include <new>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9debug.h"

namespace {

int Height(const VarTreeNode* n) { return n ? n->h : 0; }

// Recomputes height and balance from the children; true when the balance
// changed.
bool Measure(VarTreeNode* n)
{
    // Uses the heights stored in the children, so they must be measured first: left 2 and right 1
    // give height 3, balance 1.
    int lh = Height(n->l), rh = Height(n->r);
    int old = n->b;
    n->h = 1 + (lh > rh ? lh : rh);
    n->b = lh - rh;
    return n->b != old;
}

} // namespace

VarTreeNode::VarTreeNode(VVarTree* tree, const void* e)
    : k(tree->Copy(e)), p(nullptr), l(nullptr), r(nullptr), b(0), h(1), t(tree)
{
    ++t->count;
}

VarTreeNode::~VarTreeNode()
{
    // A null t marks a node whose element is not to be freed or counted, as when the tree itself
    // is being destroyed.
    if (t) {
        t->Delete(k);
        --t->count;
    }
    delete l;
    delete r;
}

VarTreeNode* VarTreeNode::Next() const
{
    // The successor is the leftmost node of the right subtree or, without one, the first ancestor
    // reached from its left side; after the largest element that is null.
    const VarTreeNode* n = this;
    if (n->r) {
        n = n->r;
        while (n->l)
            n = n->l;
        return const_cast<VarTreeNode*>(n);
    }
    while (n->p && n->p->r == n)
        n = n->p;
    return n->p;
}

VarTreeNode* VarTreeNode::Prev() const
{
    const VarTreeNode* n = this;
    if (n->l) {
        n = n->l;
        while (n->r)
            n = n->r;
        return const_cast<VarTreeNode*>(n);
    }
    while (n->p && n->p->l == n)
        n = n->p;
    return n->p;
}

void VarTreeNode::Dump(int level) const
{
    // The right subtree is printed first, so the output reads as the tree turned on its side,
    // largest element on top.
    if (r) {
        if (r->p != this)
            z9debug.printf("ORPHANED NODE!\n");
        r->Dump(level + 1);
    }
    z9debug.printf("%*s", 2 * level, "");
    t->Dump(k);
    if (l) {
        if (l->p != this)
            z9debug.printf("ORPHANED NODE!\n");
        l->Dump(level + 1);
    }
}

VVarTree::~VVarTree()
{
    // A subclass that did not clear leaves its elements behind; the
    // nodes at least go, without calling the (no longer reachable) Delete.
    VarTreeNode* n = root;
    while (n) {
        if (n->l) {
            n = n->l;
        } else if (n->r) {
            n = n->r;
        } else {
            VarTreeNode* up = n->p;
            if (up) {
                if (up->l == n)
                    up->l = nullptr;
                else
                    up->r = nullptr;
            }
            n->t = nullptr;
            delete n;
            n = up;
        }
    }
}

int VVarTree::CanPut(Error*) { return 1; }

void* VVarTree::CopyOver(void* stored, const void* src) const
{
    // The stored element is gone before src is read, so the two must be distinct; Put skips the
    // call when they are the same pointer.
    Delete(stored);
    return Copy(src);
}

void VVarTree::Dump(void* e) const
{
    StrBuf buf;
    Dump(e, buf);
    z9debug.printf("%s\n", buf.Text());
}

void VVarTree::Clear()
{
    delete root;
    root = nullptr;
    iterNode = nullptr;
    count = 0;
}

void VVarTree::Relink(VarTreeNode* parent, VarTreeNode* from, VarTreeNode* to)
{
    if (!parent)
        root = to;
    else if (parent->l == from)
        parent->l = to;
    else
        parent->r = to;
}

VarTreeNode* VVarTree::RotateLeft(VarTreeNode* x)
{
    VarTreeNode* y = x->r;
    // Keys under y's left child lie between x and y, so that subtree can move across to x.
    x->r = y->l;
    if (y->l)
        y->l->p = x;
    y->p = x->p;
    Relink(x->p, x, y);
    y->l = x;
    x->p = y;
    // x is now below y and must be measured first.
    Measure(x);
    Measure(y);
    return y;
}

VarTreeNode* VVarTree::RotateRight(VarTreeNode* x)
{
    VarTreeNode* y = x->l;
    x->l = y->r;
    if (y->r)
        y->r->p = x;
    y->p = x->p;
    Relink(x->p, x, y);
    y->r = x;
    x->p = y;
    Measure(x);
    Measure(y);
    return y;
}

VarTreeNode* VVarTree::Rotate(VarTreeNode* x)
{
    // If the heavy child leans the other way, it is turned first. Inserting 1, 3, 2 gives node 1
    // balance -2 and node 3 balance 1; 3 goes right, then 1 goes left, and 2 ends on top.
    if (x->b < -1) {
        if (x->r->b > 0)
            RotateRight(x->r);
        return RotateLeft(x);
    }
    if (x->l->b < 0)
        RotateLeft(x->l);
    return RotateRight(x);
}

// Walks up from n until a balance stays as it was. The first node out of
// balance is rotated, once; above it only heights and balances are
// brought up to date.
void VVarTree::Rebalance(VarTreeNode* n)
{
    for (; n; n = n->p) {
        if (!Measure(n))
            return;
        if (n->b < -1 || n->b > 1) {
            for (VarTreeNode* up = Rotate(n)->p; up; up = up->p) {
                int oldh = up->h;
                Measure(up);
                // With the height unchanged, no ancestor can be affected.
                if (up->h == oldh)
                    break;
            }
            return;
        }
    }
}

void* VVarTree::Put(void* e, Error* err, PutMode mode)
{
    if (!CanPut(err))
        return nullptr;

    VarTreeNode* parent = nullptr;
    VarTreeNode* n = root;
    int c = 0;
    while (n) {
        c = Compare(e, n->k);
        if (c == 0)
            break;
        parent = n;
        n = c < 0 ? n->l : n->r;
    }

    if (n) {
        if (mode == Insert)
            return nullptr;
        if (n->k != e)
            n->k = CopyOver(n->k, e);
        return n->k;
    }

    if (mode == Update)
        return nullptr;

    VarTreeNode* node;
    // Nothing is linked yet, so a failed allocation leaves the tree as it was.
    try {
        node = new VarTreeNode(this, e);
    } catch (const std::bad_alloc&) {
        if (err)
            err->Set(MsgDb::MaxMemory);
        return nullptr;
    }

    node->p = parent;
    if (!parent)
        root = node;
    else if (c < 0)
        parent->l = node;
    else
        parent->r = node;
    Rebalance(parent);
    return node->k;
}

VarTreeNode* VVarTree::Find(const void* key) const
{
    VarTreeNode* last = nullptr;
    for (VarTreeNode* n = root; n;) {
        last = n;
        int c = Compare(key, n->k);
        if (c == 0)
            return n;
        n = c < 0 ? n->l : n->r;
    }
    return last;
}

VarTreeNode* VVarTree::GetNode(const void* key) const
{
    for (VarTreeNode* n = root; n;) {
        int c = Compare(key, n->k);
        if (c == 0)
            return n;
        n = c < 0 ? n->l : n->r;
    }
    return nullptr;
}

void* VVarTree::Get(const void* key) const
{
    VarTreeNode* n = GetNode(key);
    return n ? n->k : nullptr;
}

int VVarTree::Remove(const void* key) { return RemoveNode(GetNode(key)); }

int VVarTree::RemoveNode(VarTreeNode* node)
{
    if (!node || node->t != this)
        return 0;

    // The cursor must not be left on freed memory; it moves on to the
    // element that would have been fetched after this one.
    if (iterNode == node)
        iterNode = node->Next();

    VarTreeNode* start;
    if (node->l && node->r) {
        // The successor s takes the place of a node with two children. It has no left child, so
        // its right subtree can move up into its old slot.
        VarTreeNode* s = node->r;
        while (s->l)
            s = s->l;
        if (s == node->r) {
            start = s;
        } else {
            start = s->p;
            start->l = s->r;
            if (s->r)
                s->r->p = start;
            s->r = node->r;
            s->r->p = s;
        }
        s->l = node->l;
        s->l->p = s;
        // Measure compares with the stored balance, so s must carry the removed node's for a
        // change to be noticed.
        s->b = node->b;
        s->h = node->h;
        s->p = node->p;
        Relink(node->p, node, s);
    } else {
        VarTreeNode* c = node->l ? node->l : node->r;
        if (c)
            c->p = node->p;
        Relink(node->p, node, c);
        start = node->p;
    }

    // Otherwise the destructor would free the subtrees that have just been relinked.
    node->l = node->r = nullptr;
    delete node;
    Rebalance(start);
    return 1;
}

void* VVarTree::Shift()
{
    VarTreeNode* n = FirstNode();
    if (!n)
        return nullptr;
    // Copied first, because RemoveNode frees the stored element.
    void* copy = Copy(n->k);
    RemoveNode(n);
    return copy;
}

VarTreeNode* VVarTree::FirstNode() const
{
    VarTreeNode* n = root;
    while (n && n->l)
        n = n->l;
    return n;
}

VarTreeNode* VVarTree::LastNode() const
{
    VarTreeNode* n = root;
    while (n && n->r)
        n = n->r;
    return n;
}

void VVarTree::Position(const void* key)
{
    if (!key) {
        iterNode = FirstNode();
        return;
    }
    // best is the smallest element so far that is not less than key. With 10, 20, 30 and key 15 it
    // becomes 20 and stays so; key 35 leaves it null.
    VarTreeNode* best = nullptr;
    for (VarTreeNode* n = root; n;) {
        if (Compare(key, n->k) <= 0) {
            best = n;
            n = n->l;
        } else {
            n = n->r;
        }
    }
    iterNode = best;
}

void* VVarTree::Fetch()
{
    if (!iterNode)
        return nullptr;
    // The cursor moves on before the element is returned, so the caller may remove that element.
    void* e = iterNode->k;
    iterNode = iterNode->Next();
    return e;
}

void VVarTree::DumpTree() const
{
    if (root)
        root->Dump(0);
}

int VVarTree::VerifyTree() const
{
    int faults = 0;
    int seen = 0;
    VarTreeNode* prev = nullptr;
    // A tree with broken links might cycle; more than count + 1 steps is
    // already a fault.
    for (VarTreeNode* n = FirstNode(); n && seen <= count; n = n->Next()) {
        ++seen;
        // Equal neighbours count as a fault too, since Put never adds a second equal element.
        if (prev && Compare(prev->k, n->k) >= 0) {
            z9debug.printf("Nodes are out of order!\n");
            Dump(prev->k);
            Dump(n->k);
            ++faults;
        }
        prev = n;
    }
    if (seen != count) {
        z9debug.printf("Expected %d nodes, but only saw %d!\n", count, seen);
        DumpTree();
        ++faults;
    }
    return faults;
}
