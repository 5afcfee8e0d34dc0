/*
 * Updates a local file from the chunks it already holds plus those the server sends.
 * clientChunkMap takes the server's map of the new contents, saves it in a temporary file
 * registered under the path, compares it with a map of the local file and replies with the hashes
 * that are lacking, or with a reason for sending the file whole. clientWriteFileChunks later takes
 * that saved map when the first chunk arrives, copies the chunks already held and writes each new
 * one at its remembered offsets. The temporaries and the statistics sit in the client's handle
 * table under fixed names, which is how they last from one message to the next.
 */
#include "client/clientdelta.h"

#include <string.h>

#include <memory>

#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientfilehandlers.h"
#include "client/clienthandlers.h"
#include "client/clientsvc.h"
#include "msgs/msgclient.h"
#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/chunkmap.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

const StrRef cdcStatsName("cdcStats");
const StrRef tempFilesName("clientTempFiles");

// Either tunable at zero turns delta transfer off.
bool DeltaEnabled()
{
    return Z9Tunable::Get(Z9TUNE_NET_DELTA_TRANSFER_MINSIZE) &&
        Z9Tunable::Get(Z9TUNE_NET_DELTA_TRANSFER_THRESHOLD);
}

// With make false, null without an error means that no map has been registered yet; null with e
// set is a real failure. The caller has to tell them apart by e.
ClientTempFiles* TempFilesHandle(Client* c, bool make, Error* e)
{
    Handlers* h = c->GetHandles();
    if (Handler* found = h->Find(&tempFilesName)) {
        if (ClientTempFiles* t = dynamic_cast<ClientTempFiles*>(found->lastChance))
            return t;
        // The name was taken by something else: no map can be kept.
        e->Set(MsgClient::FileOpenError);
        return nullptr;
    }
    if (!make)
        return nullptr;
    auto t = std::make_unique<ClientTempFiles>();
    h->Install(&tempFilesName, t.get(), e);
    if (e->Test())
        return nullptr;
    // Ownership is given up only after Install has succeeded; on the error return above the object
    // is still deleted here.
    return t.release();
}

void Discard(FileSys* f)
{
    // Null is accepted because Take leaves empty slots behind, and the destructor of
    // ClientTempFiles passes those in too.
    if (!f)
        return;
    Error ignored;
    // Closing comes before unlinking, since some platforms will not remove an open file. A failed
    // close must not prevent the removal.
    f->Close(&ignored);
    f->Unlink(nullptr);
    delete f;
}

} // namespace

// Adds the elapsed time to the totals at most once: stats is cleared at the end, so a further call
// does nothing.
void DeltaTransferTimer::Charge()
{
    if (!stats)
        return;
    stats->elapseTime += Time();
    stats->changed = 1;
    stats = nullptr;
}

int StrIntTree::Compare(const void* a, const void* b) const
{
    return static_cast<const StrInt*>(a)->key->SCompare(*static_cast<const StrInt*>(b)->key);
}

// Makes a deep copy, key included, because Register passes an entry whose key is a local variable
// that is gone when it returns.
void* StrIntTree::Copy(const void* src) const
{
    const StrInt* s = static_cast<const StrInt*>(src);
    StrInt* n = new StrInt;
    n->key = new StrBuf(*s->key);
    n->index = s->index;
    return n;
}

void StrIntTree::Delete(void* e) const
{
    StrInt* s = static_cast<StrInt*>(e);
    // The key was allocated separately in Copy, so it has to be freed separately.
    delete s->key;
    delete s;
}

int StrIntsTree::Compare(const void* a, const void* b) const
{
    const StrBuf& x = static_cast<const StrInts*>(a)->key;
    const StrBuf& y = static_cast<const StrInts*>(b)->key;
    // Compares raw bytes over the shorter length, so zero bytes inside a hash do not end the
    // comparison. On a tie the shorter key sorts first, as "ab" before "abc".
    size_t n = x.Length() < y.Length() ? x.Length() : y.Length();
    int r = memcmp(x.Text(), y.Text(), n);
    if (r)
        return r;
    return x.Length() < y.Length() ? -1 : x.Length() > y.Length() ? 1 : 0;
}

void* StrIntsTree::Copy(const void* src) const
{
    const StrInts* s = static_cast<const StrInts*>(src);
    StrInts* n = new StrInts;
    n->key.Set(s->key);
    n->ints.reserve(4);
    n->ints.insert(n->ints.end(), s->ints.begin(), s->ints.end());
    // count repeats the size of ints; code that changes ints must update it, as AddOffset does.
    n->count = static_cast<int>(n->ints.size());
    return n;
}

void StrIntsTree::Delete(void* e) const { delete static_cast<StrInts*>(e); }

// Keeps one entry for each hash and collects the places where that chunk belongs. The same hash
// added at 0 and at 8192 ends as one entry with ints {0, 8192} and a count of 2.
void StrIntsTree::AddOffset(const StrPtr& hash, long long offset, Error* e)
{
    StrInts probe;
    probe.key.Set(hash);
    StrInts* got = static_cast<StrInts*>(Get(&probe));
    if (!got) {
        got = static_cast<StrInts*>(Add(&probe, e));
        if (!got)
            return;
    }
    // The offset goes into the entry held by the tree, not into the local probe.
    got->ints.push_back(offset);
    got->count = static_cast<int>(got->ints.size());
}

// Returns null when no offset was remembered for the hash. The entry still belongs to the tree.
const StrInts* StrIntsTree::Offsets(const StrPtr& hash) const
{
    StrInts probe;
    probe.key.Set(hash);
    return static_cast<const StrInts*>(Get(&probe));
}

ClientTempFiles::~ClientTempFiles()
{
    // Maps that were never taken are removed from disk here; slots emptied by Take are null and
    // are skipped.
    for (int i = 0; i < tempFiles.Count(); ++i)
        Discard(static_cast<FileSys*>(tempFiles.Get(i)));
    indices.Clear();
}

// Takes ownership of f whatever happens: it is kept on success and discarded on failure, so the
// caller must not touch it after a false return.
bool ClientTempFiles::Register(const StrPtr& path, FileSys* f, Error* e)
{
    StrBuf key(path);
    // The index is the slot that Put fills further down: with two slots in use it is 2. Nothing
    // may be appended in between.
    StrInt entry { &key, tempFiles.Count() };
    // A second map for the same path replaces the first.
    if (StrInt* old = static_cast<StrInt*>(indices.Get(&entry))) {
        Discard(static_cast<FileSys*>(tempFiles.Replace(old->index, f)));
        return true;
    }
    if (!indices.Add(&entry, e)) {
        Discard(f);
        return false;
    }
    tempFiles.Put(f);
    return true;
}

// Hands the temporary over to the caller, who must discard it. A second call for the same path
// returns null.
FileSys* ClientTempFiles::Take(const StrPtr& path)
{
    StrBuf key(path);
    StrInt entry { &key, 0 };
    StrInt* got = static_cast<StrInt*>(indices.Get(&entry));
    if (!got)
        return nullptr;
    // The slot stays, emptied, so the other indices keep their meaning.
    FileSys* f = static_cast<FileSys*>(tempFiles.Replace(got->index, nullptr));
    // got points into the tree, so its index had to be read before this removal.
    indices.Remove(&entry);
    return f;
}

DeltaTransferStats* cdcStatsHandle(Client* c, Error* e)
{
    Handlers* h = c->GetHandles();
    if (Handler* found = h->Find(&cdcStatsName))
        if (DeltaTransferStats* s = dynamic_cast<DeltaTransferStats*>(found->lastChance))
            return s;
    // Cleared so that the test after Install sees only a failure of Install itself.
    e->Clear();
    auto s = std::make_unique<DeltaTransferStats>();
    s->Clear();
    s->deleteOnRelease = 0;
    h->Install(&cdcStatsName, s.get(), e);
    if (e->Test())
        return nullptr;
    return s.release();
}

// The map returned belongs to the caller.
ChunkMap* clientReceiveChunkMap(Client* c, Error* e)
{
    // A map too large for one message arrives in pieces under a variable
    // handle; the handle is done with once the map is built from it.
    if (StrPtr* name = c->GetVar(Z9Tag::v_chunkMapHandle)) {
        LastChance* l = c->GetHandles()->Get(name, e);
        if (!l)
            return nullptr;
        // The name comes from the server and could refer to a handle of another kind, which is
        // refused before its store is used.
        ClientVarHandle* h = dynamic_cast<ClientVarHandle*>(l);
        if (!h) {
            e->Set(MsgOs::NoSuch) << *name;
            return nullptr;
        }
        auto map = std::make_unique<ChunkMap>(&h->memStore, e);
        delete h;
        if (e->Test())
            return nullptr;
        return map.release();
    }
    StrPtr* inlineMap = c->GetVar(Z9Tag::v_chunkMap, e);
    if (!inlineMap)
        return nullptr;
    auto map = std::make_unique<ChunkMap>(inlineMap, e);
    if (e->Test())
        return nullptr;
    return map.release();
}

// False means that the path was refused. A path that passes but has no file returns true with
// status "missing", so the caller must check both; an empty status means the file can be mapped.
bool ClientSvc::ChunkMapForPath(Client* c, const StrPtr* path, StrBuf& status, Error* e)
{
    status.Clear();
    std::unique_ptr<FileSys> f(FileSys::Create(FST_BINARY));
    f->Set(*path);
    if (!CheckFilePath(c, f.get(), e))
        return false;
    if (!(f->Stat() & FSF_EXISTS))
        status.Set("missing");
    return true;
}

// Replies in one of three ways: "same" when nothing is lacking, a run of "exists" messages listing
// the lacking hashes, or a reason in the status when the file should come whole.
void clientChunkMap(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* index = c->GetVar(Z9Tag::v_index, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    if (e->Test())
        return;
    if (z9debug.Level(DT_DLTXFER) >= 5)
        z9debug.printf("clientChunkMap: %s\n", path->Text());

    // Stays null when the peer's protocol has no delta statistics; the timer then charges nothing.
    DeltaTransferStats* stats = nullptr;
    if (c->protocolDeltaStats) {
        stats = cdcStatsHandle(c, e);
        if (!stats)
            return;
    }
    DeltaTransferTimer timer(stats);

    std::unique_ptr<ChunkMap> server(clientReceiveChunkMap(c, e));
    if (!server || e->Test())
        return;

    StrBuf reason;
    StrBuf status;
    bool thresholdFallback = false;
    // Each branch that rules out a delta leaves a reason and falls through to the common reply at
    // the end; only the last branch does the comparison.
    if (!DeltaEnabled()) {
        reason.Set("Delta Transfer disabled");
    } else if (!ClientSvc::ChunkMapForPath(c, path, status, e)) {
        c->OutputError(e);
    } else if (status.Length()) {
        reason.Set(status);
    } else if (ClientTempFiles* temps = TempFilesHandle(c, true, e)) {
        StrBuf verify;
        server->GetVerifyHash(verify);
        if (!verify.Length()) {
            reason.Set("Empty chunk map veryfy hash");
        } else {
            FileSys* tmp = FileSys::Create(FST_BINARY);
            tmp->MakeGlobalTemp();
            tmp->SetDeleteOnClose();
            // The path is copied first because Register takes tmp over and may delete it.
            StrBuf tmpPath(*tmp->Path());
            std::unique_ptr<ChunkVArray> missing;
            if (temps->Register(*path, tmp, e)) {
                // The saved map is what StartRebuild reads back when the first chunk arrives.
                server->Write(&tmpPath, e);
                ChunkMap local;
                if (!e->Test())
                    local.Create(path, e);
                if (!e->Test())
                    missing.reset(server->Diff(local, e));
            }
            if (missing && !e->Test()) {
                int count = missing->Count();
                if (!count) {
                    c->SetVar(Z9Tag::v_status, "same");
                    c->SetVar(Z9Tag::v_index, index);
                    if (confirm)
                        c->Confirm(confirm);
                    return;
                }
                if (server->BelowThreshold(count, &reason, true)) {
                    // As many hashes go into a message as fit the buffer, judged by the first
                    // hash: a 4096-byte buffer and 16-byte hashes give 256. The guards avoid a
                    // division by zero and a batch of none.
                    int hashLen = static_cast<int>(missing->GetChunk(0)->hash.Length());
                    int perBatch = FileSys::BufferSize() / (hashLen ? hashLen : 1);
                    if (perBatch < 1)
                        perBatch = 1;
                    // One digest runs over all the batches and is sent with the last. For 600
                    // hashes at 256 a message, the batches hold 256, 256 and 88, and the third
                    // carries it.
                    MD5 all;
                    for (int i = 0; i < count; i += perBatch) {
                        int n = count - i < perBatch ? count - i : perBatch;
                        StrBuf data;
                        for (int k = 0; k < n; ++k) {
                            const StrBuf& h = missing->GetChunk(i + k)->hash;
                            data.Append(&h);
                            all.Update(h);
                        }
                        c->SetVar(Z9Tag::v_data, data);
                        // total is the same in each message, while count covers only this batch.
                        c->SetVar(Z9Tag::v_total, static_cast<long long>(count));
                        c->SetVar(Z9Tag::v_count, n);
                        c->SetVar(Z9Tag::v_status, "exists");
                        c->SetVar(Z9Tag::v_index, index);
                        if (i + n >= count) {
                            StrBuf digest;
                            all.Final(digest);
                            c->SetVar(Z9Tag::v_digest, digest);
                        }
                        if (confirm)
                            c->Confirm(confirm);
                    }
                    // The map is counted only here, where it leads to a request for chunks.
                    if (stats) {
                        ++stats->chunkMapCount;
                        stats->chunkMapSize += server->GetBuf()->Length();
                        stats->changed = 1;
                    }
                    return;
                }
                thresholdFallback = true;
            }
        }
    }

    // Any failure here only means the file comes whole.
    if (!reason.Length()) {
        // The error text becomes the status sent to the server, which is why e is cleared only
        // afterwards.
        if (e->Test())
            e->Fmt(reason, EF_NEWLINE);
        else
            reason.Set("Client error");
    }
    e->Clear();
    c->SetVar(Z9Tag::v_index, index);
    c->SetVar(Z9Tag::v_status, reason);
    if (stats) {
        c->SetVar(Z9Tag::v_deltaTransferFallback, thresholdFallback ? "threshold" : "error");
        c->SetVar(Z9Tag::v_deltaTransferFallbackTime, timer.Time());
        // The time has gone out with this reply, so the timer is detached from the running totals.
        timer.Detach();
    }
    if (confirm)
        c->Confirm(confirm);
}

namespace {

// The first chunk of a rebuild: the server's map taken from its temporary,
// every chunk the target already holds copied into place, and the offsets
// of the others remembered for the chunks to come.
void StartRebuild(
    Client* c, ClientFile* cf, const StrPtr* path, DeltaTransferStats* stats, Error* e)
{
    ClientTempFiles* temps = TempFilesHandle(c, false, e);
    if (e->Test())
        return;
    std::unique_ptr<FileSys> tmp(temps ? temps->Take(*path) : nullptr);
    // Chunks with no map to place them would leave holes in the file.
    if (!tmp) {
        e->Set(MsgClient::ChunkRebuildNoMap) << *path;
        return;
    }
    ChunkMap server;
    server.Read(tmp->Path(), e);
    // The map is in memory now, or could not be read; in both cases the temporary is removed
    // before the error is tested.
    Discard(tmp.release());
    if (e->Test())
        return;
    if (stats) {
        ++stats->fileCount;
        stats->fileSize += static_cast<long long>(server.GetFileSize());
        stats->changed = 1;
    }
    // From here on a non-null tree marks the rebuild as started, so clientWriteFileChunks does not
    // start it again for the next chunk.
    cf->chunkOffsetTree = std::make_unique<StrIntsTree>();

    // indirectFile is the existing file with the old contents; the new contents go to cf->file.
    FileSys* target = cf->indirectFile;
    ChunkMap local;
    // The old file is mapped again at this point, so the offsets used for copying describe it as
    // it is now.
    local.Create(target->Path(), e);
    if (e->Test())
        return;
    std::unique_ptr<ChunkVTree> have(local.AsVTree(e));
    if (e->Test())
        return;
    std::unique_ptr<FileSys> in(FileSys::Create(FST_BINARY));
    in->Set(*target->Path());
    in->Open(FOM_READ, e);
    if (e->Test())
        return;
    server.ResetIterator();
    ChunkMap::Chunk chunk;
    while (!e->Test() && server.GetNextChunk(chunk)) {
        const ChunkMap::Chunk* mine = static_cast<const ChunkMap::Chunk*>(have->Get(&chunk));
        // The size must agree as well as the key. A 50-byte chunk held at offset 100 and wanted at
        // 300 is copied from 100 to 300; a chunk not held is remembered for a later message.
        if (mine && mine->size == chunk.size)
            in->CopyRange(static_cast<offL_t>(mine->offset), chunk.size, cf->file,
                static_cast<offL_t>(chunk.offset), e);
        else
            cf->chunkOffsetTree->AddOffset(chunk.hash, static_cast<long long>(chunk.offset), e);
    }
    Error ignored;
    // A close error is reported only if nothing failed earlier, so the first error is kept.
    in->Close(e->Test() ? &ignored : e);
}

} // namespace

// Handles two forms of message: with hash and data it places one chunk, and without them it copies
// the whole old file into the new one.
void clientWriteFileChunks(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* hash = c->GetVar(Z9Tag::v_hash);
    StrPtr* data = c->GetVar(Z9Tag::v_data);
    ClientFile* cf = e->Test() ? nullptr : clientFindFile(c, handle, e);
    // A handle that has failed once takes no more data; later messages for it end here.
    if (!cf || cf->isError || e->Test()) {
        if (cf)
            cf->isError = 1;
        c->OutputError(e);
        return;
    }
    {
        // This object serves only to have the path checked and is dropped at the end of the block.
        std::unique_ptr<FileSys> check(ClientSvc::FileFromPath(c, Z9Tag::v_path, e));
        if (!check) {
            cf->isError = 1;
            c->OutputError(e);
            return;
        }
    }
    DeltaTransferStats* stats = nullptr;
    if (c->protocolDeltaStats) {
        stats = cdcStatsHandle(c, e);
        if (!stats) {
            cf->isError = 1;
            c->OutputError(e);
            return;
        }
    }
    DeltaTransferTimer timer(stats);

    // Chunks need the file being replaced to rebuild from; written in
    // place there is none, and writing nothing would leave an empty file.
    bool nullSync = ClientNullSync() != 0;
    if (!nullSync && cf->file && !cf->indirectFile)
        e->Set(MsgClient::ChunkRebuildNoTarget) << *path;

    if (!e->Test() && hash && data) {
        if (stats) {
            ++stats->chunkCount;
            stats->chunkSize += data->Length();
            stats->changed = 1;
        }
        // Received bytes are counted even in a null sync, where nothing is written.
        c->recvClientBytes += data->Length();
        if (!nullSync) {
            cf->chunkRebuilt = 1;
            // The first chunk finds no tree and sets up the rebuild; the following ones only look
            // up their offsets.
            if (!cf->chunkOffsetTree)
                StartRebuild(c, cf, path, stats, e);
            const StrInts* at =
                cf->chunkOffsetTree && !e->Test() ? cf->chunkOffsetTree->Offsets(*hash) : nullptr;
            // A chunk that occurs several times is sent once and written at each offset: {0, 8192}
            // leads to two writes of the same data. A hash with no remembered offset writes
            // nothing.
            for (size_t i = 0; at && i < at->ints.size() && !e->Test(); ++i) {
                cf->file->Seek(static_cast<offL_t>(at->ints[i]), e);
                if (!e->Test())
                    cf->file->Write(data->Text(), static_cast<int>(data->Length()), e);
            }
        }
    } else if (!e->Test() && !nullSync) {
        cf->chunkRebuilt = 1;
        // The old contents are read as binary, so the bytes are carried over without conversion.
        std::unique_ptr<FileSys> in(FileSys::Create(FST_BINARY));
        in->Set(*cf->indirectFile->Path());
        in->Open(FOM_READ, e);
        long long copied = 0;
        if (!e->Test()) {
            std::unique_ptr<char[]> buf(new char[FileSys::BufferSize()]);
            int n;
            while ((n = in->Read(buf.get(), FileSys::BufferSize(), e)) > 0 && !e->Test()) {
                cf->file->Write(buf.get(), n, e);
                if (e->Test())
                    break;
                // Added only after the write succeeded, so the statistics count bytes that were
                // written.
                copied += n;
            }
            Error ignored;
            in->Close(&ignored);
        }
        if (stats && !e->Test()) {
            ++stats->fileCount;
            stats->fileSize += copied;
            stats->changed = 1;
        }
    }
    if (e->Test()) {
        // Marks the handle so that the check at the top turns away the remaining messages for this
        // file.
        cf->isError = 1;
        c->OutputError(e);
    }
}

// Only sets the variables; sending them is left to the caller. Nothing is set until a file has
// been counted and something has changed since the last report.
void clientReportDeltaStats(Client* c)
{
    Handler* h = c->GetHandles()->Find(&cdcStatsName);
    DeltaTransferStats* s = h ? dynamic_cast<DeltaTransferStats*>(h->lastChance) : nullptr;
    if (!s || !s->fileCount || !s->changed)
        return;
    // Keeps the same totals from being reported twice. The totals themselves go on growing until
    // clientClearDeltaStats resets them.
    s->changed = 0;
    c->SetVar("elapseTime", s->elapseTime);
    c->SetVar("fileCount", s->fileCount);
    c->SetVar("fileSize", s->fileSize);
    c->SetVar("chunkMapCount", s->chunkMapCount);
    c->SetVar("chunkMapSize", s->chunkMapSize);
    c->SetVar("chunkCount", s->chunkCount);
    c->SetVar("chunkSize", s->chunkSize);
}

// Resets the totals if they exist; it does not create the object.
void clientClearDeltaStats(Client* c)
{
    Handler* h = c->GetHandles()->Find(&cdcStatsName);
    if (DeltaTransferStats* s = h ? dynamic_cast<DeltaTransferStats*>(h->lastChance) : nullptr)
        s->Clear();
}

// Computes the MD5 of the raw bytes on disk, read a buffer at a time. After a failure to open or
// read, digest is left as it was and the reason is in e.
void clientDigestFile(const StrPtr& path, StrBuf& digest, Error* e)
{
    std::unique_ptr<FileSys> in(FileSys::Create(FST_BINARY));
    in->Set(path);
    in->Open(FOM_READ, e);
    if (e->Test())
        return;
    MD5 md5;
    std::unique_ptr<char[]> buf(new char[FileSys::BufferSize()]);
    int n;
    while ((n = in->Read(buf.get(), FileSys::BufferSize(), e)) > 0 && !e->Test())
        md5.Update(
            reinterpret_cast<const unsigned char*>(buf.get()), static_cast<unsigned long>(n));
    Error ignored;
    in->Close(&ignored);
    if (!e->Test())
        md5.Final(digest);
}
