/*
 * Builds a text merge from a stream of chunks and then settles which side to keep. Open creates
 * temporary base, theirs and result files next to the workspace file, Write sends each chunk to
 * the files its bits name while counting changes and feeding digests, and Close finishes the
 * digests. AutoResolve decides from the counters, Resolve asks the user, and DetectResolve
 * recognises an edited result by its digest. The calls have to come in the order Open, Write,
 * Close, a decision, Select.
 */
#include "client/clientmerge3.h"

#include "client/clientuser.h"
#include "i18n/charcvt.h"
#include "msgs/msgclient.h"
#include "support/digester.h"
#include "support/error.h"
#include "sys/filesysops.h"

// Help receives the array without a length, so the null has to stay last. The letters must agree
// with those compared in Resolve and Command.
const char* const ClientMerge3::helpText[] = {
    "Three-way merge options:",
    "",
    "    Accept:",
    "            at              Keep only changes to their file.",
    "            ay              Keep only changes to your file.",
    "            am              Keep merged file.",
    "            ae              Keep merged and edited file.",
    "            a               Keep autoselected file.",
    "",
    "    Diff:",
    "            dt              See their changes alone.",
    "            dy              See your changes alone.",
    "            dm              See merged changes.",
    "            d               Diff your file against merged file.",
    "",
    "    Edit:",
    "            et              Edit their file (read only).",
    "            ey              Edit your file (read/write).",
    "            e               Edit merged file (read/write).",
    "",
    "    Misc:",
    "            m               Run '$Z9MERGE base theirs yours merged'.",
    "            s               Skip this file.",
    "            h               Print this help message.",
    "            ^C              Quit the resolve operation.",
    "",
    "The autoselected 'accept' option is shown in []'s on the prompt.",
    "",
    nullptr,
};

namespace {

// Closes f into its own error, so one failed close does not keep the
// others from flushing.
void CloseInto(FileSys* f, Error* e)
{
    if (!f)
        return;
    Error ce;
    f->Close(&ce);
    if (ce.Test())
        e->Merge(ce);
}

char* DiffFlagsOf(StrBuf& flags) { return flags.Length() ? flags.Text() : nullptr; }

} // namespace

ClientMerge3::ClientMerge3(ClientUser* u, FileSysType type, FileSysType resType,
    FileSysType theirType, FileSysType baseType)
    : ClientMerge(u)
{
    yours = NewFile(type);
    result = NewFile(resType);
    theirs = NewFile(theirType);
    base = NewFile(baseType);
    // Only the three temporary files are marked for deletion; yours is the user's own workspace
    // file and must survive the merge. A file that could not be made is passed over here and
    // reported by Open.
    for (FileSys* f : { base, theirs, result })
        if (f)
            f->SetDeleteOnClose();
}

ClientMerge3::~ClientMerge3()
{
    // The files go before the converters, because theirs and result may still point at their
    // clones through Translator. The converter handed to base is not owned by the merge and is not
    // deleted here.
    delete base;
    delete theirs;
    delete result;
    delete yours;
    delete yoursMD5;
    delete theirsMD5;
    delete resultMD5;
    delete theirs_cvt;
    delete result_cvt;
}

void ClientMerge3::SetNames(StrPtr* b, StrPtr* t, StrPtr* y)
{
    const StrPtr& bn = b ? *b : StrRef::null;
    const StrPtr& tn = t ? *t : StrRef::null;
    const StrPtr& yn = y ? *y : StrRef::null;
    // The names are appended, so each marker is cleared first and a second call replaces the text.
    // CheckForMarkers filters on the first character of these prefixes, so a new prefix needs its
    // character there too.
    markertab[MARKER_ORIGINAL].Clear();
    markertab[MARKER_ORIGINAL] << ">>>> ORIGINAL " << bn;
    markertab[MARKER_THEIRS].Clear();
    markertab[MARKER_THEIRS] << "==== THEIRS " << tn;
    markertab[MARKER_YOURS].Clear();
    markertab[MARKER_YOURS] << "==== YOURS " << yn;
    markertab[MARKER_BOTH].Clear();
    markertab[MARKER_BOTH] << "==== BOTH " << tn << " " << yn;
    markertab[MARKER_END].Set("<<<<");
}

void ClientMerge3::SetDiffFlags(const StrPtr* f)
{
    if (f)
        flags.Set(*f);
    else
        flags.Clear();
}

void ClientMerge3::SetTheirModTime(StrPtr* modTime) { TheirTime(theirs, modTime); }

void ClientMerge3::Chmod(const char* perms, Error* e) { ChmodYours(yours, perms, e); }

void ClientMerge3::Open(StrPtr* clientPath, Error* e, CharSetCvt* cvt, int charset)
{
    // After SetNames a marker holds at least its fixed prefix, so an empty one means no names were
    // given and nameless markers are made.
    if (!markertab[MARKER_ORIGINAL].Length())
        SetNames(nullptr, nullptr, nullptr);
    if (!yours || !base || !theirs || !result) {
        NoFileObject(clientPath, e);
        return;
    }

    // yours only gets its path here and is not opened; Write digests its text from the chunks
    // instead.
    yours->Set(*clientPath);
    if (charset)
        for (FileSys* f : { yours, base, theirs, result })
            f->content_charSet = charset;
    for (FileSys* f : { base, theirs, result })
        f->MakeLocalTemp(clientPath->Text());

    base->Open(FOM_WRITE, e);
    if (e->Test())
        return;
    result->perms = FPM_RW;
    theirs->Open(FOM_WRITE, e);
    if (e->Test())
        return;
    result->Open(FOM_WRITE, e);
    if (e->Test())
        return;

    // Clones left from an earlier Open are freed first. theirs and result get clones of their own
    // while base uses cvt itself, so cvt has to outlive the writing of base.
    delete theirs_cvt;
    delete result_cvt;
    theirs_cvt = result_cvt = nullptr;
    if (cvt) {
        theirs_cvt = cvt->Clone();
        result_cvt = cvt->Clone();
        theirs->Translator(theirs_cvt);
        result->Translator(result_cvt);
        base->Translator(cvt);
    }

    for (MD5** m : { &yoursMD5, &theirsMD5, &resultMD5 }) {
        delete *m;
        *m = new MD5;
    }
    chunksYours = chunksTheirs = chunksConflict = chunksBoth = 0;
    oldBits = 0;
    markersInFile = 0;
    needNl = 0;
    started = false;
}

void ClientMerge3::WriteMarker(Marker m, Error* e)
{
    // Text without a final newline would run into the marker, and CheckForMarkers, which compares
    // whole lines, would miss it. After "abc" the result gets a newline and then the marker line.
    // Neither of them enters resultMD5.
    if (needNl)
        result->Write("\n", 1, e);
    result->Write(markertab[m].Text(), static_cast<int>(markertab[m].Length()), e);
    result->Write("\n", 1, e);
    needNl = 0;
    ++markersInFile;
}

void ClientMerge3::Classify(int bits, Error* e)
{
    // Runs before Write updates oldBits, which therefore still describes the chunk just ended. A
    // conflict sent as base, theirs, yours and then common text writes ORIGINAL, THEIRS, YOURS and
    // END: markersInFile grows by 4 but chunksConflict by 1, since only the base part is counted.
    switch (bits) {
    case CMB_THEIRS_ONLY:
        ++chunksTheirs;
        if (showAll)
            WriteMarker(MARKER_THEIRS, e);
        break;
    case CMB_YOURS_ONLY:
        ++chunksYours;
        if (showAll)
            WriteMarker(MARKER_YOURS, e);
        break;
    case CMB_BOTH:
        ++chunksBoth;
        if (showAll)
            WriteMarker(MARKER_BOTH, e);
        break;
    case CMB_COMMON:
        // Common text at the very start closes nothing.
        if ((showAll && started) || (oldBits & CMB_CONFLICT))
            WriteMarker(MARKER_END, e);
        break;
    case CMB_CONFLICT_BASE:
        ++chunksConflict;
        WriteMarker(MARKER_ORIGINAL, e);
        break;
    case CMB_CONFLICT_THEIRS:
        WriteMarker(MARKER_THEIRS, e);
        break;
    case CMB_CONFLICT_YOURS:
        WriteMarker(MARKER_YOURS, e);
        break;
    default:
        // Bits outside the named cases add to no change counter; they are marked as original text
        // if they carry the conflict bit or if everything is shown.
        if ((bits & CMB_CONFLICT) || showAll)
            WriteMarker(MARKER_ORIGINAL, e);
        break;
    }
}

void ClientMerge3::ToResult(const StrPtr& data, Error* e)
{
    result->Write(data.Text(), static_cast<int>(data.Length()), e);
    // The last character is read without a length check, so data must not be empty; Write returns
    // earlier for empty chunks.
    needNl = data.Text()[data.Length() - 1] != '\n';
}

void ClientMerge3::Write(StrPtr* data, StrPtr* bitsText, Error* e)
{
    if (!base || !theirs || !result || !resultMD5) {
        NoFileObject(yours ? yours->Path() : nullptr, e);
        return;
    }
    int bits = bitsText ? bitsText->Atoi() : 0;

    // Every change is counted where it starts, also the first chunk and
    // the one after a chunk without bits: a merge that opens with the
    // user's own change must never pass for one without it.
    if (!started || bits != oldBits)
        Classify(bits, e);
    // Chunks with equal bits in a row are one change: theirs-only, theirs-only, common leaves
    // chunksTheirs at 1. The state moves on before the return for empty data, so an empty chunk
    // can also start or end a change.
    started = true;
    oldBits = bits;
    if (e->Test() || !data || !data->Length())
        return;

    if (bits & CMB_BASE)
        base->Write(data->Text(), static_cast<int>(data->Length()), e);
    if (bits & CMB_THEIRS) {
        theirs->Write(data->Text(), static_cast<int>(data->Length()), e);
        theirsMD5->Update(*data);
    }
    if (bits & CMB_YOURS)
        yoursMD5->Update(*data);
    // Only text with the result bit enters resultMD5. The base part of a conflict, and under
    // showAll other left-out text, goes into the file undigested, so resultDigest does not
    // describe a file that holds such text.
    if (bits & CMB_RESULT) {
        ToResult(*data, e);
        resultMD5->Update(*data);
    } else if (showAll || bits == CMB_CONFLICT_BASE) {
        ToResult(*data, e);
    }
}

void ClientMerge3::Close(Error* e)
{
    CloseInto(base, e);
    CloseInto(theirs, e);
    CloseInto(result, e);
    // The digests are finished even when a close failed. DetectResolve and the digest getters
    // depend on this having run.
    if (theirsMD5)
        theirsMD5->Final(theirsDigest);
    if (yoursMD5)
        yoursMD5->Final(yoursDigest);
    if (resultMD5)
        resultMD5->Final(resultDigest);
}

MergeStatus ClientMerge3::AutoResolve(MergeForce force)
{
    Error msg;
    msg.Set(MsgClient::MergeMsg3) << chunksYours << chunksTheirs << chunksBoth << chunksConflict;
    ui->Message(&msg);

    // Showing everything puts markers in the result even without a conflict, so a forced outcome
    // has to be an edit.
    if (showAll) {
        if (force == CMF_FORCE)
            return CMS_EDIT;
        if (chunksConflict)
            return CMS_SKIP;
    } else if (chunksConflict) {
        return force == CMF_FORCE ? CMS_EDIT : CMS_SKIP;
    }
    // Without conflicts, a side with no changes of its own can give way to the other. Changes made
    // alike on both sides play no part: yours 0, theirs 2, both 1 gives theirs. If neither side
    // changed, theirs wins because it is tested first.
    if (!chunksYours)
        return CMS_THEIRS;
    if (!chunksTheirs)
        return CMS_YOURS;
    if (markersInFile)
        return force == CMF_FORCE ? CMS_EDIT : CMS_SKIP;
    // Both sides changed in different places: yours 2, theirs 1 and no conflict is skipped under
    // CMF_SAFE and merged otherwise.
    return force == CMF_SAFE ? CMS_SKIP : CMS_MERGED;
}

MergeStatus ClientMerge32::AutoResolve(MergeForce force)
{
    Error msg;
    msg.Set(MsgClient::MergeMsg32) << chunksTheirs;
    ui->Message(&msg);

    // Without a common base a difference cannot be credited to one side, so a single chunk of
    // theirs already needs CMF_FORCE. With 0 such chunks theirs is taken, unless showAll and
    // CMF_FORCE together ask for an edit.
    if (showAll && force == CMF_FORCE)
        return CMS_EDIT;
    if (chunksTheirs && force != CMF_FORCE)
        return CMS_SKIP;
    return CMS_THEIRS;
}

MergeStatus ClientMerge3::DetectResolve()
{
    FileSys* f = result ? result : yours;
    if (!f)
        return CMS_EDIT;

    // The digests are of the text as the server sent it: the file is read
    // back through the opposite conversion.
    CharSetCvt* reverse = result_cvt ? result_cvt->ReverseCvt() : nullptr;
    if (reverse)
        f->Translator(reverse);
    StrBuf digest;
    Error e;
    FileSysOps::Digest(f, &digest, &e);
    // The file outlives this call, so it must let go of the converter before that is deleted.
    f->Translator(nullptr);
    delete reverse;
    if (e.Test())
        return CMS_EDIT;

    // The order matters when digests are equal: a result that matches both theirs and yours counts
    // as theirs.
    if (SameDigest(digest, theirsDigest))
        return CMS_THEIRS;
    if (SameDigest(digest, yoursDigest))
        return CMS_YOURS;
    if (SameDigest(digest, resultDigest))
        return CMS_MERGED;
    return CMS_EDIT;
}

// Gives 0 when the file cannot be opened as well as when no marker is found, so callers must test
// e too.
int ClientMerge3::CheckForMarkers(FileSys* f, Error* e) const
{
    if (!f)
        return 0;
    f->Open(FOM_READ, e);
    if (e->Test())
        return 0;

    StrBuf line;
    int found = 0;
    while (!found && f->ReadLine(&line, e) != 0 && !e->Test()) {
        if (!line.Length())
            continue;
        // The markers begin with one of these three characters, so other lines skip the
        // comparisons. Only a whole line equal to a marker counts.
        char c = line.Text()[0];
        if (c != '<' && c != '>' && c != '=')
            continue;
        for (const StrBuf& m : markertab)
            if (line == m)
                found = 1;
    }
    CloseInto(f, e);
    return found;
}

int ClientMerge3::IsAcceptable()
{
    if (!markersInFile)
        return 1;
    Error e;
    int left = CheckForMarkers(result ? result : yours, &e);
    // A result that cannot be read cannot be shown to be free of markers.
    return !left && !e.Test();
}

const StrPtr* ClientMerge3::GetMergeDigest()
{
    // resultMD5 leaves out markers and conflict base text, so with either the digest would not
    // match the file and null is returned. chunksConflict does not fall after an edit, so a
    // conflict settled by hand still gives null.
    return !markersInFile && !chunksConflict ? &resultDigest : nullptr;
}

void ClientMerge3::Select(MergeStatus status, Error* e)
{
    // Merged and edited outcomes both live in result. For yours and skip the workspace file is
    // already the one to keep, so nothing is done.
    switch (status) {
    case CMS_MERGED:
    case CMS_EDIT:
        Adopt(result, yours, e);
        break;
    case CMS_THEIRS:
        AdoptTheirs(theirs, yours, e);
        break;
    default:
        break;
    }
}

const char* ClientMerge3::Suggestion(MergeStatus status, int markers)
{
    switch (status) {
    case CMS_EDIT:
        return markers ? "e" : "ae";
    case CMS_MERGED:
        return "am";
    case CMS_THEIRS:
        return "at";
    case CMS_YOURS:
        return "ay";
    default:
        return "s";
    }
}

bool ClientMerge3::Command(const StrBuf& answer, MergeStatus& status, Error* e)
{
    bool edited = false;
    if (answer == "d")
        ui->Diff(yours, result, 1, DiffFlagsOf(flags), e);
    else if (answer == "dm")
        ui->Diff(base, result, 1, DiffFlagsOf(flags), e);
    else if (answer == "dt")
        ui->Diff(base, theirs, 1, DiffFlagsOf(flags), e);
    else if (answer == "dy")
        ui->Diff(base, yours, 1, DiffFlagsOf(flags), e);
    else if (answer == "e") {
        ui->Edit(result, e);
        edited = true;
    } else if (answer == "et")
        ui->Edit(theirs, e);
    else if (answer == "ey")
        ui->Edit(yours, e);
    else if (answer == "m") {
        ui->Merge(base, theirs, yours, result, e);
        edited = true;
    } else if (answer == "?" || answer == "h")
        ui->Help(helpText);
    else
        return false;

    // Only "e" and "m" are taken as changing result; after the other commands the status stands.
    if (e->Test() || !edited)
        return true;

    status = DetectResolve();
    if (status == CMS_EDIT && markersInFile) {
        int left = CheckForMarkers(result, e);
        // Markers that cannot be looked for are taken as still there.
        markersInFile = e->Test() ? 1 : left;
    } else {
        markersInFile = 0;
        // A result edited to equal yours is still an edit, so "a" leads to "ae" and result is
        // adopted.
        if (status == CMS_YOURS)
            status = CMS_EDIT;
    }
    return true;
}

MergeStatus ClientMerge3::Resolve(Error*)
{
    if (!yours || !base || !theirs || !result)
        return CMS_SKIP;

    // CMF_FORCE yields a proposal instead of a skip. The call is virtual, so ClientMerge32 applies
    // its own rule.
    MergeStatus status = AutoResolve(CMF_FORCE);
    ResolveRounds rounds;
    verifySpent = false;
    while (rounds.Next()) {
        const char* suggestion = Suggestion(status, markersInFile);
        StrBuf reply;
        Error pe;
        Ask(MsgClient::MergePrompt, suggestion, reply, &pe);
        if (pe.Test())
            return CMS_QUIT;

        StrBuf answer;
        Answer(reply, suggestion, answer);
        // A suggested edit is turned into "ae" so that it still passes the marker check below.
        if (answer == "a") {
            if (status != CMS_EDIT)
                return status;
            answer.Set("ae");
        }

        Error ve;
        Error confirm;
        bool accepted = false;
        MergeStatus chosen = CMS_SKIP;
        if (answer == "ae") {
            chosen = CMS_EDIT;
            accepted = !markersInFile || Verify(&confirm.Set(MsgClient::ConfirmMarkers), &ve);
        } else if (answer == "am") {
            chosen = CMS_MERGED;
            accepted = status != CMS_EDIT || Verify(&confirm.Set(MsgClient::ConfirmEdit), &ve);
        } else if (answer == "at") {
            // Taking theirs drops the user's changes, so one yours or conflict chunk is enough to
            // need a confirmation. "ay" drops nothing from the workspace file and returns at once.
            chosen = CMS_THEIRS;
            accepted =
                (!chunksConflict && !chunksYours) || Verify(&confirm.Set(MsgClient::Confirm), &ve);
        } else if (answer == "ay") {
            return CMS_YOURS;
        } else if (answer == "s") {
            return CMS_SKIP;
        } else {
            Error ce;
            if (!Command(answer, status, &ce)) {
                ce.Set(MsgClient::BadFlag);
                rounds.Unusable();
            } else {
                rounds.Usable();
            }
            if (ce.Test()) {
                ui->Message(&ce);
                ce.Clear();
            }
            continue;
        }

        if (accepted)
            return chosen;
        // Without acceptance, a failed prompt quits, verifySpent skips, and a plain refusal leads
        // to another round.
        if (ve.Test())
            return CMS_QUIT;
        if (verifySpent)
            return CMS_SKIP;
        rounds.Usable();
    }
    return CMS_SKIP;
}
