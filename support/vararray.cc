/*
 * Holds untyped pointers in a heap table that grows by half plus 75 slots, and adds sorting,
 * duplicate removal and two-array set operations on top. Index checks go by the element count, not
 * the capacity. Uniq compares neighbours and Diff walks both arrays in step, so both need input
 * already ordered by the same Compare. Diff is driven by a table that gives, for an operation and
 * a comparison outcome, what happens to each array's current element.
 */
#include "support/vararray.h"

#include <climits>
#include <cstring>
#include <new>

#include "support/z9debug.h"

VarArray::VarArray() : maxElems(0), numElems(0), elems(nullptr) { }

VarArray::VarArray(int max) : maxElems(0), numElems(0), elems(nullptr)
{
    if (max > 0) {
        elems = new void*[max];
        maxElems = max;
    }
}

VarArray::~VarArray()
{
    if (z9debug.Level(DT_RECORDS) > 3)
        z9debug.printf("~VarArray %d/%d\n", numElems, maxElems);
    delete[] elems;
}

bool VarArray::Grow(bool mayThrow)
{
    // Computed in 64 bits so that the INT_MAX test sees the true figure. Capacity 0 grows to 75,
    // 75 to 187 (375 / 2), 187 to 355.
    long long want = (3LL * maxElems + 150) / 2;
    void** tab = nullptr;
    if (want <= INT_MAX)
        tab = mayThrow ? new void*[want] : new (std::nothrow) void*[want];
    if (!tab) {
        if (mayThrow)
            throw std::bad_alloc();
        return false;
    }

    if (numElems)
        memcpy(tab, elems, numElems * sizeof(void*));
    delete[] elems;
    elems = tab;
    maxElems = static_cast<int>(want);

    if (z9debug.Level(DT_RECORDS) > 4)
        z9debug.printf("VarArray extend %d\n", maxElems);
    return true;
}

void** VarArray::New(bool justAlloc)
{
    if (justAlloc)
        return Grow(false) ? elems : nullptr;
    if (numElems >= maxElems)
        Grow(true);
    // The slot is not initialised, so the caller must fill it, and the address holds only until
    // the table next grows.
    return &elems[numElems++];
}

void VarArray::Remove(int i)
{
    if (!Valid(i))
        return;
    memmove(&elems[i], &elems[i + 1], (numElems - i - 1) * sizeof(void*));
    --numElems;
}

void* VarArray::Replace(int i, void* e)
{
    if (!Valid(i))
        return nullptr;
    void* old = elems[i];
    elems[i] = e;
    return old;
}

void VarArray::Move(int from, int to)
{
    if (Valid(from) && Valid(to))
        elems[to] = elems[from];
}

void VarArray::Swap(int i, int j)
{
    if (!Valid(i) || !Valid(j))
        return;
    void* t = elems[i];
    elems[i] = elems[j];
    elems[j] = t;
}

void VarArray::Swap(int i, int j, int n)
{
    if (n <= 0 || !Valid(i) || !Valid(j) || n > numElems - i || n > numElems - j)
        return;
    for (int k = 0; k < n; ++k) {
        void* t = elems[i + k];
        elems[i + k] = elems[j + k];
        elems[j + k] = t;
    }
}

void VarArray::SetCount(int n)
{
    if (n >= 0 && n <= maxElems)
        numElems = n;
}

int VarArray::WillGrow(int n) const
{
    // With capacity 100 and 80 elements: n = 20 fits and gives 0, n = 30 gives 225 (450 / 2), and
    // n = 120, above the capacity itself, gives 255 (510 / 2).
    if (maxElems < n)
        return (3 * n + 150) / 2;
    if (maxElems >= n + numElems)
        return 0;
    return (3 * maxElems + 150) / 2;
}

using enum VVarSetAct;

// The three rows of an operation stand for: this array's element is smaller, the other's is
// smaller, both are equal. OpDiff destroys equal pairs; OpIntersect leaves the common elements
// here and the unmatched rest of the other array there; OpMerge keeps the other array's element of
// an equal pair.
const VVarSetActPair VVarSetActs[9] = {
    // OpDiff
    { PutOut, Stay },
    { Stay, PutOut },
    { Free, Free },
    // OpIntersect
    { Free, Stay },
    { Stay, PutOut },
    { PutOut, Free },
    // OpMerge
    { Put3rd, Stay },
    { Stay, Put3rd },
    { Free, Put3rd },
};

VVarArray::~VVarArray() = default;

int VVarArray::Med3(int a, int b, int c) const
{
    void** t = elems;
    if (Compare(t[a], t[b]) < 0)
        return Compare(t[b], t[c]) < 0 ? b : (Compare(t[a], t[c]) < 0 ? c : a);
    return Compare(t[b], t[c]) > 0 ? b : (Compare(t[a], t[c]) < 0 ? a : c);
}

// Returns false when more than maxMoves moves were needed (maxMoves < 0:
// no limit); the range is then only partly sorted.
bool VVarArray::InsertionSort(int first, int n, int maxMoves)
{
    void** t = elems;
    int moves = 0;
    for (int m = first + 1; m < first + n; ++m) {
        for (int l = m; l > first && Compare(t[l - 1], t[l]) > 0; --l) {
            void* x = t[l];
            t[l] = t[l - 1];
            t[l - 1] = x;
            if (maxMoves >= 0 && ++moves > maxMoves)
                return false;
        }
    }
    return true;
}

// Three-way quicksort: equal keys are gathered at both ends while
// partitioning and swapped into the middle afterwards, so runs of equal
// elements cost nothing further. A partition that moved nothing suggests a
// nearly sorted range: insertion sort is tried, up to a bounded number of
// moves.
void VVarArray::Sort(int first, int n)
{
    if (first < 0 || n < 0 || first > numElems || n > numElems - first)
        return;

    void** t = elems;
    auto swap = [t](int i, int j) {
        void* x = t[i];
        t[i] = t[j];
        t[j] = x;
    };
    auto vecswap = [t](int i, int j, int k) {
        for (; k > 0; --k, ++i, ++j) {
            void* x = t[i];
            t[i] = t[j];
            t[j] = x;
        }
    };

    // Each pass recurses into the part below the pivot and loops on the part above it; fewer than
    // 7 elements go to the plain insertion sort.
    while (n >= 7) {
        int pm = first + n / 2;
        if (n > 7) {
            int pl = first;
            int pn = first + n - 1;
            // Above 40 elements the pivot is a median of three medians. For n = 80, d is 10 and
            // the offsets sampled are 0, 10, 20, then 30, 40, 50, then 59, 69, 79.
            if (n > 40) {
                int d = n / 8;
                pl = Med3(pl, pl + d, pl + 2 * d);
                pm = Med3(pm - d, pm, pm + d);
                pn = Med3(pn - 2 * d, pn - d, pn);
            }
            pm = Med3(pl, pm, pn);
        }
        swap(first, pm);

        // While partitioning, keys equal to the pivot lie before pa and after pd, smaller ones
        // from pa to pb - 1, larger ones from pc + 1 to pd, and pb to pc is still unread.
        int pa = first + 1, pb = first + 1;
        int pc = first + n - 1, pd = first + n - 1;
        bool swapped = false;
        for (;;) {
            int r;
            while (pb <= pc && (r = Compare(t[pb], t[first])) <= 0) {
                if (r == 0) {
                    swapped = true;
                    swap(pa++, pb);
                }
                ++pb;
            }
            while (pb <= pc && (r = Compare(t[pc], t[first])) >= 0) {
                if (r == 0) {
                    swapped = true;
                    swap(pc, pd--);
                }
                --pc;
            }
            if (pb > pc)
                break;
            swap(pb++, pc--);
            swapped = true;
        }

        int pn = first + n;
        // Swapping the shorter of the two runs is enough: with 2 equal and 5 smaller keys, 2 swaps
        // bring the equal ones next to the middle.
        int s = pa - first < pb - pa ? pa - first : pb - pa;
        vecswap(first, pb - s, s);
        s = pd - pc < pn - pd - 1 ? pd - pc : pn - pd - 1;
        vecswap(pb, pn - s, s);

        // The equal run now sits between the two parts, so an insertion
        // sort never moves an element across it and an abandoned one
        // leaves both parts intact.
        if (!swapped && InsertionSort(first, n, 1024))
            return;

        int left = pb - pa;
        int right = pd - pc;
        if (left > 1)
            Sort(first, left);
        if (right <= 1)
            return;
        first = pn - right;
        n = right;
    }
    InsertionSort(first, n, -1);
}

void VVarArray::Uniq()
{
    if (numElems < 2)
        return;
    // kept is the last slot retained, so the first of each equal run survives: 1 1 2 3 3 becomes 1
    // 2 3.
    int kept = 0;
    for (int i = 1; i < numElems; ++i)
        if (Compare(elems[kept], elems[i]) != 0)
            elems[++kept] = elems[i];
    numElems = kept + 1;
}

void VVarArray::Diff(Op op, VarArray& other)
{
    VarArray third(op == OpMerge ? numElems + other.numElems : 0);

    int j = 0, jOut = 0; // this array: read, write
    int i = 0, iOut = 0; // other: read, write

    // An element is written no further along than it was read, so PutOut never covers one still
    // unread.
    auto act = [&](VVarSetAct a, VarArray& arr, int& in, int& out) {
        switch (a) {
        case Stay:
            return;
        case PutOut:
            arr.elems[out++] = arr.elems[in++];
            return;
        case Free:
            Destroy(arr.elems[in++]);
            return;
        case Put3rd:
            third.Put(arr.elems[in++]);
            return;
        }
    };

    while (j < numElems || i < other.numElems) {
        int outcome;
        // An exhausted array counts as the larger side. The first two rows of each operation give
        // Stay to that side, so it is not read past its end.
        if (i >= other.numElems)
            outcome = 0;
        else if (j >= numElems)
            outcome = 1;
        else {
            int c = Compare(elems[j], other.elems[i]);
            outcome = c < 0 ? 0 : c > 0 ? 1 : 2;
        }
        const VVarSetActPair& row = VVarSetActs[op * 3 + outcome];
        act(row.mine, *this, j, jOut);
        act(row.theirs, other, i, iOut);
    }

    numElems = jOut;
    other.numElems = iOut;

    if (op == OpMerge) {
        // The merged table changes owner; third is emptied so that its destructor does not free
        // it.
        delete[] elems;
        elems = third.elems;
        maxElems = third.maxElems;
        numElems = third.numElems;
        third.elems = nullptr;
        third.maxElems = third.numElems = 0;
    }
}
