/*
 * Cuts a byte stream into chunks at places its content chooses, records each chunk's length and
 * BLAKE3 hash in a binary map, and loads, checks, compares and writes such maps. A ChunkMapBuilder
 * takes bytes through Update or ReadFrom and needs Finish before Take hands over a complete map.
 * ChunkMap holds the map's bytes, owned or borrowed, and checks loaded ones in Parse. Its one
 * iterator position is shared by the methods that walk the chunks, so they reset it.
 * DeltaTransferStats gathers the figures of transfers and decides whether they are worth
 * reporting.
 */
#include "support/chunkmap.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "msgs/msgdm2.h"
#include "support/chunkgear.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/tracker.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "sys/timer.h"

namespace {

// Records appended to the map and its hasher at a time.
const int recordBatch = 9999;
const int readBlock = 65536;

// Written byte by byte so that the map, and the digest over it, is the same whatever the byte
// order of the host.
void PutLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// All ones from the highest set bit of h down: the largest value with no
// more significant bits than h.
uint64_t BitBound(uint64_t h) { return h ? ~0ULL >> __builtin_clzll(h) : 0; }

// A null file is allowed and leaves the middle argument empty, for maps that come from memory.
void FormatError(Error* e, const char* source, const StrPtr* file, const char* text)
{
    e->Set(MsgDm2::ChunkMapFormat) << source << (file ? file->Text() : "") << text;
}

} // namespace

// The chunker: pending bytes, the digests of the map and the file, and
// the records not yet appended.
class ChunkMapBuilder::Impl {
public:
    // Fewer than cdc_max_size bytes stay pending once the cutting loops have run, so moving them
    // to the front of a buffer of two maximums leaves room for more than one maximum.
    static constexpr size_t pendingSize = 2 * ChunkMap::cdc_max_size;

    explicit Impl(MD5* m) : md5(m), pending(new unsigned char[pendingSize])
    {
        records.reset(new unsigned char[recordBatch * ChunkMap::DiskChunkSize]);
    }

    // Copies as much as fits, cuts while a full maximum is pending, and repeats. The move to the
    // front always frees room, because a full buffer holds less than one maximum of uncut bytes
    // and so start is above 0.
    void Add(const char* data, size_t len, StrBuf& map)
    {
        while (len > 0) {
            if (end == pendingSize) {
                memmove(pending.get(), pending.get() + start, end - start);
                end -= start;
                start = 0;
            }
            size_t take = len < pendingSize - end ? len : pendingSize - end;
            memcpy(pending.get() + end, data, take);
            end += take;
            data += take;
            len -= take;
            // Cuts only with a maximum chunk in hand, so the cuts depend
            // on the content alone, not on how it was handed over.
            while (end - start >= ChunkMap::cdc_max_size)
                CutOne(map);
        }
    }

    // Room for n more bytes at the end of the pending ones, for a reader
    // that fills it directly; Commit takes what it wrote.
    char* Space(size_t n)
    {
        // After the move more than cdc_max_size bytes are free, so n must not exceed that. The
        // returned pointer is good only until the next call that adds, cuts or asks for space.
        if (pendingSize - end < n) {
            memmove(pending.get(), pending.get() + start, end - start);
            end -= start;
            start = 0;
        }
        return reinterpret_cast<char*>(pending.get() + end);
    }

    void Commit(size_t n, StrBuf& map)
    {
        end += n;
        while (end - start >= ChunkMap::cdc_max_size)
            CutOne(map);
    }

    // With no more input to come, the tail may be cut with less than a maximum in hand. The
    // records still batched must be flushed before the digest is taken, since it covers them; the
    // digest itself is appended but not hashed.
    void Finish(StrBuf& map)
    {
        while (end > start)
            CutOne(map);
        FlushRecords(map);
        unsigned char digest[ChunkMap::HashSize];
        hasher.Final(digest);
        map.Append(reinterpret_cast<const char*>(digest), sizeof digest);
    }

    // The leading version byte goes to the hasher as well as the map, because Parse computes its
    // digest from the first byte of the map.
    void Start(StrBuf& map)
    {
        char v = 0;
        map.Append(&v, 1);
        hasher.Update(&v, 1);
    }

private:
    // Turns the front of the pending bytes into one record: the length in 4 little-endian bytes,
    // then the hash. The optional md5 receives the same bytes in order, so one pass over the input
    // gives both the map and the digest of the whole content.
    void CutOne(StrBuf& map)
    {
        const unsigned char* p = pending.get() + start;
        size_t n = ChunkMapBuilder::CutPoint(p, end - start);
        unsigned char* rec = records.get() + nrecords * ChunkMap::DiskChunkSize;
        PutLE32(rec, static_cast<uint32_t>(n));
        BLAKE3::Digest(reinterpret_cast<const char*>(p), static_cast<int>(n), rec + 4);
        if (md5)
            md5->Update(p, n);
        start += n;
        // An emptied buffer restarts at the front, which saves a later move.
        if (start == end)
            start = end = 0;
        if (++nrecords == recordBatch)
            FlushRecords(map);
    }

    // The map and its hasher get the same bytes in the same order here; feeding one without the
    // other would make the final digest fail in Parse.
    void FlushRecords(StrBuf& map)
    {
        int bytes = nrecords * ChunkMap::DiskChunkSize;
        map.Append(reinterpret_cast<const char*>(records.get()), static_cast<unsigned>(bytes));
        hasher.Update(reinterpret_cast<const char*>(records.get()), bytes);
        nrecords = 0;
    }

    MD5* md5;
    BLAKE3 hasher;
    std::unique_ptr<unsigned char[]> pending;
    size_t start = 0;
    size_t end = 0;
    std::unique_ptr<unsigned char[]> records;
    int nrecords = 0;
};

namespace {

// The hash at position i: the last 64 bytes before i, each shifted by its
// distance; the seed of the rule (all ones) is shifted out by then.
inline uint64_t HashBefore(const unsigned char* p, size_t i)
{
    // Needs i of at least 64. The oldest byte's constant ends up shifted by 63 and the newest by
    // 0, which is the value the rolling update would reach, so hashing can start at any position
    // without walking there.
    uint64_t h = 0;
    for (size_t j = i - 64; j < i; ++j)
        h = (h << 1) + ChunkGear[p[j]];
    return h;
}

// The first position in [from, to) whose hash passes the threshold, or
// to. Several stretches are hashed side by side so that the additions do
// not wait on each other; a group that saw a pass is searched again
// position by position.
size_t FirstPass(const unsigned char* p, size_t from, size_t to)
{
    const size_t width = 2048;
    const size_t lanes = 8;
    const uint64_t T = ChunkMap::cdc_threshold;
    size_t g = from;
    // A group covers 8 stretches of 2048, or 16384 positions, and runs only when all of them lie
    // before the end; the loop below handles the remainder.
    for (; g + lanes * width <= to; g += lanes * width) {
        // Eight hashes and two counts of passes fit the registers.
        uint64_t h0 = HashBefore(p, g), h1 = HashBefore(p, g + width),
                 h2 = HashBefore(p, g + 2 * width), h3 = HashBefore(p, g + 3 * width),
                 h4 = HashBefore(p, g + 4 * width), h5 = HashBefore(p, g + 5 * width),
                 h6 = HashBefore(p, g + 6 * width), h7 = HashBefore(p, g + 7 * width);
        // Lets the test be a plain less-than: h < T + 1 holds exactly when h <= T.
        const uint64_t above = T + 1;
        uint64_t passA = 0, passB = 0;
        const unsigned char* q = p + g;
        // Each hash is tested before the byte at its own position is added, so a cut at position i
        // depends on the 64 bytes before i, and byte i starts the next chunk.
        for (size_t j = 0; j < width; ++j) {
            passA += (h0 < above) + (h1 < above) + (h2 < above) + (h3 < above);
            passB += (h4 < above) + (h5 < above) + (h6 < above) + (h7 < above);
            h0 = (h0 << 1) + ChunkGear[q[j]];
            h1 = (h1 << 1) + ChunkGear[q[j + width]];
            h2 = (h2 << 1) + ChunkGear[q[j + 2 * width]];
            h3 = (h3 << 1) + ChunkGear[q[j + 3 * width]];
            h4 = (h4 << 1) + ChunkGear[q[j + 4 * width]];
            h5 = (h5 << 1) + ChunkGear[q[j + 5 * width]];
            h6 = (h6 << 1) + ChunkGear[q[j + 6 * width]];
            h7 = (h7 << 1) + ChunkGear[q[j + 7 * width]];
        }
        // The counts tell that some position passed but not which, and a later stretch may have
        // passed while an earlier one did too. The search from g below finds the lowest one.
        if (passA + passB)
            break;
    }
    // g is either the start of the group that saw a pass or the start of the remainder, so the
    // same loop serves both cases.
    uint64_t h = HashBefore(p, g);
    for (size_t i = g; i < to; ++i) {
        if (h <= T)
            return i;
        h = (h << 1) + ChunkGear[p[i]];
    }
    return to;
}

} // namespace

// Returns the length of the first chunk of the n bytes at p. The result is never above the
// maximum, and is below the minimum only when n itself is, which happens at the end of the input.
size_t ChunkMapBuilder::CutPoint(const unsigned char* p, size_t n)
{
    const size_t min = ChunkMap::cdc_min_size;
    if (n <= min)
        return n;
    // Positions from the minimum up to but not including a are tested against the threshold; a
    // itself is the forced cut if nothing better turns up.
    size_t a = n < ChunkMap::cdc_max_size ? n : ChunkMap::cdc_max_size;

    size_t cut = FirstPass(p, min, a);
    if (cut < a)
        return cut;

    // No position passed: the best candidate is the last position whose
    // hash has the fewest significant bits (bound: the largest hash that
    // ties with it), unless the end position ties or beats it.
    uint64_t h = HashBefore(p, min);
    size_t best = min;
    // All ones accepts any hash, so the first position always becomes the initial candidate.
    uint64_t bound = ~0ULL;
    for (size_t i = min; i < a; ++i) {
        if (h <= bound) {
            best = i;
            // A hash of 20, binary 10100, sets the bound to 31: a later 29 ties and replaces it as
            // the last of equals, a later 9 beats it and lowers the bound to 15, and 40 is passed
            // over.
            bound = BitBound(h);
        }
        h = (h << 1) + ChunkGear[p[i]];
    }
    // h has now rolled on to position a, so the end competes under the same rule as the others.
    return h <= bound ? a : best;
}

ChunkMapBuilder::ChunkMapBuilder(MD5* md5) : impl(new Impl(md5)), mapBuf(new StrBuf)
{
    impl->Start(*mapBuf);
}

ChunkMapBuilder::~ChunkMapBuilder()
{
    delete impl;
    delete mapBuf;
}

// Empty input and input after Finish are ignored, as the closing digest is already in the map by
// then.
void ChunkMapBuilder::Update(const char* data, int len)
{
    if (finished || len < 1)
        return;
    impl->Add(data, static_cast<size_t>(len), *mapBuf);
}

// Reads straight into the pending buffer until the end of the input or an error. It does not call
// Finish, so more input can follow.
void ChunkMapBuilder::ReadFrom(FileSys* in, Error* e)
{
    while (!finished && !e->Test()) {
        int n = in->Read(impl->Space(readBlock), readBlock, e);
        if (n <= 0)
            break;
        impl->Commit(static_cast<size_t>(n), *mapBuf);
    }
}

// Safe to repeat: only the first call closes the map, so a second digest is never appended.
void ChunkMapBuilder::Finish(Error*)
{
    if (finished)
        return;
    finished = true;
    impl->Finish(*mapBuf);
}

// Meant for after Finish, since before it the buffer lacks the closing digest and perhaps some
// batched records. The buffer is cleared after the move to leave it in a known state.
void ChunkMapBuilder::Take(StrBuf& out)
{
    out = std::move(*mapBuf);
    mapBuf->Clear();
}

bool ChunkMap::Chunk::operator<(const Chunk& o) const
{
    return strcmp(hash.Text(), o.hash.Text()) < 0;
}

bool ChunkMap::Chunk::operator==(const Chunk& o) const { return hash == o.hash; }

ChunkMap::ChunkMap() : mapBuf(new StrBuf) { }

ChunkMap::ChunkMap(StrPtr* map, Error* e) : mapBuf(new StrBuf) { CopyBuf(map, e); }

ChunkMap::~ChunkMap() { FreeBuf(); }

// Deletes only a buffer this object owns; a borrowed one belongs to the caller of SetBuf. mapBuf
// is null afterwards, so the callers here put a new buffer in place at once.
void ChunkMap::FreeBuf()
{
    if (ownBuf)
        delete static_cast<StrBuf*>(mapBuf);
    mapBuf = nullptr;
    ownBuf = false;
}

ChunkMap& ChunkMap::operator=(ChunkMap&& o) noexcept
{
    if (this == &o)
        return *this;
    FreeBuf();
    mapBuf = o.mapBuf;
    ownBuf = o.ownBuf;
    version = o.version;
    numChunks = o.numChunks;
    memcpy(verify_hash, o.verify_hash, sizeof verify_hash);
    // The iteration restarts rather than carrying over the other map's position.
    pos = 0;
    offset = 0;
    // The source gets an empty buffer of its own, so it neither shares the moved one nor is left
    // with a null pointer.
    o.mapBuf = new StrBuf;
    o.ownBuf = true;
    o.numChunks = 0;
    o.ResetIterator();
    return *this;
}

// Takes ownership of a heap buffer. numChunks goes to 0 and stays there unless a following Parse
// accepts the content.
void ChunkMap::Adopt(StrBuf* owned)
{
    FreeBuf();
    mapBuf = owned;
    ownBuf = true;
    numChunks = 0;
    ResetIterator();
}

void ChunkMap::CopyBuf(StrPtr* map, Error* e)
{
    StrBuf* b = new StrBuf;
    if (map)
        b->Set(map);
    Adopt(b);
    Parse("CopyBuf", nullptr, e);
}

// Borrows the caller's buffer without copying, so it must outlive its use here. A null map is
// replaced by a shared empty buffer, which gives Parse something to measure.
void ChunkMap::SetBuf(StrPtr* map, Error* e)
{
    static StrBuf none;
    FreeBuf();
    mapBuf = map ? map : &none;
    ownBuf = false;
    numChunks = 0;
    ResetIterator();
    Parse("SetBuf", nullptr, e);
}

// Checks the layout from the outside in: the size first, because the later subtractions are
// unsigned and would wrap on a shorter buffer, then whole records, the version and the digest.
// numChunks is set only when all of them pass.
void ChunkMap::Parse(const char* source, const StrPtr* file, Error* e)
{
    size_t len = mapBuf->Length();
    const unsigned char* p = mapBuf->UText();
    if (len < DiskMapMininumSize) {
        FormatError(e, source, file, "minimum size");
        return;
    }
    if ((len - DiskMapMininumSize) % DiskChunkSize) {
        FormatError(e, source, file, "bad chunk space");
        return;
    }
    if (p[0] != version) {
        FormatError(e, source, file, "unsupported version!");
        return;
    }
    memcpy(verify_hash, p + len - HashSize, HashSize);
    unsigned char digest[HashSize];
    // Covers everything ahead of the trailing digest, the version byte included.
    BLAKE3::Digest(mapBuf->Text(), static_cast<int>(len - HashSize), digest);
    if (memcmp(digest, verify_hash, HashSize) != 0) {
        FormatError(e, source, file, "digest mismatch!");
        return;
    }
    numChunks = (len - DiskMapMininumSize) / DiskChunkSize;
}

// Maps the whole file from its start, whatever its position, and then returns to that position.
// After a read error the map is still closed and covers just the bytes read, so the caller must
// test e before relying on it.
void ChunkMap::Create(FileSys* in, Error* e, MD5* md5)
{
    offL_t was = in->Tell();
    in->Seek(0, e);
    ChunkMapBuilder builder(md5);
    builder.ReadFrom(in, e);
    builder.Finish(e);
    StrBuf* b = new StrBuf;
    builder.Take(*b);
    Adopt(b);
    // A separate error, so that failing to restore the position does not fail the map.
    Error se;
    in->Seek(was, &se);
    StrRef empty("");
    Parse("Create", &empty, e);
}

void ChunkMap::Create(const StrPtr* fromFile, Error* e)
{
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->Set(*fromFile);
    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    Create(f.get(), e, nullptr);
    f->Close(e);
}

// The previous map is replaced as soon as the bytes are in, before the checks for errors, so a
// failed read or parse does not bring it back.
void ChunkMap::Read(const StrPtr* fromFile, Error* e)
{
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->Set(*fromFile);
    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    offL_t size = f->GetSize();
    // A map is a 32-bit string; anything larger is no map of ours.
    if (size < 0 || size > 0x7ffffff0LL) {
        f->Close(e);
        FormatError(e, "disk", fromFile, "too large");
        return;
    }
    StrBuf* b = new StrBuf;
    char* p = b->Alloc(static_cast<unsigned>(size));
    offL_t got = 0;
    while (got < size) {
        // Read takes an int count, so the requests are capped at 1 GB and the loop adds up partial
        // reads.
        int want = size - got < (1 << 30) ? static_cast<int>(size - got) : (1 << 30);
        int n = f->Read(p + got, want, e);
        if (n <= 0 || e->Test())
            break;
        got += n;
    }
    b->SetLength(static_cast<unsigned>(got));
    b->Terminate();
    Adopt(b);
    f->Close(e);
    if (e->Test())
        return;
    // The file ended before the size it reported, which is told apart from a map with bad content.
    if (got < size) {
        e->Sys("ChunkMap::Read", "short");
        return;
    }
    Parse("disk", fromFile, e);
}

// A failed rename is the caller's failure: the map it meant to keep is not
// where it asked for it.
void ChunkMap::Write(const StrPtr* toFile, Error* e) const
{
    FileSysUPtr tmp(FileSys::Create(FST_BINARY));
    tmp->MakeLocalTemp(toFile->Text());
    tmp->SetDeleteOnClose();
    tmp->perms = FPM_RO;
    tmp->Open(FOM_WRITE, e);
    if (e->Test())
        return;
    // The content goes to a temporary file that is closed before it is renamed, so the target's
    // name is not given to a half-written map.
    tmp->Write(mapBuf->Text(), static_cast<int>(mapBuf->Length()), e);
    tmp->Close(e);
    if (e->Test())
        return;
    FileSysUPtr target(FileSys::Create(FST_BINARY));
    target->Set(*toFile);
    tmp->Rename(target.get(), e);
    if (e->Test())
        return;
    target->Chmod(FPM_RO, e);
}

void ChunkMap::GetVerifyHash(StrBuf& out) const
{
    out.Clear();
    StrOps::OtoX(verify_hash, HashSize, out);
}

void ChunkMap::ResetIterator()
{
    pos = 0;
    offset = 0;
}

// Gives the next record, or false at the end. Offsets are not stored in the map: each is the sum
// of the sizes before it, so sizes 100, 50 and 70 give offsets 0, 100 and 150.
bool ChunkMap::GetNextChunk(Chunk& c)
{
    size_t len = mapBuf ? mapBuf->Length() : 0;
    if (len == 0)
        return false;
    // Position 0 means a fresh iteration; the records begin after the version byte.
    if (pos == 0)
        pos = 1;
    // The records stop where the trailing digest begins. The length is tested first because the
    // subtraction is unsigned.
    if (len < HashSize || pos >= len - HashSize)
        return false;
    if (pos + DiskChunkSize > len) {
        fputs("past buffer!\n", stderr);
        return false;
    }
    const unsigned char* rec = mapBuf->UText() + pos;
    c.size = GetLE32(rec);
    c.offset = offset;
    c.hash.Clear();
    StrOps::OtoX(rec + 4, HashSize, c.hash);
    offset += c.size;
    pos += DiskChunkSize;
    return true;
}

// Adds up the sizes in the records. It resets the shared iterator before and after, so calling it
// inside a GetNextChunk loop would start that loop over.
size_t ChunkMap::GetFileSize()
{
    ResetIterator();
    size_t total = 0;
    Chunk c;
    while (GetNextChunk(c))
        total += c.size;
    ResetIterator();
    return total;
}

// Goes beyond Parse, which checks the form of the map but not the sizes in it. A chunk below the
// minimum is accepted only if no other follows it.
void ChunkMap::Validate(size_t expectedSize, Error* e)
{
    ResetIterator();
    Chunk c;
    size_t total = 0;
    bool short_seen = false;
    while (GetNextChunk(c)) {
        // Only the last chunk may be short, and none is empty.
        if (c.size > cdc_max_size || c.size == 0 || short_seen) {
            FormatError(e, "", nullptr, "bad chunk size");
            return;
        }
        if (c.size < cdc_min_size)
            short_seen = true;
        if (c.offset != total) {
            FormatError(e, "", nullptr, "chunk out of order");
            return;
        }
        total += c.size;
    }
    if (total != expectedSize) {
        FormatError(e, "", nullptr, "map size does not match expected size");
        return;
    }
    ResetIterator();
}

// The caller owns the tree. Upsert lets chunks with the same hash share one entry, so the tree may
// hold fewer entries than the map has chunks.
ChunkVTree* ChunkMap::AsVTree(Error* e)
{
    ChunkVTree* tree = new ChunkVTree;
    ResetIterator();
    Chunk c;
    while (GetNextChunk(c) && !e->Test())
        tree->Put(&c, e, VVarTree::Upsert);
    ResetIterator();
    return tree;
}

// Lists the chunks of this map that the other lacks, each hash once and in this map's order: A B A
// C against B gives A C. The caller owns the array, and the array owns its chunks. Both maps have
// their iterators reset.
ChunkVArray* ChunkMap::Diff(ChunkMap& other, Error* e)
{
    std::unique_ptr<ChunkVTree> theirs(other.AsVTree(e));
    ChunkVTree seen;
    ChunkVArray* out = new ChunkVArray;
    ResetIterator();
    Chunk c;
    while (!e->Test() && GetNextChunk(c)) {
        if (theirs->Get(&c) || seen.Get(&c))
            continue;
        seen.Put(&c, e, VVarTree::Insert);
        out->Put(new Chunk(c));
    }
    ResetIterator();
    return out;
}

// Tells whether the chunks to send are at most p percent of the map. With p 50 and 10 chunks, 5 to
// send gives 500 >= 500 and true; 6 gives 500 >= 600, false, and the message ends in 50/60. A
// threshold of 0 is always false.
bool ChunkMap::BelowThreshold(long long chunksToSend, StrBuf* msg, bool isCltSvr)
{
    long long p = Z9Tunable::Get(
        isCltSvr ? Z9TUNE_NET_DELTA_TRANSFER_THRESHOLD : Z9TUNE_NET_DELTA_RPL_THRESHOLD);
    if (p == 0) {
        if (msg)
            msg->Set("net.delta.transfer.threshold=0");
        return false;
    }
    long long n = static_cast<long long>(numChunks);
    if (p * n >= 100 * chunksToSend)
        return true;
    if (msg) {
        // An empty map has nothing to compare with: all of it is sent.
        long long actual = n ? 100 * chunksToSend / n : 100;
        msg->Append("net.delta.transfer.threshold set/actual ");
        *msg << p << "/" << actual;
    }
    return false;
}

// Appends to out rather than replacing it, and leaves the iterator reset.
void ChunkMap::DumpJSON(StrBuf& out)
{
    nlohmann::json chunks = nlohmann::json::array();
    ResetIterator();
    Chunk c;
    while (GetNextChunk(c))
        chunks.push_back({ { "hash", c.hash.Text() }, { "offset", c.offset }, { "size", c.size } });
    ResetIterator();
    StrBuf vh;
    GetVerifyHash(vh);
    nlohmann::json j = { { "chunks", chunks }, { "verify_hash", vh.Text() },
        { "version", static_cast<int>(version) } };
    std::string text = j.dump(4);
    out.Append(text.data(), static_cast<unsigned>(text.size()));
    out.Append("\n");
}

// Only the hash counts, so equal content at different offsets is one key.
int ChunkVTree::Compare(const void* a, const void* b) const
{
    return strcmp(static_cast<const ChunkMap::Chunk*>(a)->hash.Text(),
        static_cast<const ChunkMap::Chunk*>(b)->hash.Text());
}

// The tree needs a chunk of its own because AsVTree and Diff put the address of a local they reuse
// for each record.
void* ChunkVTree::Copy(const void* src) const
{
    return new ChunkMap::Chunk(*static_cast<const ChunkMap::Chunk*>(src));
}

void ChunkVTree::Delete(void* e) const { delete static_cast<ChunkMap::Chunk*>(e); }

void ChunkVTree::Dump(void* e, StrBuf& buf) const
{
    buf.Set(static_cast<ChunkMap::Chunk*>(e)->hash);
}

// Frees the chunks that Diff allocated, so a chunk taken from the array must not be used after it.
ChunkVArray::~ChunkVArray()
{
    for (int i = 0; i < Count(); ++i)
        Destroy(Get(i));
}

int ChunkVArray::Compare(const void* a, const void* b) const
{
    return strcmp(static_cast<const ChunkMap::Chunk*>(a)->hash.Text(),
        static_cast<const ChunkMap::Chunk*>(b)->hash.Text());
}

void ChunkVArray::Destroy(void* e) const { delete static_cast<ChunkMap::Chunk*>(e); }

namespace {

// A figure that was not supplied counts as 0.
long long Figure(StrPtr* s) { return s ? s->Atoi64() : 0; }

} // namespace

DeltaTransferStats::DeltaTransferStats(StrPtr* elapse, StrPtr* files, StrPtr* fsize, StrPtr* maps,
    StrPtr* msize, StrPtr* chunks, StrPtr* csize, DeltaTransferType t)
    : type(t), elapseTime(static_cast<int>(Figure(elapse))),
      fileCount(static_cast<int>(Figure(files))), fileSize(Figure(fsize)),
      chunkMapCount(static_cast<int>(Figure(maps))), chunkMapSize(Figure(msize)),
      chunkCount(static_cast<int>(Figure(chunks))), chunkSize(Figure(csize))
{
}

// Adds the transfer and the fallback figures alike. The type is taken from r only while this one
// is unset, so the first known type stays.
DeltaTransferStats& DeltaTransferStats::operator+=(const DeltaTransferStats& r)
{
    if (type == DT_UNSET)
        type = r.type;
    elapseTime += r.elapseTime;
    fileCount += r.fileCount;
    fileSize += r.fileSize;
    chunkMapCount += r.chunkMapCount;
    chunkMapSize += r.chunkMapSize;
    chunkCount += r.chunkCount;
    chunkSize += r.chunkSize;
    fallbackCount += r.fallbackCount;
    fallbackThresholdCount += r.fallbackThresholdCount;
    fallbackElapsedTime += r.fallbackElapsedTime;
    changed = 1;
    return *this;
}

// Replaces the transfer figures instead of adding to them and leaves the fallback counts alone,
// unlike operator+=.
void DeltaTransferStats::SetTransfers(const DeltaTransferStats& r)
{
    if (type == DT_UNSET)
        type = r.type;
    elapseTime = r.elapseTime;
    fileCount = r.fileCount;
    fileSize = r.fileSize;
    chunkMapCount = r.chunkMapCount;
    chunkMapSize = r.chunkMapSize;
    chunkCount = r.chunkCount;
    chunkSize = r.chunkSize;
    changed = 1;
}

void DeltaTransferStats::ClearTransfers()
{
    elapseTime = fileCount = chunkMapCount = chunkCount = 0;
    fileSize = chunkMapSize = chunkSize = 0;
}

// Also drops the fallback counts and the changed mark, but keeps the type.
void DeltaTransferStats::Clear()
{
    ClearTransfers();
    fallbackCount = fallbackThresholdCount = fallbackElapsedTime = changed = 0;
}

// One figure over its limit is enough. The transfer time and the fallback time are each held
// against the time limit separately, not as a sum.
bool DeltaTransferStats::Trackable(int level) const
{
    Tracker t(level);
    return t.Over(TT_DT_BYTES, fileSize) || t.Over(TT_DT_TIME, elapseTime) ||
        t.Over(TT_DT_TIME, fallbackElapsedTime) || t.Over(TT_DT_FILES, fileCount) ||
        t.Over(TT_DT_FALLBACKS, fallbackCount) || t.Over(TT_DT_CHUNKS, chunkCount);
}

int DeltaTransferStats::TrackReport(int level, const char* tag, StrBuf& out) const
{
    if (!Trackable(level))
        return 0;
    out << "--- deltatransfer ";
    if (tag)
        out << "(" << tag << ") ";
    // Bytes saved are the file bytes less what was sent in their place: 1000 bytes of files with
    // 300 of chunks and 50 of maps give 650.
    out << "compute-time+bytes-saved " << StrMs(elapseTime) << "+"
        << (fileSize - chunkSize - chunkMapSize) << "\n";
    out << "---   files+bytes " << fileCount << "+" << fileSize << "\n";
    out << "---   chunkmaps+bytes " << chunkMapCount << "+" << chunkMapSize << "\n";
    out << "---   chunks+bytes " << chunkCount << "+" << chunkSize << "\n";
    if (fallbackCount)
        out << "---   fallbacks+threshold+time " << fallbackCount << "+" << fallbackThresholdCount
            << "+" << StrMs(fallbackElapsedTime) << "\n";
    return 1;
}

// Fills t even when no figure is over its limit; that result goes in t->trackable, while the
// return value only tells whether there was a t to fill.
bool DeltaTransferStats::GetTrack(int level, DeltaTransferTrack* t) const
{
    if (!t)
        return false;
    t->type = type;
    t->trackable = Trackable(level);
    t->elapseTime = elapseTime;
    t->fileCount = fileCount;
    t->fileSize = fileSize;
    t->chunkMapCount = chunkMapCount;
    t->chunkMapSize = chunkMapSize;
    t->chunkCount = chunkCount;
    t->chunkSize = chunkSize;
    t->fallbackCount = fallbackCount;
    t->fallbackThresholdCount = fallbackThresholdCount;
    t->fallbackElapsedTime = fallbackElapsedTime;
    return true;
}
