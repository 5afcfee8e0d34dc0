// The client side of reconcile: the state kept across its requests under
// the handle "skipAdd", the edit, add and flush handlers and the two walks
// of the add pass.
#pragma once

#include "client/clientfile.h"
#include "support/handlers.h"
#include "support/strarray.h"
#include "support/strbuf.h"
#include "support/vararray.h"
#include "support/vvartree.h"

class Client;
class DiffFlags;
class Error;
class FileSys;
class MapApi;
class PathSys;
class Rpc;
class Sequence;

struct StrStr {
    StrBuf fileName;
    StrBuf digest;
};

struct StrSeq {
    StrBuf fileName;
    Sequence* sequence = nullptr;
};

// File path to digest.
class DigestTree : public VVarTree {
public:
    ~DigestTree() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void* e, StrBuf& buf) const override;
    using VVarTree::Dump;
};

// File path to line sequence; the sequences belong to the tree's owner,
// and the destructor deletes them.
class SequenceTree : public VVarTree {
public:
    ~SequenceTree() override;
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void* e, StrBuf& buf) const override;
    using VVarTree::Dump;

    // Deletes every stored sequence, then empties the tree.
    void DeleteSequences();
};

// A set of 64-bit numbers stored in the element pointers themselves.
class Z9INT64Tree : public VVarTree {
public:
    ~Z9INT64Tree() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void* e, StrBuf& buf) const override;
    using VVarTree::Dump;

    int Contains(long long v) const;
    void Insert(long long v, Error* e);
};

// Sorts the positions of a StrArray, leaving its strings where they are.
class StrArraySortedIndices : public VVarArray {
public:
    // caseFolding non-zero compares bytes exactly, 0 ignores ASCII case.
    StrArraySortedIndices(const StrArray* a, int caseFolding);
    ~StrArraySortedIndices() override;

    int Compare(const void* a, const void* b) const override;
    void Destroy(void*) const override { }

    // The string position at sorted place i.
    int OriginalIdx(int i) const;

private:
    int* indices;
    const StrArray* array;
    int caseFolding;
};

class ReconcileHandle : public LastChance {
public:
    ReconcileHandle();
    ~ReconcileHandle() override;

    // The handle "skipAdd", installed when absent; null with the failure
    // in e when the table is full.
    static ReconcileHandle* GetOrCreate(Client* c, bool create, Error* e);
    static ReconcileHandle* Get(Client* c);

    void BeginStage(Client* c, const char* stageName, int type);
    void Increment(Client* c, long n);
    void StageComplete(Client* c);
    void ReportPerfStats();

    void LogDigestTimer(int ms);
    void LogSequenceTimer(int ms);
    void LogDiffTimer(int ms);

    // Move detection's caches: the MD5 digest and the line sequence of a
    // path, each computed once per path for the whole reconcile.
    void GetDigest(FileSys* f, StrBuf& digest, Error* e);
    Sequence* GetSequence(FileSys* f, const DiffFlags& flags, Error* e);
    void SetMatch(long long index);
    int AlreadyMatched(long long index) const;

    int delCount = 0;
    StrArray* pathArray;
    ClientProgressReport* progress = nullptr;
    StrBuf stage;
    long long digestCounter = 0;
    long long digestTimer = 0;
    long long sequenceCounter = 0;
    long long sequenceTimer = 0;
    long long diffCounter = 0;
    long long diffTimer = 0;
    DigestTree digestTree;
    SequenceTree seqTree;
    Z9INT64Tree matchedIndices;
};

void clientReconcileEdit(Rpc* rpc, Error* e);
void clientReconcileAdd(Rpc* rpc, Error* e);
void clientReconcileFlush(Rpc* rpc, Error* e);

void clientTraverseDirs(Client* client, const char* dir, int traverse, int noIgnore, int getDigests,
    int getTypes, MapApi* map, StrArray* files, StrArray* sizes, StrArray* times, StrArray* digests,
    StrArray* types, int& hasIndex, StrArray* hasList, const char* config,
    ClientProgressReport* progress, Error* e);

int clientTraverseShort(Client* client, StrPtr* cwd, const char* dir, int traverse, int noIgnore,
    int initial, int skipCheck, int skipCurrent, MapApi* map, StrArray* files, StrArray* dirs,
    int& idx, StrArray* depotFiles, int& ddx, const char* config, ClientProgressReport* progress,
    Error* e);

int SendDir(PathSys* fileName, StrPtr* cwd, StrArray* dirs, int& idx, int skip);

// The view filter of a "client-ReconcileAdd" request from its indexed
// "mapTable" lines; without lines it maps nothing. The caller owns it.
MapApi* clientReconcileMap(Client* client);

void convertSlash(char* pathSet);

// Stat flags of something that is neither a plain file, a link nor a
// directory: opening it may wait for ever (a pipe), so it is never read.
bool clientSpecialFile(int statFlags);
