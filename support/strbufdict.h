// Dictionaries that keep variables in the order set: owned copies
// (StrBufDict) or views (StrPtrDict).
#pragma once

#include "support/dictindex.h"
#include "support/strdict.h"
#include "support/vararray.h"

// Allocated one by one and held by pointer, so a pointer to val stays in place when the table
// grows.
struct StrBufEntry {
    StrBuf var;
    StrBuf val;
};

class StrBufDict : public StrDict {
public:
    StrBufDict() = default;
    // CopyVars makes virtual calls, which reach this class's own overrides because its members are
    // already built when the body runs.
    explicit StrBufDict(StrDict& from) { CopyVars(from); }
    StrBufDict& operator=(StrDict& from)
    {
        CopyVars(from);
        return *this;
    }
    ~StrBufDict() override;

    // Returns null when no name starts with prefix.
    StrPtr* GetVarN(const StrPtr& prefix);
    StrBuf& KeepOne(const StrPtr& var);

    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    // Frees nothing: the entries become spares for later sets, so a pointer obtained earlier will
    // show whatever is stored there next.
    void VClear() override
    {
        tabLength = 0;
        index.Invalidate();
    }
    int VGetCount() override { return tabLength; }

private:
    StrBufEntry* Find(const StrPtr& var, int* index);

    // Owns the StrBufEntry objects: slots 0 to tabLength - 1 are live, and slots tabLength to
    // tabSize - 1 are spares.
    VarArray elems;
    DictIndex index;
    int tabSize = 0;
    int tabLength = 0;
};

// Holds references, so the text behind both must outlive the entry's use.
struct StrPtrEntry {
    StrRef var;
    StrRef val;
};

class StrPtrDict : public StrDict {
public:
    StrPtrDict() = default;
    ~StrPtrDict() override;

    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VClear() override
    {
        tabLength = 0;
        index.Invalidate();
    }
    int VGetCount() override { return tabLength; }

private:
    // Through index it reports the position found, which VRemoveVar needs for its swap.
    StrPtrEntry* Find(const StrPtr& var, int* index);

    VarArray elems;
    DictIndex index;
    // Counts the entries allocated; it never shrinks, and tabLength never exceeds it.
    int tabSize = 0;
    int tabLength = 0;
};
