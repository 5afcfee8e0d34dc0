// Dictionaries that keep names sorted in a balanced tree, several values
// per name (StrBufTree), optionally remembering the order of the sets
// (StrBufTreeIdx).
#pragma once

#include "support/strdict.h"
#include "support/vararray.h"
#include "support/vvartree.h"

struct StrArrTreeItem {
    StrBuf var;
    VarArray vals; // StrBuf*, in the order set
};

class StrArrVTree : public VVarTree {
public:
    StrArrVTree() = default;
    ~StrArrVTree() override { Clear(); }

    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void* e, StrBuf& buf) const override;
    using VVarTree::Dump;

    StrArrTreeItem* GetItem(const StrRef& name);
    StrArrTreeItem* PutItem(const StrRef& name, Error* e);
    void RemoveItem(const StrRef& name);

private:
    // Reused as the search key, so lookups allocate nothing once warm.
    StrArrTreeItem probe;
};

class StrBufTree;

class StrTreeIterator : public StrDictIterator {
public:
    explicit StrTreeIterator(StrBufTree* t) : tree(t) { Reset(); }
    int Get(StrRef& var, StrRef& val) override;
    void Next() override;
    void Reset() override;

private:
    VarTreeNode* node = nullptr;
    StrBufTree* tree;
    int i = 0;
};

class StrBufTree : public StrDict {
public:
    StrBufTree() = default;
    explicit StrBufTree(StrDict& from) { CopyVars(from); }
    StrBufTree& operator=(StrDict& from)
    {
        CopyVars(from);
        return *this;
    }
    ~StrBufTree() override;

    StrDictIterator* GetIterator() override;

    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VClear() override { tree.Clear(); }
    int VGetCount() override { return tree.Count(); }

protected:
    // The value just stored, or null when the insertion failed.
    StrBuf* SetValue(const StrPtr& var, const StrPtr& val, StrArrTreeItem** item);

    StrArrVTree tree;

private:
    StrTreeIterator* treeIterator = nullptr;
    friend class StrTreeIterator;
};

class StrBufTreeIdx : public StrBufTree {
public:
    StrBufTreeIdx() = default;
    ~StrBufTreeIdx() override;

    StrDictIterator* GetIterator() override { return StrDict::GetIterator(); }

    using StrDict::VSetVar;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VClear() override;
    int VGetCount() override { return keyArray.Count(); }

private:
    struct VarVal {
        StrBuf* varp;
        StrBuf* valp;
    };

    VarArray keyArray; // VarVal*, one per set
};
