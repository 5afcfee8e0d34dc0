/*
 * Implements two growing tables of name and value entries with the same logic, one copying its
 * text and one holding views. Setting appends without looking for an existing entry, so a name can
 * occur more than once. Lookups by name go through Find, which asks the index for a position,
 * while lookups by number read the position directly. Removing and clearing shorten the live range
 * but keep the entry objects, which later sets fill again. Code that moves or renames live entries
 * invalidates the index.
 */
#include "support/strbufdict.h"

#include <cstring>
#include <utility>

// ---- StrBufDict ----

StrBufDict::~StrBufDict()
{
    // Runs to tabSize, not tabLength, because the spare entries past the live range are owned too.
    for (int i = 0; i < tabSize; ++i)
        delete static_cast<StrBufEntry*>(elems.Get(i));
}

// at receives the position only on a match; on a miss it is left untouched.
StrBufEntry* StrBufDict::Find(const StrPtr& var, int* at)
{
    int i = index.Find(var.Text(), tabLength,
        [this](int k) { return static_cast<StrBufEntry*>(elems.Get(k))->var.Text(); });
    if (i < 0)
        return nullptr;
    if (at)
        *at = i;
    return static_cast<StrBufEntry*>(elems.Get(i));
}

StrPtr* StrBufDict::VGetVar(const StrPtr& var)
{
    StrBufEntry* e = Find(var, nullptr);
    return e ? &e->val : nullptr;
}

void StrBufDict::VSetVar(const StrPtr& var, const StrPtr& val)
{
    // Allocates only when no spare is left: with tabLength 3 and tabSize 4, the set refills slot
    // 3.
    if (tabLength == tabSize) {
        elems.Put(new StrBufEntry);
        ++tabSize;
    }
    StrBufEntry* e = static_cast<StrBufEntry*>(elems.Get(tabLength));
    e->var.Set(var);
    e->val.Set(val);
    ++tabLength;
}

void StrBufDict::VRemoveVar(const StrPtr& var)
{
    int k;
    if (!Find(var, &k))
        return;
    // The last entry takes the removed one's place.
    --tabLength;
    // With a, b, c, d, removing b gives k = 1 and tabLength = 3; the swap leaves a, d, c live and
    // parks b's entry in slot 3.
    elems.Exchange(k, tabLength);
    index.Invalidate();
}

int StrBufDict::VGetVarX(int i, StrRef& var, StrRef& val)
{
    if (i < 0 || i >= tabLength)
        return 0;
    StrBufEntry* e = static_cast<StrBufEntry*>(elems.Get(i));
    var.Set(e->var);
    val.Set(e->val);
    return 1;
}

// Scans in table order and returns the first value whose name starts with prefix. An empty prefix
// compares zero characters, so it matches the first entry.
StrPtr* StrBufDict::GetVarN(const StrPtr& prefix)
{
    for (int i = 0; i < tabLength; ++i) {
        StrBufEntry* e = static_cast<StrBufEntry*>(elems.Get(i));
        if (!strncmp(e->var.Text(), prefix.Text(), prefix.Length()))
            return &e->val;
    }
    return nullptr;
}

// Hands back the entry's name buffer, not its value. A missing name is added first with a null
// value; sets append, so it then sits at tabLength - 1.
StrBuf& StrBufDict::KeepOne(const StrPtr& var)
{
    StrBufEntry* e = Find(var, nullptr);
    if (!e) {
        VSetVar(var, StrRef::null);
        e = static_cast<StrBufEntry*>(elems.Get(tabLength - 1));
    }
    // The caller may rename the entry.
    index.Invalidate();
    return e->var;
}

// ---- StrPtrDict ----

StrPtrDict::~StrPtrDict()
{
    for (int i = 0; i < tabSize; ++i)
        delete static_cast<StrPtrEntry*>(elems.Get(i));
}

StrPtrEntry* StrPtrDict::Find(const StrPtr& var, int* at)
{
    int i = index.Find(var.Text(), tabLength,
        [this](int k) { return static_cast<StrPtrEntry*>(elems.Get(k))->var.Text(); });
    if (i < 0)
        return nullptr;
    if (at)
        *at = i;
    return static_cast<StrPtrEntry*>(elems.Get(i));
}

StrPtr* StrPtrDict::VGetVar(const StrPtr& var)
{
    StrPtrEntry* e = Find(var, nullptr);
    return e ? &e->val : nullptr;
}

void StrPtrDict::VSetVar(const StrPtr& var, const StrPtr& val)
{
    // Spare entries are reused as in StrBufDict, but Set here only points the entry at the
    // caller's text.
    if (tabLength == tabSize) {
        elems.Put(new StrPtrEntry);
        ++tabSize;
    }
    StrPtrEntry* e = static_cast<StrPtrEntry*>(elems.Get(tabLength));
    e->var.Set(var);
    e->val.Set(val);
    ++tabLength;
}

void StrPtrDict::VRemoveVar(const StrPtr& var)
{
    int k;
    if (!Find(var, &k))
        return;
    // The last entry takes the removed one's place.
    --tabLength;
    elems.Exchange(k, tabLength);
    // Two positions now hold different names, so what the index knew of them no longer applies.
    index.Invalidate();
}

int StrPtrDict::VGetVarX(int i, StrRef& var, StrRef& val)
{
    if (i < 0 || i >= tabLength)
        return 0;
    StrPtrEntry* e = static_cast<StrPtrEntry*>(elems.Get(i));
    var.Set(e->var);
    val.Set(e->val);
    return 1;
}
