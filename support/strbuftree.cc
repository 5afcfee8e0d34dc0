/*
 * Stores variables in a tree sorted by name, where one item holds a name and the list of values
 * set for it. A set finds or creates the item and appends a new buffer, so earlier values stay.
 * Reads by name return the first value, while the tree's iterator walks through all the values of
 * each name. The indexed variant also records each set in an array of pointers into the items and
 * answers numbered reads from it in set order. Those records own no text, so they must not be used
 * after their item is freed.
 */
#include "support/strbuftree.h"

#include <cstring>

#include "support/error.h"

// ---- StrArrVTree ----

int StrArrVTree::Compare(const void* a, const void* b) const
{
    // Compares byte by byte and case-sensitively, so "B" sorts before "a" in ASCII.
    return strcmp(static_cast<const StrArrTreeItem*>(a)->var.Text(),
        static_cast<const StrArrTreeItem*>(b)->var.Text());
}

// Copies the value pointers, not the buffers, and Delete frees those buffers, so the source must
// not go on owning them. PutItem passes probe, whose list is empty.
void* StrArrVTree::Copy(const void* src) const
{
    const StrArrTreeItem* s = static_cast<const StrArrTreeItem*>(src);
    StrArrTreeItem* item = new StrArrTreeItem;
    item->var.Set(s->var);
    for (int i = 0; i < s->vals.Count(); ++i)
        item->vals.Put(s->vals.Get(i));
    return item;
}

void StrArrVTree::Delete(void* e) const
{
    StrArrTreeItem* item = static_cast<StrArrTreeItem*>(e);
    for (int i = 0; i < item->vals.Count(); ++i)
        delete static_cast<StrBuf*>(item->vals.Get(i));
    delete item;
}

void StrArrVTree::Dump(void* e, StrBuf& buf) const
{
    buf.Set(static_cast<StrArrTreeItem*>(e)->var);
}

// Even a lookup writes the shared probe. The returned item belongs to the tree, and null means the
// name is not there.
StrArrTreeItem* StrArrVTree::GetItem(const StrRef& name)
{
    probe.var.Set(name);
    return static_cast<StrArrTreeItem*>(Get(&probe));
}

StrArrTreeItem* StrArrVTree::PutItem(const StrRef& name, Error* e)
{
    if (StrArrTreeItem* item = GetItem(name))
        return item;
    // probe holds the name and no values: the stored copy starts empty.
    return static_cast<StrArrTreeItem*>(Put(&probe, e, Upsert));
}

// Takes the name out together with all its values.
void StrArrVTree::RemoveItem(const StrRef& name)
{
    probe.var.Set(name);
    Remove(&probe);
}

// ---- StrTreeIterator ----

int StrTreeIterator::Get(StrRef& var, StrRef& val)
{
    // A null node marks the end of the walk; reading a pair does not move on.
    if (!node)
        return 0;
    StrArrTreeItem* item = static_cast<StrArrTreeItem*>(node->Value());
    var.Set(item->var);
    StrBuf* v = static_cast<StrBuf*>(item->vals.Get(i));
    if (v)
        val.Set(*v);
    else
        val.Set(StrRef::null);
    return 1;
}

void StrTreeIterator::Next()
{
    if (!node)
        return;
    StrArrTreeItem* item = static_cast<StrArrTreeItem*>(node->Value());
    // With a holding 1 and 2, and b holding 3, the walk gives a=1, a=2, b=3: the values run out
    // before the node advances.
    if (i + 1 < item->vals.Count()) {
        ++i;
        return;
    }
    node = node->Next();
    i = 0;
}

void StrTreeIterator::Reset()
{
    node = tree->tree.FirstNode();
    i = 0;
}

// ---- StrBufTree ----

StrBufTree::~StrBufTree() { delete treeIterator; }

// There is one iterator per dictionary and it restarts on each call, so a nested walk over the
// same dictionary would move the outer one.
StrDictIterator* StrBufTree::GetIterator()
{
    if (treeIterator)
        treeIterator->Reset();
    else
        treeIterator = new StrTreeIterator(this);
    return treeIterator;
}

StrPtr* StrBufTree::VGetVar(const StrPtr& var)
{
    StrArrTreeItem* item = tree.GetItem(StrRef(var));
    if (!item)
        return nullptr;
    return static_cast<StrBuf*>(item->vals.Get(0));
}

// The returned buffer is owned by the tree item. itemp is written only on success, so callers test
// the result before using it.
StrBuf* StrBufTree::SetValue(const StrPtr& var, const StrPtr& val, StrArrTreeItem** itemp)
{
    Error e;
    StrArrTreeItem* item = tree.PutItem(StrRef(var), &e);
    if (!item)
        return nullptr; // the insertion's failure is not reported
    StrBuf* v = new StrBuf(val);
    item->vals.Put(v);
    if (itemp)
        *itemp = item;
    return v;
}

void StrBufTree::VSetVar(const StrPtr& var, const StrPtr& val) { SetValue(var, val, nullptr); }

void StrBufTree::VRemoveVar(const StrPtr& var) { tree.RemoveItem(StrRef(var)); }

// Counts names, not values: with a holding 1 and 2, and b holding 3, index 1 gives b=3. Each call
// walks from the first node, so the cost grows with i.
int StrBufTree::VGetVarX(int i, StrRef& var, StrRef& val)
{
    if (i < 0 || i >= tree.Count())
        return 0;
    VarTreeNode* n = tree.FirstNode();
    while (i-- > 0 && n)
        n = n->Next();
    if (!n)
        return 0;
    StrArrTreeItem* item = static_cast<StrArrTreeItem*>(n->Value());
    var.Set(item->var);
    StrBuf* v = static_cast<StrBuf*>(item->vals.Get(0));
    if (v)
        val.Set(*v);
    else
        val.Set(StrRef::null);
    return 1;
}

// ---- StrBufTreeIdx ----

StrBufTreeIdx::~StrBufTreeIdx()
{
    // Frees only the records; the names and values belong to the tree, which is destroyed
    // afterwards with the base class.
    for (int i = 0; i < keyArray.Count(); ++i)
        delete static_cast<VarVal*>(keyArray.Get(i));
}

void StrBufTreeIdx::VSetVar(const StrPtr& var, const StrPtr& val)
{
    StrArrTreeItem* item = nullptr;
    StrBuf* v = SetValue(var, val, &item);
    if (!v)
        return;
    // Both pointers last until the name is removed or the tree is cleared, since item and buffer
    // are separate allocations.
    keyArray.Put(new VarVal { &item->var, v });
}

void StrBufTreeIdx::VRemoveVar(const StrPtr& var)
{
    if (!VGetVar(var))
        return;
    // The index must drop exactly what the tree drops: the same exact name,
    // or it would point into a freed item.
    int kept = 0;
    // Compacts in place: kept never passes i, so no unread record is overwritten. Removing a from
    // a, b, a, c moves b to 0 and c to 1, and the count becomes 2.
    for (int i = 0; i < keyArray.Count(); ++i) {
        VarVal* vv = static_cast<VarVal*>(keyArray.Get(i));
        if (!strcmp(vv->varp->Text(), var.Text())) {
            delete vv;
            continue;
        }
        keyArray.Replace(kept++, vv);
    }
    keyArray.SetCount(kept);
    // Must come last, because the loop reads names through varp and this call frees them.
    StrBufTree::VRemoveVar(var);
}

int StrBufTreeIdx::VGetVarX(int i, StrRef& var, StrRef& val)
{
    // A name set twice has two records, so it appears at two positions, each with its own value.
    VarVal* vv = static_cast<VarVal*>(keyArray.Get(i));
    if (!vv)
        return 0;
    var.Set(*vv->varp);
    val.Set(*vv->valp);
    return 1;
}

void StrBufTreeIdx::VClear()
{
    for (int i = 0; i < keyArray.Count(); ++i)
        delete static_cast<VarVal*>(keyArray.Get(i));
    keyArray.Clear();
    StrBufTree::VClear();
}
