/*
 * Implements two growable string tables with opposite ownership. StrArray allocates a StrBuf for
 * each entry, keeps the pointers in a StrVarArray and deletes them itself; sorting and lookup both
 * go through that table's Compare, so they share one case setting. Lookup is a binary search and
 * needs the array sorted first. StrPtrArray stores StrRef views in raw memory that it enlarges by
 * hand, and reports a failed allocation through its return value and an optional Error.
 */
#include "support/strarray.h"

#include <climits>
#include <new>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"

namespace {

const StrPtr* AsStr(const void* p) { return static_cast<const StrPtr*>(p); }

} // namespace

int StrVarArray::Compare(const void* a, const void* b) const
{
    const char* x = AsStr(a)->Text();
    const char* y = AsStr(b)->Text();
    return caseFolding ? StrPtr::XCompare(x, y) : StrPtr::CCompare(x, y);
}

StrArray::StrArray() : array(new StrVarArray) { }

StrArray::StrArray(int max) : array(new StrVarArray(max)) { }

StrArray::~StrArray()
{
    Clear();
    delete array;
}

StrBuf* StrArray::At(int i) const
{
    // Stored as StrPtr*, and every one of them is a StrBuf.
    return static_cast<StrBuf*>(static_cast<StrPtr*>(array->Get(i)));
}

void StrArray::Clear()
{
    // The strings go first: the table's Destroy does nothing, so emptying it before this loop
    // would lose the pointers.
    for (int i = 0; i < array->Count(); ++i)
        delete At(i);
    array->Clear();
}

StrBuf* StrArray::Put()
{
    StrBuf* s = new StrBuf;
    // Until the table holds the pointer nobody else owns the new string, so a throw while the
    // table grows must free it here.
    try {
        array->Put(static_cast<StrPtr*>(s));
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

void StrArray::Remove(int i)
{
    if (i < 0 || i >= array->Count())
        return;
    delete At(i);
    array->Remove(i);
}

void StrArray::Sort(int caseFolding)
{
    array->caseFolding = caseFolding;
    array->Sort();
}

// Narrows lo..hi until they meet. With "a", "c", "e" and key "d": mid 1 moves lo to 1, mid 2 moves
// hi to 2, then mid is 1 again, equal to lo, and lo jumps to hi, giving 2. Without that jump a
// range one wide would loop forever.
int StrArray::Search(const StrPtr* key) const
{
    int lo = 0, hi = array->Count();
    while (lo != hi) {
        int mid = (lo + hi) / 2;
        if (array->Compare(key, array->Get(mid)) <= 0)
            hi = mid;
        else if (lo == mid)
            lo = hi;
        else
            lo = mid;
    }
    return lo;
}

// Relies on the order left by Sort(); an entry added by Put() since then sits at the end and may
// be missed.
int StrArray::GetIndex(const StrPtr* key) const
{
    int i = Search(key);
    if (i < array->Count() && array->Compare(key, array->Get(i)) == 0)
        return i;
    return -1;
}

const StrBuf* StrArray::Find(const StrPtr* key) const
{
    int i = GetIndex(key);
    return i < 0 ? nullptr : At(i);
}

void StrArray::Copy(const StrArray* other)
{
    // Counted first: copying an array into itself adds each string once.
    int n = other->Count();
    for (int i = 0; i < n; ++i)
        Put()->Set(other->At(i));
}

StrPtrArray::StrPtrArray() : tabVal(nullptr), tabSize(0), tabLength(0) { }

// There is no Error to report to here, so a failed allocation leaves the table empty and the first
// Put() tries again.
StrPtrArray::StrPtrArray(int size) : StrPtrArray() { Extend(size, nullptr); }

StrPtrArray::~StrPtrArray() { ::operator delete(tabVal); }

bool StrPtrArray::Put(const StrPtr& v, Error* e)
{
    if (tabLength == tabSize) {
        // Grows by half plus 75 slots: 0 gives 75, and 75 gives 187. The sum is done in 64 bits so
        // that it can be checked before it is cut to int.
        long long want = (3LL * tabLength + 150) / 2;
        if (want > INT_MAX) {
            if (e)
                e->Set(MsgDb::MaxMemory);
            return false;
        }
        if (!Extend(static_cast<int>(want), e))
            return false;
    }
    new (&tabVal[tabLength++]) StrRef(v);
    return true;
}

bool StrPtrArray::Extend(int newSize, Error* e)
{
    if (tabSize >= newSize)
        return true;

    // Raw storage: only the used slots are ever constructed, so a large
    // request costs no more than its address space.
    void* raw = ::operator new(static_cast<size_t>(newSize) * sizeof(StrRef), std::nothrow);
    if (!raw) {
        if (e)
            e->Set(MsgDb::MaxMemory);
        return false;
    }

    // The old table is given up after the new one is complete, so a failed allocation above leaves
    // the array as it was. StrRef needs no destructor, so the old block is simply released.
    StrRef* tab = static_cast<StrRef*>(raw);
    for (int i = 0; i < tabLength; ++i)
        new (&tab[i]) StrRef(tabVal[i]);
    ::operator delete(tabVal);
    tabVal = tab;
    tabSize = newSize;

    if (z9debug.Level(DT_RECORDS) > 4)
        z9debug.printf("StrPtrArray extend %d\n", newSize);
    return true;
}
