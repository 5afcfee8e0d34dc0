// Dispatch tables: rows that map a function name to its handler, and the
// set of tables of one service, searched newest table first.
#pragma once

#include "support/strbuf.h"
#include "support/vararray.h"

class Rpc;
class Error;
class Tnode;

typedef void (*RpcCallback)(Rpc* rpc, Error* e);

// A table is an array of rows ending with a row whose opName is null.
struct RpcDispatch {
    const char* opName;
    RpcCallback function;
};

// The RPC layer's own functions; every RpcService registers it first.
extern const RpcDispatch rpcServices[];

// A trie over the rows of the tables registered so far.
struct AltDispatcher {
    AltDispatcher();
    ~AltDispatcher();
    AltDispatcher(const AltDispatcher&) = delete;
    AltDispatcher& operator=(const AltDispatcher&) = delete;

    Tnode* trieNode;
    bool final = false;
};

class RpcDispatcher {
public:
    RpcDispatcher() = default;
    ~RpcDispatcher();
    RpcDispatcher(const RpcDispatcher&) = delete;
    RpcDispatcher& operator=(const RpcDispatcher&) = delete;

    void Add(const RpcDispatch* table);
    // The row of the newest table that holds the name, compared byte for
    // byte (a name holding 0x00 matches no row); null when none does.
    const RpcDispatch* Find(const StrPtr& name) const;
    const RpcDispatch* Find(const char* name) const { return Find(StrRef(name)); }

    // Builds the trie over every table registered so far; later tables
    // are still searched before it. Returns the index of the last table
    // it covers.
    int AddAltDispatcher();
    void ClearAltDispatcher();

    int Count() const { return dispatches.Count(); }

private:
    VarArray dispatches;
    AltDispatcher* altDispatcher = nullptr;
    int altindex = -1;
};
