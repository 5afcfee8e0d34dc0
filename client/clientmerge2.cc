/*
 * Merges files as wholes: one side is taken and their contents are never combined. Open digests
 * the workspace file, Write streams theirs into a temporary file and its digest, and Close
 * compares the digests of base, yours and theirs to set at most one of four counters. AutoResolve
 * turns the counters into a choice, Resolve offers that choice to the user as the default, and
 * Select moves theirs into place if it was chosen. CopyDigest has to come before Open, which
 * starts the digests only if a base digest is known.
 */
#include "client/clientmerge2.h"

#include "client/clientuser.h"
#include "msgs/msgclient.h"
#include "support/digester.h"
#include "support/error.h"
#include "sys/filesysops.h"

// The closing null marks the end, as Help is given no count.
const char* const ClientMerge2::helpText[] = {
    "Two-way merge options:",
    "",
    "    Accept:",
    "            at              Keep only changes to their file.",
    "            ay              Keep only changes to your file.",
    "",
    "    Diff:",
    "            d               Diff their file against yours->",
    "",
    "    Edit:",
    "            et              Edit their file (read/write).",
    "            ey              Edit your file (read/write).",
    "",
    "    Misc:",
    "            s               Skip this file.",
    "            h               Print this help message.",
    "            ^C              Quit the resolve operation.",
    "",
    nullptr,
};

namespace {

// f must not be null; Resolve checks both files before it gets here through TextLike.
bool IsTextType(const FileSys* f)
{
    switch (f->type & FST_MASK) {
    case FST_TEXT:
    case FST_UNICODE:
    case FST_UTF16:
    case FST_UTF8:
        return true;
    default:
        return false;
    }
}

} // namespace

ClientMerge2::ClientMerge2(ClientUser* u, FileSysType type, FileSysType theirType) : ClientMerge(u)
{
    yours = NewFile(type);
    theirs = NewFile(theirType);
    if (theirs)
        theirs->SetDeleteOnClose();
}

ClientMerge2::~ClientMerge2()
{
    // After Select has adopted theirs, that pointer is null and yours holds the object, so nothing
    // is deleted twice.
    delete theirs;
    delete yours;
    delete theirsMD5;
}

// If no digest arrives, hasDigests stays unset and AutoResolve compares the files themselves.
void ClientMerge2::CopyDigest(StrPtr* digest, Error*)
{
    if (!digest)
        return;
    baseDigest.Set(*digest);
    hasDigests = 1;
}

void ClientMerge2::SetTheirModTime(StrPtr* modTime) { TheirTime(theirs, modTime); }

void ClientMerge2::Chmod(const char* perms, Error* e) { ChmodYours(yours, perms, e); }

bool ClientMerge2::TextLike() const { return IsTextType(yours) && IsTextType(theirs); }

void ClientMerge2::Open(StrPtr* clientPath, Error* e, CharSetCvt* cvt, int charset)
{
    if (!yours || !theirs) {
        NoFileObject(clientPath, e);
        return;
    }
    yours->Set(*clientPath);
    if (charset) {
        yours->content_charSet = charset;
        theirs->content_charSet = charset;
    }
    if (hasDigests) {
        // Taken before anything is written, so a workspace file that cannot be read stops the
        // merge before the temporary file is opened.
        FileSysOps::Digest(yours, &yoursDigest, e);
        if (e->Test())
            return;
        delete theirsMD5;
        theirsMD5 = new MD5;
    }

    theirs->MakeLocalTemp(clientPath->Text());
    theirs->perms = FPM_RW;
    theirs->Open(FOM_WRITE, e);
    if (e->Test())
        return;
    theirs->Translator(cvt);
}

void ClientMerge2::Write(StrPtr* data, StrPtr*, Error* e)
{
    if (!theirs) {
        NoFileObject(nullptr, e);
        return;
    }
    if (!data || !data->Length())
        return;
    theirs->Write(data->Text(), static_cast<int>(data->Length()), e);
    // The digest covers the data as it arrived, not as the translator may convert it on the way to
    // disk.
    if (theirsMD5)
        theirsMD5->Update(*data);
}

void ClientMerge2::Close(Error* e)
{
    if (!theirs)
        return;
    theirs->Close(e);
    chunksYours = chunksTheirs = chunksConflict = chunksBoth = 0;
    // Without digests all four counters stay 0.
    if (!hasDigests || !theirsMD5)
        return;
    theirsMD5->Final(theirsDigest);

    bool baseIsYours = SameDigest(baseDigest, yoursDigest);
    bool baseIsTheirs = SameDigest(baseDigest, theirsDigest);
    bool yoursIsTheirs = SameDigest(yoursDigest, theirsDigest);
    // With the base as A: yours B and theirs A count as yours, B and C as a conflict, B and B as
    // both, A and B as theirs. If all three are equal, no counter is set.
    if (!baseIsYours && baseIsTheirs)
        chunksYours = 1;
    else if (!baseIsYours && !baseIsTheirs && !yoursIsTheirs)
        chunksConflict = 1;
    else if (!baseIsYours && yoursIsTheirs)
        chunksBoth = 1;
    else if (baseIsYours && !baseIsTheirs)
        chunksTheirs = 1;
}

// With digests, only a conflict is skipped, and force plays no part. Without them, equal files
// give theirs and different ones are skipped; force then merely selects the message.
MergeStatus ClientMerge2::AutoResolve(MergeForce force)
{
    Error msg;
    if (hasDigests) {
        msg.Set(MsgClient::MergeMsg2)
            << chunksYours << chunksTheirs << chunksBoth << chunksConflict;
        ui->Message(&msg);
        if (chunksConflict)
            return CMS_SKIP;
        // Theirs also covers the cases where both sides are equal, since taking either gives the
        // same content.
        return chunksYours ? CMS_YOURS : CMS_THEIRS;
    }

    // Files that cannot both be read are never taken as equal.
    Error ce;
    int differ = yours && theirs ? FileSysOps::Compare(yours, theirs, &ce) : 1;
    if (differ || ce.Test()) {
        msg.Set(force == CMF_FORCE ? MsgClient::NonTextFileMerge : MsgClient::ResolveManually);
        ui->Message(&msg);
        return CMS_SKIP;
    }
    // Equal files are reported as one change made on both sides.
    msg.Set(MsgClient::MergeMsg2) << 0 << 0 << 1 << 0;
    ui->Message(&msg);
    return CMS_THEIRS;
}

void ClientMerge2::Select(MergeStatus status, Error* e)
{
    // Any other status leaves the workspace file as it is.
    if (status == CMS_THEIRS)
        AdoptTheirs(theirs, yours, e);
}

MergeStatus ClientMerge2::Resolve(Error*)
{
    if (!yours || !theirs)
        return CMS_SKIP;

    MergeStatus status = AutoResolve(CMF_FORCE);
    // A skipped result has no default, so an empty reply then stays empty and counts as unusable.
    const char* suggestion = status == CMS_YOURS ? "ay" : status == CMS_THEIRS ? "at" : "";
    const ErrorId& question = TextLike() ? MsgClient::MergePrompt2Edit : MsgClient::MergePrompt2;

    ResolveRounds rounds;
    while (rounds.Next()) {
        StrBuf reply;
        Error pe;
        Ask(question, suggestion, reply, &pe);
        // A prompt that fails ends with a quit, not a skip.
        if (pe.Test())
            return CMS_QUIT;

        StrBuf answer;
        Answer(reply, suggestion, answer);
        if (answer == "at")
            return CMS_THEIRS;
        if (answer == "ay")
            return CMS_YOURS;
        if (answer == "s")
            return CMS_SKIP;

        // Separate for each round: a failed diff or editor is shown to the user and the dialogue
        // goes on.
        Error ce;
        bool known = true;
        if (answer == "d")
            ui->Diff(theirs, yours, 1, nullptr, &ce);
        else if (answer == "et")
            ui->Edit(theirs, &ce);
        else if (answer == "ey")
            ui->Edit(yours, &ce);
        else if (answer == "?" || answer == "h")
            ui->Help(helpText);
        else {
            ce.Set(MsgClient::BadFlag);
            known = false;
        }
        // A known command clears the count of unusable replies even if it failed. Ten unknown
        // replies in a row end the dialogue, and so do 1000 rounds of any kind.
        if (known)
            rounds.Usable();
        else
            rounds.Unusable();
        if (ce.Test()) {
            ui->Message(&ce);
            ce.Clear();
        }
    }
    return CMS_SKIP;
}
