// Delta transfer on the download side: the counters kept under "cdcStats",
// the received chunk maps kept under "clientTempFiles" until the rebuild
// takes them, and the two handlers that answer a server map and rebuild a
// file from local and received chunks.
#pragma once

#include <vector>

#include "support/handlers.h"
#include "support/strbuf.h"
#include "support/vararray.h"
#include "support/vvartree.h"
#include "sys/timer.h"

class ChunkMap;
class Client;
class DeltaTransferStats;
class Error;
class FileSys;
class Rpc;

// Adds its elapsed time to the linked counters when it ends.
class DeltaTransferTimer : public Timer {
public:
    explicit DeltaTransferTimer(DeltaTransferStats* s) : stats(s) { Start(); }
    ~DeltaTransferTimer() { Charge(); }
    DeltaTransferTimer(const DeltaTransferTimer&) = delete;
    DeltaTransferTimer& operator=(const DeltaTransferTimer&) = delete;

    void Charge();
    void Detach() { stats = nullptr; }

private:
    DeltaTransferStats* stats;
};

struct StrInt {
    StrBuf* key = nullptr;
    int index = 0;
};

// Client path to an index, in the library's case mode.
class StrIntTree : public VVarTree {
public:
    ~StrIntTree() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void*, StrBuf&) const override { }
    using VVarTree::Dump;
};

struct StrInts {
    int count = 0;
    std::vector<long long> ints;
    StrBuf key;
};

// Chunk hash to the offsets where that chunk belongs, by exact bytes.
class StrIntsTree : public VVarTree {
public:
    ~StrIntsTree() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void*, StrBuf&) const override { }
    using VVarTree::Dump;

    // Adds an offset under the hash, making the entry when it is new.
    void AddOffset(const StrPtr& hash, long long offset, Error* e);
    const StrInts* Offsets(const StrPtr& hash) const;
};

class ClientTempFiles : public LastChance {
public:
    ~ClientTempFiles() override;

    // Takes the file; false (the file destroyed) when it cannot be kept.
    bool Register(const StrPtr& path, FileSys* f, Error* e);
    // Hands over the file kept for the path, or null.
    FileSys* Take(const StrPtr& path);

    VarArray tempFiles;
    StrIntTree indices;
};

DeltaTransferStats* cdcStatsHandle(Client* c, Error* e);
ChunkMap* clientReceiveChunkMap(Client* c, Error* e);

// "client-Ack" carries the counters once per change; "release" clears them.
void clientReportDeltaStats(Client* c);
void clientClearDeltaStats(Client* c);
// The MD5 of a file's bytes read from its start.
void clientDigestFile(const StrPtr& path, StrBuf& digest, Error* e);

void clientChunkMap(Rpc* rpc, Error* e);
void clientWriteFileChunks(Rpc* rpc, Error* e);
