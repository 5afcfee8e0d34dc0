/*
 * Carries out the server's file requests in the workspace: downloads in open, write and close
 * steps, and deletes, moves, permission changes and conversions in one step each. A download lives
 * as a ClientFile under the server's handle: the open installs it, writes look it up and add to
 * it, and the close verifies it, puts the file in place and deletes the object. A failed step sets
 * isError, after which writes do nothing and the close discards the result. The null-sync flag,
 * taken at the open, makes all three steps return before they touch the disk.
 */
#include "client/clientfilehandlers.h"

#include <memory>
#include <vector>

#include "client/client.h"
#include "client/clientaltsync.h"
#include "client/clientdelta.h"
#include "client/clientfile.h"
#include "client/clienthandlers.h"
#include "client/clientmatch.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// A flag whose value "false" counts as absent.
StrPtr* Flag(Client* c, const char* name)
{
    StrPtr* v = c->GetVar(name);
    return v && *v == "false" ? nullptr : v;
}

bool Is(const StrPtr* v, const char* text) { return v && *v == text; }

// The transfer under a server-chosen name. Another kind of object under
// the name is no transfer: the name counts as missing.
ClientFile* FindFile(Client* c, const StrPtr* handle, Error* e)
{
    LastChance* l = c->GetHandles()->Get(handle, e);
    if (!l)
        return nullptr;
    ClientFile* cf = dynamic_cast<ClientFile*>(l);
    if (!cf)
        e->Set(MsgOs::NoSuch) << *handle;
    return cf;
}

// Marks the handle itself as failed, for requests such as a delete that have no transfer object to
// carry isError. Without a handle there is nowhere to record it and nothing happens.
void RecordError(Client* c, const StrPtr* handle)
{
    if (handle) {
        Error ignored;
        c->GetHandles()->SetError(handle, &ignored);
    }
}

bool TextLike(FileSysType t)
{
    switch (t & FST_MASK) {
    case FST_TEXT:
    case FST_UNICODE:
    case FST_UTF16:
    case FST_UTF8:
        return true;
    default:
        return false;
    }
}

// The local digest of the given kind matches the server's.
bool LocalDigestMatches(FileSys* f, const StrPtr* digestType, const StrPtr* digest)
{
    // A file that cannot be digested, or a request without a digest, counts as a mismatch, so the
    // callers refuse to touch the file. Letter case in the hex text does not matter.
    StrBuf local;
    Error de;
    f->ComputeDigest(clientFileDigestType(digestType), &local, &de);
    return !de.Test() && digest && !StrPtr::CCompare(local.Text(), digest->Text()) &&
        local.Length() == digest->Length();
}

ClientProgressReport* Progress(ClientProgress* p, const StrPtr& desc, ProgressUnits u, long total)
{
    return clientProgressReport(p, desc, u, total);
}

// Parents emptied by a removal go, never above the bound that holds the
// file nor above the client root the server named.
void PruneParents(Client* c, FileSys* f, const StrPtr* rmdir, const StrPtr* clientRoot)
{
    // The bounds must be on the file object before RmDir, which climbs from the file's own path.
    // Its error is dropped because a parent that still has entries is the normal place to stop.
    StrBuf root;
    ClientSvc::PruneRoot(c, *f->Path(), clientRoot, root);
    f->preserveRoot.Set(root);
    f->preserveCWD = Is(rmdir, "preserveCWD");
    Error ignored;
    f->RmDir(*f->Path(), &ignored);
}

} // namespace

ClientProgressReport* clientProgressReport(
    ClientProgress* p, const StrPtr& desc, ProgressUnits u, long total)
{
    // A user interface may offer no progress display. The null then travels on to the caller,
    // which tests for it before each report.
    if (!p)
        return nullptr;
    ClientProgressReport* r = new ClientProgressReport(p);
    r->Description(desc);
    r->Units(u);
    r->Total(total);
    return r;
}

ClientFile* clientFindFile(Client* c, const StrPtr* handle, Error* e)
{
    return FindFile(c, handle, e);
}

// Runs in stages: read the variables, install the transfer under its handle, prepare the file by
// kind (a temp for a diff or match, the workspace path otherwise), open it and set up the digest.
// Failures after the install mostly go to the fail label, which leaves the marked object in place
// so that the writes and the close still find it.
void clientOpenFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    ++c->recvClientTotal;
    SetClientNullSync(Z9Tunable::Get(Z9TUNE_FILESYS_CLIENT_NULLSYNC));
    if (ClientNullSync())
        return;

    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* func = c->GetVar(Z9Tag::v_func, e);
    StrPtr* time = c->GetVar(Z9Tag::v_time);
    StrPtr* noclobber = Flag(c, Z9Tag::v_noclobber);
    StrPtr* fileSize = c->GetVar(Z9Tag::v_fileSize);
    StrPtr* serverSize = c->GetVar(Z9Tag::v_serverSize);
    StrPtr* perms = c->GetVar(Z9Tag::v_perms);
    StrPtr* diffFlags = c->GetVar(Z9Tag::v_diffFlags);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* digestType = c->GetVar(Z9Tag::v_digestType);
    c->SetSyncTime(0);

    if (e->Test()) {
        if (e->IsFatal())
            return;
        // The server may send writes and a close before it learns of the failure. An object
        // without a file, marked as failed, lets them find the handle and do nothing.
        if (handle) {
            ClientFile* failed = new ClientFile(nullptr);
            failed->isError = 1;
            Error ie;
            c->GetHandles()->Install(handle, failed, &ie);
            if (ie.Test())
                delete failed;
        }
        c->OutputError(e);
        return;
    }

    // The path is checked before anything on it is looked at.
    FileSys* f = ClientSvc::File(c, e);
    // The transfer owns the file from here on, so deleting cf on a failed install frees both.
    ClientFile* cf = new ClientFile(f);
    if (!f)
        cf->isError = 1;
    c->GetHandles()->Install(handle, cf, e);
    if (e->Test()) {
        delete cf;
        return;
    }
    if (cf->isError)
        return;

    if (*handle == "sync")
        c->GetHandles()->AnyErrors(handle);

    ClientUser* ui = c->GetUi();
    bool diff = *func != Z9Tag::c_OpenFile;
    if (diff) {
        cf->isDiff = 1;
        f->SetDeleteOnClose();
        // MakeGlobalTemp below gives f a temporary name, so the workspace path is kept here for
        // the close, which compares the received temp with the local file.
        cf->diffName.Set(*path);
        if (diffFlags)
            cf->diffFlags.Set(*diffFlags);
        f->MakeGlobalTemp();
        if (*func == Z9Tag::c_OpenMatch) {
            // A request without its names ends the command.
            clientOpenMatch(c, cf, e);
            if (e->Test()) {
                cf->isError = 1;
                return;
            }
        }
    } else {
        // A digest sent with a digestType describes what the server expects to find on disk now. A
        // file with other content was changed locally and is left alone; a file that is not there
        // passes.
        if (digestType && FileSys::FileExists(f->Path()->Text()) &&
            !LocalDigestMatches(f, digestType, digest)) {
            e->Set(MsgClient::NoModifiedFile) << "update" << *path;
            goto fail;
        }
        int st = f->Stat();
        // A writable file may hold local edits, so noclobber refuses it. Links are let through.
        if (noclobber && (st & FSF_WRITEABLE) && !(st & FSF_SYMLINK)) {
            e->Set(MsgClient::ClobberFile) << *path;
            goto fail;
        }
        // The new content goes to a temp beside the target and is renamed over it at the close, so
        // the old file stays whole if the transfer fails. From the swap on, f is the temp: the
        // permissions and time set further down go to it and come along with the rename, while
        // indirectFile keeps the target.
        if ((st & (FSF_EXISTS | FSF_SYMLINK)) && !(st & FSF_SPECIAL) && f->DoIndirectWrites()) {
            FileSys* t = ui ? ui->File(f->type) : FileSys::Create(f->type);
            if (!t) {
                e->Set(MsgClient::FileOpenError);
                goto fail;
            }
            t->content_charSet = f->content_charSet;
            t->MakeLocalTemp(f->Path()->Text());
            t->SetDeleteOnClose();
            cf->indirectFile = f;
            cf->file = t;
            f = t;
        } else if (st & FSF_SYMLINK) {
            // The link has to go first, since opening it for writing would follow it and overwrite
            // the file it points at.
            f->Unlink(e);
            if (e->Test())
                goto fail;
            f->SetDeleteOnClose();
        } else if (st & FSF_EXISTS) {
            // Opening a read-only file for writing would fail, so it is made writable first. If
            // that does not work, the open below reports the problem.
            Error ignored;
            f->Chmod2(FPM_RW, &ignored);
        } else {
            f->MkDir(*f->Path(), e);
            if (e->Test()) {
                e->Set(MsgClient::MkDir) << *path;
                goto fail;
            }
            // A new file is removed again unless the close commits it, so a broken download leaves
            // no partial file behind.
            f->SetDeleteOnClose();
        }
        if (Is(perms, "rw"))
            f->perms = FPM_RW;
        if (time) {
            f->modTime = time->Atoi64();
            cf->openTime = f->modTime;
        }
        if (fileSize)
            cf->sizeHint = fileSize->Atoi64();
        if (serverSize && ui) {
            long long size = serverSize->Atoi64();
            // Progress counts whole kilobytes: a size of 10240 gives a total of 10, and one below
            // 1024 gives 0.
            cf->progress = Progress(
                ui->CreateProgress(2, size), *path, PRU_KBYTES, static_cast<long>(size / 1024));
        }
    }

    f->Open(FOM_WRITE, e);
    cf->symTarget.Clear();
    if (e->Test())
        goto fail;

    // With a digestType the digest was about the old local content, so only a digest sent without
    // one is used to verify the download. Links are not verified this way.
    if (!digestType && digest && Z9Tunable::Get(Z9TUNE_LBR_VERIFY_OUT) &&
        (f->type & FST_MASK) != FST_SYMLINK) {
        cf->serverDigest.Set(*digest);
        cf->checksum = new MD5;
        // Text can be stored in another form than it was sent in, with other line ends or another
        // character set. For such files, and for the Apple and resource types, clientWriteFile
        // digests the bytes as received; for the rest the file object digests what it stores.
        if ((!TextLike(f->type) || (f->type & FST_C_MASK)) && !(f->type & FST_M_APPLE) &&
            (f->type & FST_MASK) != FST_RESOURCE) {
            f->SetDigest(cf->checksum);
            cf->digestInFile = 1;
        }
    }
    f->Translator(ClientSvc::XCharset(c, FromServer));
    return;

fail:
    cf->isError = 1;
    c->OutputError(e);
}

void clientWriteFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* data = c->GetVar(Z9Tag::v_data, e);
    // Counted before the null-sync test, so the total covers data that is received but never
    // stored.
    if (data)
        c->recvClientBytes += data->Length();
    if (ClientNullSync() || e->Test())
        return;

    ClientFile* cf = FindFile(c, handle, e);
    if (!cf || cf->isError || !cf->file)
        return;

    FileSys* f = cf->file;
    bool symlink = (f->type & FST_MASK) == FST_SYMLINK;
    // A link's target is held in memory until the close: it may not grow
    // past what a link can hold.
    if (symlink &&
        cf->symTarget.Length() + static_cast<unsigned long long>(data->Length()) >
            static_cast<unsigned long long>(Z9Tunable::Get(Z9TUNE_FILESYS_MAXSYMLINK))) {
        e->Set(MsgClient::DataOutOfBounds);
        cf->isError = 1;
        c->OutputError(e);
        return;
    }
    if (cf->serverDigest.Length() && !cf->digestInFile)
        cf->checksum->Update(*data);
    f->Write(data->Text(), static_cast<int>(data->Length()), e);
    if (!e->Test() && symlink && data->Length())
        cf->symTarget.Append(data);
    // Each piece adds its whole kilobytes only: 1500 bytes add 1 and 1000 bytes add 0, so the
    // position can end below the total. The close sends the final flag that completes the report.
    if (cf->progress)
        cf->progress->Increment(static_cast<long>(data->Length() / 1024), e->Test() ? 2 : 0);
    if (e->Test()) {
        cf->isError = 1;
        c->OutputError(e);
    }
}

// The order matters: check a link's target, trim the file, close it, verify the digest, then
// commit. Each step runs only while e and isError are clear, except that the file is closed in
// either case, and the object is deleted at the end unless a match keeps it.
void clientCloseFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    if (ClientNullSync())
        return;
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* func = c->GetVar(Z9Tag::v_func, e);
    StrPtr* commit = c->GetVar(Z9Tag::v_commit);
    if (e->Test())
        return;
    ClientFile* cf = FindFile(c, handle, e);
    if (!cf)
        return;

    // An open that failed made no file: there is nothing to close, and
    // the failure mark goes with the object.
    FileSys* f = cf->file;
    if (!f) {
        cf->isError = 1;
        delete cf;
        return;
    }
    // With indirect writes f is the temp and target the workspace file; otherwise both are the
    // same object. Messages and link checks use target, the name the user knows.
    FileSys* target = cf->indirectFile ? cf->indirectFile : f;
    bool symlink = (f->type & FST_MASK) == FST_SYMLINK;

    if (symlink && !cf->isError) {
        StrBuf linkTo;
        // The link text ends at the first newline, so "a.txt\n" points to "a.txt"; without a
        // newline all of it is used.
        const char* nl =
            static_cast<const char*>(memchr(cf->symTarget.Text(), '\n', cf->symTarget.Length()));
        linkTo.Set(cf->symTarget.Text(),
            nl ? static_cast<unsigned>(nl - cf->symTarget.Text()) : cf->symTarget.Length());

        // A relative link is resolved from the directory that holds it: "../x" in a link at
        // /w/dir/l becomes /w/x. A refusal by the path check stays in e, which is handed to the
        // file's Close and so keeps the link from being made.
        PathSysUPtr dir = PathSys::CreateUPtr();
        dir->SetLocal(c->GetCwd(), *target->Path());
        dir->ToParent();
        PathSysUPtr resolved = PathSys::CreateUPtr();
        resolved->SetLocal(*dir, linkTo);

        int restrict =
            Z9Tunable::Get(Z9TUNE_FILESYS_RESTRICTSYMLINKS) && c->GetClientPath().Length();
        std::unique_ptr<FileSys> check(FileSys::Create(FST_BINARY));
        check->Set(*resolved);
        ClientSvc::CheckFilePath(c, check.get(), e, restrict ? 0 : 1);
    }

    if (!e->Test() && !cf->isError) {
        offL_t pos = f->Tell();
        // A rebuild from chunks ends wherever its last chunk went.
        if (pos > 0 && cf->sizeHint && pos < cf->sizeHint && !cf->chunkRebuilt)
            f->Truncate(pos, e);
    }

    // A failed transfer was reported already, and a link is made at close
    // unless the close is handed an error: a failed one must never appear.
    if (cf->isError) {
        Error failed;
        failed.Set(MsgClient::FileOpenError);
        f->Close(&failed);
    } else {
        f->Close(e);
    }
    // The time the server sent at the open wins; 0 means none was sent, and the target's time on
    // disk is used.
    c->SetSyncTime(static_cast<int>(cf->openTime ? cf->openTime : target->StatModTime()));

    // Checked before the commit below. A mismatch sets e, so a temp is not renamed over its target
    // and a new file keeps its delete-on-close mark.
    if (!e->Test() && !cf->isError && cf->serverDigest.Length() && commit) {
        StrBuf local;
        // Delta transfer: chunks land out of order, so only the finished
        // file read from its start tells whether the rebuild is right.
        if (cf->chunkRebuilt)
            clientDigestFile(*f->Path(), local, e);
        else
            cf->checksum->Final(local);
        if (local != cf->serverDigest)
            e->Set(MsgClient::DigestMisMatch) << *target->Path() << local << cf->serverDigest;
    }

    if (!e->Test() && !cf->isError) {
        if (cf->isDiff && *func == Z9Tag::c_CloseMatch) {
            // The transfer now holds the result until the acknowledgement.
            clientCloseMatch(c, cf, e);
            return;
        } else if (cf->isDiff) {
            ClientUser* ui = c->GetUi();
            std::unique_ptr<FileSys> local(ui ? ui->File(f->type) : FileSys::Create(f->type));
            if (local && ui) {
                local->content_charSet = f->content_charSet;
                local->Set(cf->diffName);
                ui->Diff(
                    f, local.get(), 0, cf->diffFlags.Length() ? cf->diffFlags.Text() : nullptr, e);
            }
        } else if (commit) {
            // Without a commit neither line runs, and a file marked delete-on-close goes away with
            // the transfer.
            if (cf->indirectFile)
                f->Rename(cf->indirectFile, e);
            else
                f->ClearDeleteOnClose();
        }
    }

    if (cf->progress)
        cf->progress->Increment(0, e->Test() || cf->isError ? 2 : 1);
    if (e->Test()) {
        cf->isError = 1;
        c->OutputError(e);
    }
    delete cf;
}

// Every exit passes through the done label, which ends the progress report and sends the
// acknowledgement even after a failure, so a server that asked for one is not left waiting.
void clientDeleteFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* path = c->GetVar(Z9Tag::v_path, e);
    StrPtr* noclobber = Flag(c, Z9Tag::v_noclobber);
    StrPtr* rmdir = Flag(c, Z9Tag::v_rmdir);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle);
    StrPtr* revertmovermdir = c->GetVar(Z9Tag::v_revertmovermdir);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* digestType = c->GetVar(Z9Tag::v_digestType);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    StrPtr* altSync = c->GetVar(Z9Tag::v_altSync);

    ClientUser* ui = c->GetUi();
    std::unique_ptr<ClientProgressReport> progress;
    if (ui && path)
        progress.reset(Progress(ui->CreateProgress(7, 0), *path, PRU_FILES, 1));

    c->SetSyncTime(0);
    // The flags start as a failure so that an early exit reports one. A directory clears only
    // failed: the request ends without an error, but nothing is counted as deleted.
    bool failed = true;
    bool succeeded = false;
    std::unique_ptr<FileSys> f;
    int st = 0;

    if (e->Test()) {
        c->OutputError(e);
        goto done;
    }
    f.reset(ClientSvc::File(c, e));
    if (!f) {
        c->OutputError(e);
        goto done;
    }
    st = f->Stat();
    if ((st & FSF_DIRECTORY) && !(st & FSF_SYMLINK)) {
        failed = false;
        goto done;
    }
    if (digestType && !LocalDigestMatches(f.get(), digestType, digest)) {
        RecordError(c, handle);
        e->Set(MsgClient::NoModifiedFile) << "delete" << *path;
        c->OutputError(e);
        goto done;
    }
    if (noclobber && handle && (st & FSF_WRITEABLE) && !(st & FSF_SYMLINK)) {
        RecordError(c, handle);
        e->Set(MsgClient::ClobberFile) << *path;
        c->OutputError(e);
        goto done;
    }
    if (revertmovermdir) {
        // The directory is looked into only when requests may reach it.
        if (!ClientSvc::CheckPath(c, *revertmovermdir, e)) {
            RecordError(c, handle);
            c->OutputError(e);
            goto done;
        }
        int n = clientDirectoryEntryCount(revertmovermdir, e);
        if (e->Test()) {
            c->OutputError(e);
            goto done;
        }
        // A count of 0 or 1 lets the delete go on; from 2 the directory holds something else and
        // the file stays where it is.
        if (n >= 2) {
            RecordError(c, handle);
            e->Set(MsgClient::DirectoryNotEmpty) << *revertmovermdir;
            c->OutputError(e);
            goto done;
        }
    }
    {
        Error ue;
        f->Unlink(&ue);
        // An unlink error matters only if the file is still there afterwards, so deleting a file
        // that is already gone succeeds. A file that was read-only is set back to that, in case
        // the attempt changed it.
        if (handle && ue.Test() && (f->Stat() & FSF_EXISTS)) {
            RecordError(c, handle);
            c->OutputError(&ue);
            if (!(st & FSF_WRITEABLE)) {
                Error ignored;
                f->Chmod(FPM_RO, &ignored);
            }
            goto done;
        }
    }
    if ((rmdir || revertmovermdir) && !altSync)
        PruneParents(c, f.get(), rmdir, c->GetVar(Z9Tag::v_clientRoot));
    // Alt-sync: pruning stops at the agent's client root; without an agent
    // the emptied parents stay.
    if ((rmdir || revertmovermdir) && altSync) {
        Error he;
        ClientAltSyncHandler* as = ClientAltSyncHandler::GetAltSyncHandler(c, &he);
        if (as && !he.Test())
            PruneParents(c, f.get(), rmdir, &as->GetClientRoot());
    }
    failed = false;
    succeeded = true;

done:
    // The position reaches 1 only when the file was removed, and the report is destroyed before
    // the acknowledgement goes out.
    if (progress)
        progress->Position(succeeded ? 1 : 0, failed ? 2 : 1);
    progress.reset();
    if (confirm)
        clientAck(rpc, e);
}

// Confirms only a move that worked: each failure returns before the Confirm at the end.
void clientMoveFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* path2 = c->TransFname()->GetVar(Z9Tag::v_path2, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* rmdir = Flag(c, Z9Tag::v_rmdir);
    StrPtr* force = c->GetVar(Z9Tag::v_force);
    StrPtr* perm = c->GetVar(Z9Tag::v_perm);
    if (e->Test())
        return;

    std::unique_ptr<FileSys> src(ClientSvc::File(c, e));
    if (!src)
        return;
    std::unique_ptr<FileSys> dst(ClientSvc::FileFromPath(c, Z9Tag::v_path2, e));
    if (!dst)
        return;

    int sst = src->Stat();
    if (!(sst & (FSF_EXISTS | FSF_SYMLINK))) {
        e->Set(MsgClient::NoSuchFile) << *path;
        c->OutputError(e);
        return;
    }
    // The moved file stays read-only only if the request has a perm variable and the source was
    // read-only; in the other cases it ends up writable.
    FilePerm keep = perm && !(sst & FSF_WRITEABLE) ? FPM_RO : FPM_RW;

    int dst_st = dst->Stat();
    bool accepted = false;
    // Meant for names that contain each other, such as "a/b" moved to "a" while "a" is a
    // directory. One entry in it is accepted, more are refused, and a count of 0 falls through to
    // the test below.
    if ((dst_st & FSF_DIRECTORY) &&
        (strstr(path->Text(), path2->Text()) || strstr(path2->Text(), path->Text()))) {
        int n = clientDirectoryEntryCount(path2, e);
        if (n == 1)
            accepted = true;
        else if (n > 1)
            e->Set(MsgClient::DirectoryNotEmpty) << *path2;
    }
    // An existing target stops the move unless it is forced or was accepted above. Names that
    // SCompare finds equal also pass, but only when the server did not announce nocase.
    if (!e->Test() && (dst_st & FSF_EXISTS) && !force && !accepted &&
        (c->protocolNocase || StrPtr::SCompare(path->Text(), path2->Text())))
        e->Set(MsgClient::FileExists) << *path2;

    if (!e->Test()) {
        dst->MkDir(*dst->Path(), e);
        if (!e->Test())
            src->Rename(dst.get(), e);
        if (!e->Test()) {
            // The file has already moved, so a failed permission change is not reported as a
            // failed move. Pruning also waits until now, because before the rename the source
            // directory still held the file.
            Error ignored;
            dst->Chmod(keep, &ignored);
            if (rmdir)
                PruneParents(c, src.get(), rmdir, c->GetVar(Z9Tag::v_clientRoot));
        }
    }
    if (e->Test()) {
        c->OutputError(e);
        return;
    }
    c->Confirm(confirm);
}

void clientChmodFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* perms = c->GetVar(Z9Tag::v_perms, e);
    StrPtr* time = c->GetVar(Z9Tag::v_time);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    if (e->Test()) {
        c->OutputError(e);
    } else if (std::unique_ptr<FileSys> f { ClientSvc::File(c, e) }) {
        // A link has no permissions of its own: changing it would change
        // whatever it points at.
        int st = f->Stat();
        if (!(st & FSF_SYMLINK)) {
            // The time is set before the permissions, since the new ones may make the file
            // read-only. If setting it fails, the permissions are left as they were.
            if (time && (st & FSF_WRITEABLE)) {
                f->modTime = time->Atoi64();
                f->ChmodTime(e);
            }
            if (!e->Test())
                f->Chmod2(FileSys::Perm(perms->Text()), e);
        }
        c->OutputError(e);
    } else {
        c->OutputError(e);
    }
    if (confirm)
        clientAck(rpc, e);
}

// Reads the file through one converter into UTF-8 and writes a temp through a second one into the
// new character set, then renames the temp over the file. Until that rename the original content
// is untouched.
void clientConvertFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* perms = c->GetVar(Z9Tag::v_perms, e);
    StrPtr* cs1name = c->GetVar(StrRef(Z9Tag::v_charset), 1);
    StrPtr* cs2name = c->GetVar(StrRef(Z9Tag::v_charset), 2);
    // The numbered lookups above take no Error, so a missing name has to be turned into one here.
    if (!cs1name || !cs2name)
        e->Set(MsgSupp::NoParm) << Z9Tag::v_charset;
    if (e->Test())
        return;

    int cs1 = CharSetApi::Lookup(cs1name->Text(), c->GetEnviro());
    int cs2 = CharSetApi::Lookup(cs2name->Text(), c->GetEnviro());
    if (cs1 < 0 || cs2 < 0)
        return;

    std::unique_ptr<FileSys> src(ClientSvc::File(c, e));
    if (!src)
        return;
    src->content_charSet = cs1;
    int st = src->Stat();
    // A link is refused as well: the rename at the end would replace it with a plain file.
    if (!(st & FSF_EXISTS) || (st & FSF_SYMLINK)) {
        e->Set(MsgClient::FileOpenError);
        c->OutputError(e);
        return;
    }

    ClientUser* ui = c->GetUi();
    std::unique_ptr<FileSys> tmp(ui ? ui->File(src->type) : FileSys::Create(src->type));
    if (!tmp) {
        e->Set(MsgClient::FileOpenError);
        c->OutputError(e);
        return;
    }
    tmp->content_charSet = cs2;
    tmp->MakeLocalTemp(src->Path()->Text());
    tmp->SetDeleteOnClose();

    CharSetCvtCache* cache = c->GetCharSetCvtCache();
    src->Translator(CharSetCvt::FindCachedCvt(cache, CharSetApi::CharSet(cs1), CharSetApi::UTF_8));
    tmp->Translator(CharSetCvt::FindCachedCvt(cache, CharSetApi::UTF_8, CharSetApi::CharSet(cs2)));

    src->Open(FOM_READ, e);
    if (!e->Test())
        tmp->Open(FOM_WRITE, e);
    if (!e->Test()) {
        std::vector<char> buf(static_cast<size_t>(FileSys::BufferSize()));
        int n;
        while (!e->Test() && (n = src->Read(buf.data(), static_cast<int>(buf.size()), e)) > 0)
            tmp->Write(buf.data(), n, e);
        if (e->Test()) {
            // The closing errors are dropped so that e keeps the read or write error that caused
            // the failure.
            Error ignored;
            src->Close(&ignored);
            tmp->Close(&ignored);
        } else {
            // Both files are closed before the rename, and a failed close, which can mean lost
            // data, prevents it. After the rename src names the converted file, so the permissions
            // go on the new content.
            src->Close(e);
            tmp->Close(e);
            if (!e->Test())
                tmp->Rename(src.get(), e);
            if (!e->Test())
                src->Chmod(FileSys::Perm(perms->Text()), e);
        }
    }
    if (e->Test()) {
        e->Set(MsgSupp::ConvertFailed) << *path << *cs1name << *cs2name;
        c->OutputError(e);
    }
}
