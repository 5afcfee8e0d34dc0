/*
 * Answers a server's request for the content of a client file. The handler first compares digests
 * and, on a match, reports "same" without sending content. Otherwise it confirms the open, may
 * send a chunk map of the file, and then sends either the chunks picked by comparing that map with
 * the server's or the whole file in buffer-sized blocks. One MD5 is filled by whichever pass reads
 * the content first, the map or the whole send, and goes out with the closing confirm. Permissions
 * are set before that last message, which is the decline if an error was recorded on the way.
 */
#include "client/clientsend.h"

#include <memory>

#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientfilehandlers.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/chunkmap.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/progress.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

namespace {

// The cast is unchecked, so the handler must be run on an Rpc that really is a Client.
Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// The sending loops stop once the connection can no longer carry them.
bool SendBlocked(Client* c) { return c->re.Test() || (c->se.Test() && !c->duplexFsend); }

// Without a ClientUser there is no progress object to wrap, and callers test the resulting report
// for null before using it.
ProgressReport* MakeProgress(
    Client* c, long long units, const StrPtr& desc, ProgressUnits u, long total)
{
    ClientUser* ui = c->GetUi();
    return clientProgressReport(ui ? ui->CreateProgress(1, units) : nullptr, desc, u, total);
}

// The permission the server named, a link left alone.
void ApplyPerms(FileSys* f, const StrPtr* perms, Error* e)
{
    if (!(f->Stat() & FSF_SYMLINK))
        f->Chmod2(FileSys::Perm(perms->Text()), e);
}

// Links are skipped here as in ApplyPerms, because changing the mode through a link can reach its
// target.
void MakeWritable(FileSys* f, Error* e)
{
    if (!(f->Stat() & FSF_SYMLINK))
        f->Chmod2(FPM_RW, e);
}

// After an unchanged answer: the server's time and permission put back.
void RevertUnchanged(
    FileSys* f, const StrPtr* perms, const StrPtr* revert, const StrPtr* depotTime, Error* e)
{
    if (e->Test() || !perms || !revert)
        return;
    // The time is set before the permission, since the permission may take away the write access
    // that this step requires.
    if (depotTime && (f->Stat() & FSF_WRITEABLE)) {
        f->modTime = depotTime->Atoi64();
        f->ChmodTime(e);
    }
    if (!e->Test())
        ApplyPerms(f, perms, e);
}

// The request's variables that are echoed with every map piece and chunk, so that each message
// identifies its file by itself. All six are required by Read. Set leaves out the index, which
// both senders add themselves.
struct ChunkVars {
    StrPtr* depotFile;
    StrPtr* depotRev;
    StrPtr* depotChange;
    StrPtr* lbrChange;
    StrPtr* chunkToken;
    StrPtr* index;

    bool Read(Client* c, Error* e)
    {
        depotFile = c->GetVar(Z9Tag::v_depotFile, e);
        depotRev = c->GetVar(Z9Tag::v_depotRev, e);
        depotChange = c->GetVar(Z9Tag::v_depotChange, e);
        lbrChange = c->GetVar(Z9Tag::v_lbrChange, e);
        chunkToken = c->GetVar(Z9Tag::v_chunkToken, e);
        index = c->GetVar(Z9Tag::v_index, e);
        return !e->Test();
    }
    void Set(Client* c, bool withToken = true)
    {
        c->SetVar(Z9Tag::v_depotFile, depotFile);
        c->SetVar(Z9Tag::v_depotRev, depotRev);
        c->SetVar(Z9Tag::v_depotChange, depotChange);
        c->SetVar(Z9Tag::v_lbrChange, lbrChange);
        if (withToken)
            c->SetVar(Z9Tag::v_chunkToken, chunkToken);
    }
};

// The client's map of the file, sent in pieces of one I/O buffer; the
// same pass digests the content.
bool SendChunkMap(Client* c, const StrPtr* path, const StrPtr* mapWrite, long long size,
    ChunkMap& map, MD5* md5, Error* e)
{
    ClientScriptAction a =
        chunkSendDebugHook(c, "ClientSendFileChunkMapBegin", "clientSendFileChunkMap", e);
    if (a == EARLY_RETURN)
        return false;
    ChunkVars v;
    if (!v.Read(c, e))
        return false;
    std::unique_ptr<FileSys> bin(FileSys::Create(FST_BINARY));
    bin->Set(*path);
    bin->Open(FOM_READ, e);
    if (e->Test())
        return false;
    // Building the map reads the whole file and feeds md5 on the way, so the caller need not
    // digest the content a second time.
    map.Create(bin.get(), e, md5);
    Error ignored;
    bin->Close(&ignored);
    if (e->Test())
        return false;

    // This digest covers the bytes of the map, not those of the file; md5 holds the latter.
    const StrPtr* buf = map.GetBuf();
    MD5 mapDigest;
    mapDigest.Update(*buf);
    StrBuf digest;
    mapDigest.Final(digest);
    unsigned piece = static_cast<unsigned>(FileSys::BufferSize());
    if (!piece)
        piece = 1;
    // With a piece of 4096, a map of 10000 bytes goes out as 4096, 4096 and 1808. Just the last
    // piece carries the file size and map digest, as at + n then reaches the length. An empty map
    // sends no message at all.
    for (unsigned at = 0; at < buf->Length() && !SendBlocked(c); at += piece) {
        unsigned n = buf->Length() - at < piece ? buf->Length() - at : piece;
        c->MakeVar(Z9Tag::v_data)->Append(buf->Text() + at, n);
        v.Set(c);
        c->SetVar(Z9Tag::v_index, v.index);
        if (at + n >= buf->Length()) {
            c->SetVar(Z9Tag::v_fileSize, size);
            c->SetVar(Z9Tag::v_digest, digest);
        }
        c->Invoke(mapWrite->Text());
    }
    return true;
}

void SendChunks(Client* c, const StrPtr* path, const StrPtr* handle, const StrPtr* chunkWrite,
    ChunkVArray* chunks, ProgressReport** progress, Error* e)
{
    ClientScriptAction a =
        chunkSendDebugHook(c, "ClientSendFileChunkedBegin", "clientSendFileChunked", e);
    if (a == EARLY_RETURN || !chunks)
        return;
    ChunkVars v;
    if (!v.Read(c, e))
        return;
    // Progress counts chunks here, not kilobytes as in the whole-file send.
    int count = chunks->Count();
    *progress = MakeProgress(c, count, *path, PRU_DELTAS, count);

    std::unique_ptr<FileSys> bin(FileSys::Create(FST_BINARY));
    bin->Set(*path);
    bin->Open(FOM_READ, e);
    for (int i = 0; i < count && !e->Test(); ++i) {
        if (chunkSendDebugHook(c, "ClientSendFileChunkedLoop", "clientSendFileChunked", e) ==
            EARLY_RETURN)
            break;
        if (SendBlocked(c))
            break;
        ChunkMap::Chunk* ch = chunks->GetChunk(i);
        bin->Seek(static_cast<offL_t>(ch->offset), e);
        if (e->Test())
            break;
        StrBuf* data = c->MakeVar(Z9Tag::v_data);
        // The variable's buffer may already hold bytes, so the chunk is read in behind them and
        // the final length is counted from start.
        unsigned start = data->Length();
        char* p = data->Alloc(ch->size);
        int got = 0;
        // One Read may return less than was asked for, so reading goes on until the chunk is full,
        // the file ends or an error occurs.
        while (got < static_cast<int>(ch->size) && !e->Test()) {
            int n = bin->Read(p + got, static_cast<int>(ch->size) - got, e);
            if (n <= 0)
                break;
            got += n;
        }
        data->SetLength(start + static_cast<unsigned>(got));
        // The map promised ch->size bytes at this offset. If the file has become shorter since,
        // the half-filled variable is dropped so that it does not travel with the next message,
        // and an error is set so that the handler declines.
        if (e->Test() || got != static_cast<int>(ch->size)) {
            c->DropVar();
            if (!e->Test())
                e->Set(MsgSupp::NoParm) << "data";
            if (*progress)
                (*progress)->Position(i, 2);
            break;
        }
        // The token is left out here and set further down, after the chunk's own offset, size and
        // hash.
        v.Set(c, false);
        c->SetVar(Z9Tag::v_offset, static_cast<long long>(ch->offset));
        c->SetVar(Z9Tag::v_size, static_cast<long long>(ch->size));
        c->SetVar(Z9Tag::v_hash, ch->hash);
        c->SetVar(Z9Tag::v_hashType, 0);
        c->SetVar(Z9Tag::v_compression, 0);
        c->SetVar(Z9Tag::v_chunkToken, v.chunkToken);
        c->SetVar(Z9Tag::v_handle, handle);
        c->SetVar(Z9Tag::v_index, v.index);
        c->Invoke(chunkWrite->Text());
        c->sendClientBytes += got;
        if (*progress)
            (*progress)->Position(i + 1, 0);
    }
    Error ignored;
    bin->Close(&ignored);
    // The position stays where the loop left it; the second argument is 2 after an error and 1
    // otherwise.
    if (*progress)
        (*progress)->Position((*progress)->position, e->Test() ? 2 : 1);
}

} // namespace

// Returns PASS without running anything when extensions or their debug hooks are off or no
// extension object exists. Other results of a hook are reduced to FAIL, EARLY_RETURN or PASS. The
// senders act on EARLY_RETURN alone, so a failed hook is shown to the user while the transfer
// continues.
ClientScriptAction chunkSendDebugHook(Client* c, const char* hook, const char* function, Error*)
{
    if (!c->ExtensionsEnabled() || !c->ExtensionsDebugHooksEnabled() || !c->GetExtension())
        return PASS;
    // A failing debug hook is the user's to see, not the end of the send:
    // its error (always fatal in severity) is reported, never left in e.
    Error he;
    ClientScriptAction a = c->GetExtension()->Run(hook, function, c->GetUi(), true, &he).first;
    if (a == FAIL || he.Test()) {
        c->OutputError(&he);
        return FAIL;
    }
    return a == EARLY_RETURN ? EARLY_RETURN : PASS;
}

// Sends the file from its current position to its end, one write message per block, adding the
// bytes read to *sent. The file must already be open. A null md5 means the content was digested
// earlier. An empty file produces no write message, because its first read returns 0.
void clientSendFileWhole(Client* c, ProgressReport** progress, FileSys* f, MD5* md5,
    long long* sent, long long fileSize, int sendDigest, const StrPtr* handle, const StrPtr* write,
    const StrPtr* path, Error* e)
{
    *progress = MakeProgress(c, fileSize, *path, PRU_KBYTES, static_cast<long>(fileSize / 1024));
    int block = FileSys::BufferSize();
    bool hooks = c->ExtensionsEnabled() && c->ExtensionsDebugHooksEnabled();
    if (c->re.Test())
        return;
    // A send error ends the loop unless duplexFsend is set; a receive error ends it either way,
    // through the tests before the loop and at its end.
    while (c->duplexFsend || !c->se.Test()) {
        StrBuf* data = c->MakeVar(Z9Tag::v_data);
        unsigned start = data->Length();
        char* p = data->Alloc(static_cast<unsigned>(block));
        int n = f->Read(p, block, e);
        if (n < 0)
            n = 0;
        data->SetLength(start + static_cast<unsigned>(n));
        // The data variable already exists at this point, so it must be dropped on an error or at
        // the end of the file, or it would be left for the next message.
        if (e->Test()) {
            c->DropVar();
            if (*progress)
                (*progress)->Position(static_cast<long>(*sent / 1024), 2);
            break;
        }
        if (hooks)
            chunkSendDebugHook(c, "ClientSendFileWholeLoop", "clientSendFileWhole", e);
        *sent += n;
        if (!n) {
            c->DropVar();
            // The end is reported from fileSize rather than from the running count, so the report
            // closes on its announced total: 5000 bytes give 4.
            if (*progress)
                (*progress)->Position(static_cast<long>(fileSize / 1024), 1);
            break;
        }
        if (*progress)
            (*progress)->Position(static_cast<long>(*sent / 1024), 0);
        if (sendDigest && md5)
            md5->Update(reinterpret_cast<const unsigned char*>(p), static_cast<unsigned long>(n));
        c->sendClientBytes += n;
        c->SetVar(Z9Tag::v_handle, handle);
        c->Invoke(write->Text());
        if (c->re.Test())
            break;
    }
}

// Runs one file from request to confirm or decline. Missing required variables end it before any
// answer is sent. Once the open has been confirmed, errors are carried in e to the end, so that
// the file is closed, its permission set and the server answered.
void clientSendFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* open = c->GetVar(Z9Tag::v_open, e);
    StrPtr* write = c->GetVar(Z9Tag::v_write, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* decline = c->GetVar(Z9Tag::v_decline, e);
    StrPtr* perms = c->GetVar(Z9Tag::v_perms);
    StrPtr* chunkWrite = c->GetVar(Z9Tag::v_chunkWrite);
    StrPtr* chunkMapWrite = c->GetVar(Z9Tag::v_chunkMapWrite);
    StrPtr* serverDigest = c->GetVar("serverDigest");
    StrPtr* digestType = c->GetVar(Z9Tag::v_digestType);
    StrPtr* pendingDigest = c->GetVar("pendingDigest");
    StrPtr* revertUnchanged = c->GetVar(Z9Tag::v_revertUnchanged);
    StrPtr* depotTime = c->GetVar(Z9Tag::v_depotTime);
    StrPtr* reopen = c->GetVar(Z9Tag::v_reopen);
    StrPtr* skipDigestCheck = c->GetVar("skipDigestCheck");
    StrPtr* index = c->GetVar(Z9Tag::v_index);
    if (e->Test()) {
        if (!e->IsFatal())
            c->OutputError(e);
        return;
    }
    int level = c->protocolServer;

    std::unique_ptr<FileSys> f(ClientSvc::File(c, e));
    if (e->Test())
        return;
    // With no file and no error, both the open and the decline are sent, so the server still gets
    // its two answers.
    if (!f) {
        c->Confirm(open);
        c->Confirm(decline);
        return;
    }

    // The value sent by the server is returned as the digest, and the content is not read.
    if (skipDigestCheck) {
        c->SetVar(Z9Tag::v_status, "same");
        c->SetVar(Z9Tag::v_digest, skipDigestCheck);
        c->Confirm(confirm);
        // With reopen, a server above level 41 gets a writable file, while one at level 41 or
        // below gets the named permission, if there is one.
        if (perms && (level <= 41 || !reopen))
            ApplyPerms(f.get(), perms, e);
        else if (reopen && level > 41)
            MakeWritable(f.get(), e);
        c->OutputError(e);
        return;
    }

    // Taken before the content is read, so a change made during the transfer does not pass as the
    // time of what was sent.
    long long modTime = f->StatModTime();
    MD5 md5;

    if (digestType) {
        StrBuf local;
        Error de;
        // A failure to digest stays in de and merely rules out "same"; the file is then sent in
        // the normal way.
        f->ComputeDigest(clientFileDigestType(digestType), &local, &de);
        if (!de.Test() && serverDigest && local == *serverDigest) {
            c->SetVar(Z9Tag::v_status, "same");
            c->SetVar(Z9Tag::v_sha, local);
            c->Confirm(confirm);
            RevertUnchanged(f.get(), perms, revertUnchanged, depotTime, e);
            c->OutputError(e);
            return;
        }
    } else if (serverDigest || pendingDigest) {
        StrBuf local;
        Error de;
        // The digest is taken through the same translation as the later send, then the translator
        // is removed until the file is opened.
        f->Translator(ClientSvc::XCharset(c, FromClient));
        f->Digest(&local, &de);
        f->Translator(nullptr);
        if (!de.Test() &&
            ((serverDigest && local == *serverDigest) ||
                (pendingDigest && local == *pendingDigest))) {
            c->SetVar(Z9Tag::v_status, "same");
            c->SetVar(Z9Tag::v_digest, local);
            c->Confirm(confirm);
            RevertUnchanged(f.get(), perms, revertUnchanged, depotTime, e);
            c->OutputError(e);
            return;
        }
    }

    // Servers up to level 16 get the time with the open; later ones get it with the confirm at the
    // end.
    if (modTime && level <= 16)
        c->SetVar(Z9Tag::v_time, modTime);
    long long size = 0;
    f->Translator(ClientSvc::XCharset(c, FromClient));
    f->Open(FOM_READ, e);
    bool opened = !e->Test();
    if (opened) {
        size = static_cast<long long>(f->GetSize());
        c->SetVar(Z9Tag::v_fileSize, size);
    }
    ++c->sendClientTotal;
    // The open is confirmed even if opening failed; the error in e leads to the decline at the
    // end.
    c->Confirm(open);

    long long minSize = Z9Tunable::Get(Z9TUNE_NET_DELTA_TRANSFER_MINSIZE);
    long long threshold = Z9Tunable::Get(Z9TUNE_NET_DELTA_TRANSFER_THRESHOLD);
    // A zero in either tunable turns delta transfer off. With a minimum of 1000, a file of 999
    // bytes goes whole and one of 1000 qualifies.
    bool deltaFits = minSize && size >= minSize && threshold;
    bool serverMapKnown = false;
    bool sendMap = false;
    if (chunkWrite && chunkMapWrite && deltaFits) {
        // The server's map arrives inline or, in pieces, under a handle;
        // a handle that failed means no map.
        if (StrPtr* name = c->GetVar(Z9Tag::v_chunkMapHandle)) {
            serverMapKnown = c->GetHandles()->Get(name, e) && !c->GetHandles()->AnyErrors(name);
            sendMap = !e->Test();
        } else {
            serverMapKnown = c->GetVar(Z9Tag::v_chunkMap) != nullptr;
            sendMap = true;
        }
    } else {
        // Without chunkWrite the map alone can still be sent; serverMapKnown stays false, so the
        // content follows whole.
        sendMap = chunkMapWrite && deltaFits;
    }

    ProgressReport* progress = nullptr;
    long long sent = 0;
    bool chunking = false;
    bool mapSent = false;
    ChunkMap clientMap;
    if (opened && sendMap)
        mapSent = SendChunkMap(c, f->Path(), chunkMapWrite, size, clientMap, &md5, e);

    if (opened && !e->Test()) {
        if (!serverMapKnown || !mapSent) {
            // The digest is skipped when the map pass has already filled md5, as a second pass
            // would add the content twice.
            clientSendFileWhole(c, &progress, f.get(), mapSent ? nullptr : &md5, &sent, size,
                level > 16, handle, write, path, e);
        } else {
            std::unique_ptr<ChunkMap> serverMap(clientReceiveChunkMap(c, e));
            std::unique_ptr<ChunkVArray> toSend;
            if (serverMap && !e->Test())
                toSend.reset(clientMap.Diff(*serverMap, e));
            // Without a usable difference every client chunk counts as changed, which is the worst
            // case for the threshold test.
            long long count = toSend && !e->Test() ? toSend->Count()
                                                   : static_cast<long long>(clientMap.ChunkCount());
            if (clientMap.BelowThreshold(count, nullptr, true)) {
                SendChunks(c, f->Path(), handle, chunkWrite, toSend.get(), &progress, e);
                // The confirm reports the size of the complete file, not the bytes that the chunks
                // took.
                sent = size;
                chunking = true;
            } else {
                clientSendFileWhole(c, &progress, f.get(), nullptr, &sent, size, level > 16, handle,
                    write, path, e);
            }
        }
    }

    {
        // A close error is kept apart at first, so that the choice of permission below still
        // depends on whether the transfer itself succeeded.
        Error ce;
        if (opened)
            f->Close(&ce);
        if (ce.Test() || !perms || reopen) {
            // A reopened file becomes writable only after a transfer without error and from level
            // 42 on; otherwise the named permission applies, if there is one.
            if (!e->Test() && level >= 42 && reopen)
                MakeWritable(f.get(), e);
            else if (perms)
                ApplyPerms(f.get(), perms, e);
        } else {
            ApplyPerms(f.get(), perms, e);
        }
        // An earlier error wins over the close error; alone, the close error turns the confirm
        // into a decline.
        if (ce.Test() && !e->Test())
            e->Merge(ce);
    }

    // An unfinished report ends as failed.
    delete progress;

    // The same level decides whether the whole-file send digests its blocks, so the digest is
    // filled whenever it is reported here. The size is added from level 19 on.
    if (level > 16) {
        if (level > 18)
            c->SetVar(Z9Tag::v_fileSize, sent);
        StrBuf digest;
        md5.Final(digest);
        c->SetVar(Z9Tag::v_digest, digest);
        if (modTime)
            c->SetVar(Z9Tag::v_time, modTime);
    }
    // Marks the content as sent in chunks, and returns the request's index if it had one.
    if (chunking) {
        c->SetVar(Z9Tag::v_chunking, "");
        if (index)
            c->SetVar(Z9Tag::v_index, index);
    }
    // The server is answered before the user sees the error, and e must still be set here to
    // choose the decline.
    c->Confirm(e->Test() ? decline : confirm);
    c->OutputError(e);
}
