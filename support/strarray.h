// Arrays of strings: StrArray owns copies and can sort and binary-search
// them; StrPtrArray holds views of text that the caller keeps alive.
#pragma once

#include "support/strbuf.h"
#include "support/vararray.h"

class Error;

// The table behind StrArray. Its elements are StrBuf objects, stored as
// StrPtr pointers so that a search key may be any StrPtr.
class StrVarArray : public VVarArray {
public:
    StrVarArray() = default;
    explicit StrVarArray(int max) : VVarArray(max) { }

    // Exact byte order when caseFolding is non-zero, ASCII-folded when 0.
    int Compare(const void* a, const void* b) const override;
    // StrArray frees its strings itself.
    void Destroy(void*) const override { }

    int caseFolding = 1;
};

class StrArray {
public:
    StrArray();
    explicit StrArray(int max);
    ~StrArray();

    StrArray(const StrArray&) = delete;
    StrArray& operator=(const StrArray&) = delete;

    void Clear();
    StrBuf* Put();
    // Null for an index outside 0..Count()-1.
    const StrBuf* Get(int i) const { return At(i); }
    StrBuf* Edit(int i) { return At(i); }
    void Remove(int i);
    int Count() const { return array->Count(); }

    // caseFolding 1 sorts by byte value, 0 ignoring ASCII case; callers
    // pass !StrPtr::caseUse.
    void Sort(int caseFolding);
    // On a sorted array: the first position whose string is not less than
    // key, Count() when all are.
    int Search(const StrPtr* key) const;
    int GetIndex(const StrPtr* key) const;
    const StrBuf* Find(const StrPtr* key) const;

    // Appends copies of all of other's strings.
    void Copy(const StrArray* other);

private:
    StrBuf* At(int i) const;

    StrVarArray* array;
};

class StrPtrArray {
public:
    StrPtrArray();
    explicit StrPtrArray(int size);
    ~StrPtrArray();

    StrPtrArray(const StrPtrArray&) = delete;
    StrPtrArray& operator=(const StrPtrArray&) = delete;

    // False, with MsgDb::MaxMemory on e, when the table cannot grow.
    bool Put(const StrPtr& v, Error* e);
    bool Extend(int newSize, Error* e);

    // Null for an index outside 0..Count()-1.
    const StrRef* Get(int i) const { return i >= 0 && i < tabLength ? &tabVal[i] : nullptr; }
    int Count() const { return tabLength; }

private:
    StrRef* tabVal;
    int tabSize;
    int tabLength;
};
