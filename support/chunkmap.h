// Chunk maps of delta transfer: a file cut into content-defined chunks,
// each listed with its size and BLAKE3 digest, so two versions of a file
// tell which chunks one side already has.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "support/handlers.h"
#include "support/strbuf.h"
#include "support/vararray.h"
#include "support/vvartree.h"

class Error;
class FileSys;
class MD5;

class ChunkVTree;
class ChunkVArray;

class ChunkMap {
public:
    static constexpr size_t cdc_min_size = 128000;
    static constexpr size_t cdc_avg_size = 256000;
    static constexpr size_t cdc_max_size = 1024000;
    // 2^64 / (average - minimum + 1), its integer part.
    static constexpr uint64_t cdc_threshold = 144114062184745ULL;

    enum { DiskChunkSize = 36, DiskMapMininumSize = 33, HashSize = 32 };

    struct Chunk {
        StrBuf hash; // 64 upper-case hexadecimal digits
        uint32_t size = 0;
        size_t offset = 0;

        bool operator<(const Chunk& o) const;
        bool operator==(const Chunk& o) const;
    };

    ChunkMap();
    ChunkMap(StrPtr* map, Error* e);
    ~ChunkMap();
    ChunkMap(const ChunkMap&) = delete;
    ChunkMap& operator=(const ChunkMap&) = delete;
    ChunkMap& operator=(ChunkMap&& other) noexcept;

    static size_t GetCDCMinSize() { return cdc_min_size; }
    static size_t GetCDCAvgSize() { return cdc_avg_size; }
    static size_t GetCDCMaxSize() { return cdc_max_size; }

    // Builds the map of a file (from its start; its position is kept), with
    // its MD5 in the same pass when md5 is given.
    void Create(FileSys* in, Error* e, MD5* md5 = nullptr);
    void Create(const StrPtr* fromFile, Error* e);

    void CopyBuf(StrPtr* map, Error* e);
    // Uses the caller's bytes, which must outlive the map.
    void SetBuf(StrPtr* map, Error* e);

    void Read(const StrPtr* fromFile, Error* e);
    void Write(const StrPtr* toFile, Error* e) const;

    int GetVersion() const { return version; }
    size_t ChunkCount() const { return numChunks; }
    const StrPtr* GetBuf() const { return mapBuf; }
    const unsigned char* GetVerifyHash() const { return verify_hash; }
    void GetVerifyHash(StrBuf& out) const;

    void ResetIterator();
    bool GetNextChunk(Chunk& c);
    size_t GetFileSize();

    void Validate(size_t expectedSize, Error* e);

    // New objects owned by the caller.
    ChunkVTree* AsVTree(Error* e);
    ChunkVArray* Diff(ChunkMap& other, Error* e);

    bool BelowThreshold(long long chunksToSend, StrBuf* msg, bool isCltSvr);
    void DumpJSON(StrBuf& out);

private:
    void Parse(const char* source, const StrPtr* file, Error* e);
    void Adopt(StrBuf* owned);
    void FreeBuf();

    unsigned char version = 0;
    size_t numChunks = 0;
    StrPtr* mapBuf;
    bool ownBuf = true;
    unsigned char verify_hash[HashSize] = {};
    size_t pos = 0; // 0: before the first record
    size_t offset = 0;
};

// Cuts the bytes handed to it into chunks and writes their map.
class ChunkMapBuilder {
public:
    explicit ChunkMapBuilder(MD5* md5 = nullptr);
    ~ChunkMapBuilder();
    ChunkMapBuilder(const ChunkMapBuilder&) = delete;
    ChunkMapBuilder& operator=(const ChunkMapBuilder&) = delete;

    void Update(const char* data, int len);
    void Finish(Error* e);

    // The map built so far (complete after Finish); Take hands it over.
    const StrBuf& Map() const { return *mapBuf; }
    void Take(StrBuf& out);

    // The length of the chunk the rule cuts from the n bytes at p.
    static size_t CutPoint(const unsigned char* p, size_t n);

    class Impl;

private:
    friend class ChunkMap;
    // Update with the file's blocks, read straight into the pending bytes.
    void ReadFrom(FileSys* in, Error* e);

    Impl* impl;
    StrBuf* mapBuf;
    bool finished = false;
};

// Chunks ordered by hash text; equal hashes are one entry.
class ChunkVTree : public VVarTree {
public:
    ~ChunkVTree() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override;
    void Dump(void* e, StrBuf& buf) const override;
    using VVarTree::Dump;
};

// An owned array of chunk copies.
class ChunkVArray : public VVarArray {
public:
    ~ChunkVArray() override;
    int Compare(const void* a, const void* b) const override;
    void Destroy(void* e) const override;
    ChunkMap::Chunk* GetChunk(int i) const { return static_cast<ChunkMap::Chunk*>(Get(i)); }
};

enum DeltaTransferType { DT_UNSET = 0, DT_COMMAND = 1, DT_REPLICA = 2 };

struct DeltaTransferTrack {
    DeltaTransferType type = DT_UNSET;
    bool trackable = false;
    int elapseTime = 0;
    int fileCount = 0;
    long long fileSize = 0;
    int chunkMapCount = 0;
    long long chunkMapSize = 0;
    int chunkCount = 0;
    long long chunkSize = 0;
    int fallbackCount = 0;
    int fallbackThresholdCount = 0;
    int fallbackElapsedTime = 0;
};

class DeltaTransferStats : public LastChance {
public:
    DeltaTransferStats() = default;
    DeltaTransferStats(StrPtr* elapseTime, StrPtr* fileCount, StrPtr* fileSize,
        StrPtr* chunkMapCount, StrPtr* chunkMapSize, StrPtr* chunkCount, StrPtr* chunkSize,
        DeltaTransferType t);

    DeltaTransferStats& operator+=(const DeltaTransferStats& rhs);
    void SetTransfers(const DeltaTransferStats& rhs);
    void ClearTransfers();
    void Clear();

    bool Trackable(int level) const;
    int TrackReport(int level, const char* tag, StrBuf& out) const;
    int TrackReport(int level, StrBuf& out) const { return TrackReport(level, nullptr, out); }
    bool GetTrack(int level, DeltaTransferTrack* track) const;

    DeltaTransferType type = DT_UNSET;
    int elapseTime = 0;
    int fileCount = 0;
    long long fileSize = 0;
    int chunkMapCount = 0;
    long long chunkMapSize = 0;
    int chunkCount = 0;
    long long chunkSize = 0;
    int fallbackCount = 0;
    int fallbackThresholdCount = 0;
    int fallbackElapsedTime = 0;
    int changed = 0;
};
