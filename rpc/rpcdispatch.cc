/*
 * Finds the table row for a function name. Tables are searched from the newest to the oldest,
 * until the search reaches those that AddAltDispatcher has folded into a trie, which then answers
 * for all of them at once. Tables added after that are still walked row by row, ahead of the trie.
 */
#include "rpc/rpcdispatch.h"

#include <cstring>

#include "support/tnode.h"

AltDispatcher::AltDispatcher() : trieNode(new Tnode) { }

AltDispatcher::~AltDispatcher() { delete trieNode; }

RpcDispatcher::~RpcDispatcher() { ClearAltDispatcher(); }

// The table must end with a row whose opName is null, since the walks stop only there.
void RpcDispatcher::Add(const RpcDispatch* table)
{
    dispatches.Put(const_cast<RpcDispatch*>(table));
}

const RpcDispatch* RpcDispatcher::Find(const StrPtr& name) const
{
    const char* text = name.Text();
    size_t len = name.Length();
    // A name with an embedded NUL matches nothing; strcmp alone would accept it on its leading
    // part.
    bool plain = strlen(text) == len;

    for (int i = dispatches.Count() - 1; i >= 0; --i) {
        if (altDispatcher && i == altindex) {
            if (!plain)
                return nullptr;
            return static_cast<const RpcDispatch*>(altDispatcher->trieNode->trimsearch(text));
        }
        const RpcDispatch* row = static_cast<const RpcDispatch*>(dispatches.Get(i));
        for (; row->opName; ++row)
            if (plain && !strcmp(row->opName, text))
                return row;
    }
    return nullptr;
}

int RpcDispatcher::AddAltDispatcher()
{
    ClearAltDispatcher();
    altDispatcher = new AltDispatcher;
    // Tables in registration order, rows in table order: a later row of
    // the same name replaces an earlier one, as in the linear walk.
    for (int i = 0; i < dispatches.Count(); ++i) {
        const RpcDispatch* row = static_cast<const RpcDispatch*>(dispatches.Get(i));
        for (; row->opName; ++row)
            altDispatcher->trieNode->insert(row->opName, row);
    }
    altDispatcher->trieNode->Trim();
    altDispatcher->final = true;
    // With three tables this is 2; a fourth gets index 3, so Find tries it before the trie.
    altindex = dispatches.Count() - 1;
    return altindex;
}

void RpcDispatcher::ClearAltDispatcher()
{
    delete altDispatcher;
    altDispatcher = nullptr;
    // No table has index -1, so Find goes back to walking every table.
    altindex = -1;
}
