/*
 * Gives the merge classes their common parts: the choice of class for a merge type, the move of a
 * file over the workspace file, and the questions to the user. A dialogue puts its question with
 * Ask and reduces the reply with Answer. Verify asks yes/no questions under the limits of
 * ResolveRounds and sets verifySpent when they run out.
 */
#include "client/clientmerge.h"

#include <errno.h>

#include "client/clientmerge2.h"
#include "client/clientmerge3.h"
#include "client/clientuser.h"
#include "support/error.h"
#include "sys/filesysops.h"

ClientMerge::~ClientMerge() = default;

ClientMerge* ClientMerge::Create(ClientUser* ui, FileSysType type, FileSysType resType,
    FileSysType theirType, FileSysType baseType, MergeType mergeType)
{
    switch (mergeType) {
    case CMT_BINARY:
        return new ClientMerge2(ui, type, theirType);
    case CMT_2WAY:
        return new ClientMerge32(ui, type, resType, theirType, baseType);
    // Any value other than the two above gets a three-way merge.
    default:
        return new ClientMerge3(ui, type, resType, theirType, baseType);
    }
}

ClientMerge* ClientMerge::Create(
    ClientUser* ui, FileSysType type, FileSysType resType, MergeType mergeType)
{
    return Create(ui, type, resType, resType, type, mergeType);
}

int ClientMerge::Verify(const Error* message, Error* e)
{
    StrBuf question;
    message->Fmt(question);
    ResolveRounds rounds;
    while (rounds.Next()) {
        StrBuf reply;
        ui->Prompt(question, reply, 0, e);
        if (e->Test())
            return 0;
        // An empty reply has only its terminator here, so it fits neither letter and counts as
        // unusable. The tenth such reply ends the loop.
        if (reply.Text()[0] == 'y' || reply.Text()[0] == 'Y')
            return 1;
        if (reply.Text()[0] == 'n' || reply.Text()[0] == 'N')
            return 0;
        rounds.Unusable();
    }
    // Tells this 0 apart from a plain no.
    verifySpent = true;
    return 0;
}

FileSys* ClientMerge::NewFile(FileSysType type)
{
    return ui ? ui->File(type) : FileSys::Create(type);
}

void ClientMerge::Adopt(FileSys*& f, FileSys*& yours, Error* e)
{
    if (!f || !yours) {
        NoFileObject(yours ? yours->Path() : nullptr, e);
        return;
    }
    // If the rename fails, both pointers are unchanged and the caller still owns both objects.
    f->Rename(yours, e);
    if (e->Test())
        return;
    // The path belongs to yours, so it is taken before yours is deleted.
    f->Set(*yours->Path());
    delete yours;
    yours = f;
    f = nullptr;
}

void ClientMerge::AdoptTheirs(FileSys*& theirs, FileSys*& yours, Error* e)
{
    // A null theirs is left to Adopt, which reports it.
    if (theirs) {
        theirs->Chmod(FPM_RW, e);
        if (e->Test())
            return;
    }
    Adopt(theirs, yours, e);
}

void ClientMerge::ChmodYours(FileSys* yours, const char* perms, Error* e)
{
    if (!yours) {
        NoFileObject(nullptr, e);
        return;
    }
    FileSysOps::Chmod2(yours, FileSys::Perm(perms), e);
}

void ClientMerge::TheirTime(FileSys* theirs, StrPtr* modTime)
{
    if (theirs && modTime)
        theirs->modTime = modTime->Atoi64();
}

void ClientMerge::NoFileObject(const StrPtr* path, Error* e)
{
    // Sys takes the reason it reports from errno.
    errno = ENOTSUP;
    e->Sys("open", path ? path->Text() : "");
}

bool ClientMerge::SameDigest(const StrPtr& a, const StrPtr& b) { return !a.CCompare(b); }

void ClientMerge::Ask(const ErrorId& question, const char* suggestion, StrBuf& reply, Error* e)
{
    // Brackets in a message format are its syntax for optional text and
    // never show; the default answer is shown in them all the same.
    StrBuf shown;
    shown << "[" << suggestion << "]";
    Error prompt;
    prompt.Set(question) << shown;
    ui->Prompt(&prompt, reply, 0, e);
}

void ClientMerge::Answer(const StrBuf& reply, const char* suggestion, StrBuf& answer)
{
    if (!reply.Length())
        answer.Set(suggestion);
    else
        answer.Set(reply.Text(), reply.Length() < 2 ? reply.Length() : 2);
}
