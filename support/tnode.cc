/*
 * Stores each key as a path of nodes, one per byte, with the item on the node where the key ends.
 * Nodes start with 256 child slots; trimming cuts these to the occupied range, and insert widens a
 * trimmed node again when it must pass through it. Lookups go through Child, which handles both
 * forms. Each change of width also adjusts the shared memuse total.
 */
#include "support/tnode.h"

#include <cstddef>
#include <vector>

// With 8-byte pointers this is 24 bytes of node plus 2048 of child slots.
static_assert(sizeof(Tnode) + 256 * sizeof(Tnode*) == 2072, "a new node is counted as 2072 bytes");

int Tnode::memuse = 0;
int Tnode::nodes = 0;

Tnode::Tnode()
    : children(new Tnode*[fullWidth]()), nofkids(fullWidth), offset(0), EndOfCmdInvokes(nullptr)
{
    memuse += sizeof(Tnode) + fullWidth * sizeof(Tnode*);
    ++nodes;
}

Tnode::~Tnode()
{
    // Recursion goes as deep as the longest key below this node.
    for (int i = 0; i < nofkids; ++i)
        delete children[i];
    delete[] children;
    memuse -= sizeof(Tnode) + nofkids * sizeof(Tnode*);
    --nodes;
}

Tnode* Tnode::Child(unsigned char c) const
{
    // With offset 97 and nofkids 4, byte 100 gives slot 3, while 96 gives -1 and 101 gives 4, both
    // null.
    int i = c - offset;
    return i >= 0 && i < nofkids ? children[i] : nullptr;
}

void Tnode::insert(const char* key, const void* item)
{
    Tnode* n = this;
    for (const unsigned char* k = reinterpret_cast<const unsigned char*>(key); *k; ++k) {
        // A trimmed node no longer covers every byte: widen it again
        // rather than index past its array.
        if (n->nofkids != fullWidth) {
            Tnode** full = new Tnode*[fullWidth]();
            for (int i = 0; i < n->nofkids; ++i)
                full[n->offset + i] = n->children[i];
            delete[] n->children;
            memuse += (fullWidth - n->nofkids) * sizeof(Tnode*);
            n->children = full;
            n->nofkids = fullWidth;
            n->offset = 0;
        }
        // A reference to the slot, so the new node is linked into its parent.
        Tnode*& next = n->children[*k];
        if (!next)
            next = new Tnode;
        n = next;
    }
    // An empty key lands on this node itself; a repeated key replaces the earlier item.
    n->EndOfCmdInvokes = item;
}

const void* Tnode::search(const char* key) const
{
    // Bounds are checked as in trimsearch, so a trimmed trie is safe here
    // too; on an untrimmed node the test always passes.
    return trimsearch(key);
}

void Tnode::TrimNode(Tnode* n)
{
    int lo = 0, hi = n->nofkids - 1;
    while (lo <= hi && !n->children[lo])
        ++lo;
    while (hi >= lo && !n->children[hi])
        --hi;

    int span = hi - lo + 1;
    if (span == n->nofkids)
        return;

    Tnode** kept = nullptr;
    if (span > 0) {
        kept = new Tnode*[span];
        for (int i = 0; i < span; ++i)
            kept[i] = n->children[lo + i];
    }
    delete[] n->children;
    memuse -= (n->nofkids - span) * sizeof(Tnode*);
    n->children = kept;
    // Adding to the old offset keeps a second trim right, since lo counts from the current first
    // slot.
    n->offset = span > 0 ? n->offset + lo : 0;
    n->nofkids = span;
}

void Tnode::Trim()
{
    std::vector<Tnode*> work { this };
    // Indexed because push_back may reallocate the vector.
    for (std::size_t i = 0; i < work.size(); ++i) {
        Tnode* n = work[i];
        TrimNode(n);
        for (int c = 0; c < n->nofkids; ++c)
            if (n->children[c])
                work.push_back(n->children[c]);
    }
}

const void* Tnode::trimsearch(const char* key) const
{
    const Tnode* n = this;
    for (const unsigned char* k = reinterpret_cast<const unsigned char*>(key); *k; ++k) {
        n = n->Child(*k);
        if (!n)
            return nullptr;
    }
    // A key that is only a prefix of others yields null, just like an absent one.
    return n->EndOfCmdInvokes;
}
