// A merge the server streams to the client: the files it gathers (base,
// theirs, yours, result), the kinds of change it counts, and the outcome the
// user or the automatic choice selects. The handlers keep the object in the
// connection's handle table from the merge's opening to its close.
#pragma once

#include "support/handlers.h"
#include "support/strbuf.h"
#include "sys/filesys.h"

class CharSetCvt;
class ClientUser;
class Error;
struct ErrorId;

enum MergeType { CMT_BINARY = 0, CMT_3WAY = 1, CMT_2WAY = 2 };

enum MergeStatus {
    CMS_QUIT = 0,
    CMS_SKIP = 1,
    CMS_MERGED = 2,
    CMS_EDIT = 3,
    CMS_THEIRS = 4,
    CMS_YOURS = 5
};

enum MergeForce { CMF_AUTO = 0, CMF_SAFE = 1, CMF_FORCE = 2 };

// The chunk bits the server sends with each piece of merge text.
enum MergeBits {
    CMB_BASE = 0x01,
    CMB_THEIRS = 0x02,
    CMB_YOURS = 0x04,
    CMB_RESULT = 0x08,
    CMB_CONFLICT = 0x10,

    CMB_COMMON = 15,
    CMB_THEIRS_ONLY = 10,
    CMB_YOURS_ONLY = 12,
    CMB_BOTH = 14,
    CMB_CONFLICT_BASE = 0x11,
    CMB_CONFLICT_THEIRS = 0x1a,
    CMB_CONFLICT_YOURS = 0x1c
};

// How long a dialogue goes on without a decision. A program that answers
// every question the same useless way (an empty reply to a question
// without a default, a word the dialogue does not know) would otherwise be
// asked for ever; when either limit is reached the dialogue skips the
// file.
class ResolveRounds {
public:
    // Answers in a row that the dialogue could not use.
    static constexpr int MaxUnusable = 10;
    // Rounds of one dialogue, whatever they were.
    static constexpr int MaxRounds = 1000;

    // Counts one more round; false once the dialogue must give up.
    bool Next() { return ++rounds <= MaxRounds && unusable < MaxUnusable; }
    void Unusable() { ++unusable; }
    void Usable() { unusable = 0; }

private:
    int rounds = 0;
    int unusable = 0;
};

class ClientMerge : public LastChance {
public:
    explicit ClientMerge(ClientUser* u) : ui(u) { }
    ~ClientMerge() override;

    virtual MergeStatus AutoResolve(MergeForce force) = 0;
    // The terminal dialogue.
    virtual MergeStatus Resolve(Error* e) = 0;
    // What the result file, as it now is, amounts to.
    virtual MergeStatus DetectResolve() = 0;
    virtual int IsAcceptable() = 0;

    virtual FileSys* GetBaseFile() = 0;
    virtual FileSys* GetYourFile() = 0;
    virtual FileSys* GetTheirFile() = 0;
    virtual FileSys* GetResultFile() = 0;

    virtual int GetYourChunks() = 0;
    virtual int GetTheirChunks() = 0;
    virtual int GetBothChunks() = 0;
    virtual int GetConflictChunks() = 0;

    virtual const StrPtr* GetMergeDigest() { return nullptr; }
    virtual const StrPtr* GetYourDigest() { return nullptr; }
    virtual const StrPtr* GetTheirDigest() { return nullptr; }

    virtual void SetNames(StrPtr*, StrPtr*, StrPtr*) { }
    virtual void CopyDigest(StrPtr*, Error*) { }
    virtual void SetShowAll() { }
    virtual void SetDiffFlags(const StrPtr*) { }

    virtual void Open(StrPtr* clientPath, Error* e, CharSetCvt* cvt = nullptr, int charset = 0) = 0;
    virtual void Write(StrPtr* data, StrPtr* bits, Error* e) = 0;
    virtual void Close(Error* e) = 0;
    virtual void Select(MergeStatus status, Error* e) = 0;
    virtual void Chmod(const char* perms, Error* e) = 0;
    virtual void SetTheirModTime(StrPtr* modTime) = 0;

    virtual int Chmod(char* perms, Error* e)
    {
        Chmod(static_cast<const char*>(perms), e);
        return 0;
    }

    static ClientMerge* Create(ClientUser* ui, FileSysType type, FileSysType resType,
        FileSysType theirType, FileSysType baseType, MergeType mergeType);
    // Theirs of resType, the base of type.
    static ClientMerge* Create(
        ClientUser* ui, FileSysType type, FileSysType resType, MergeType mergeType);

    // Asks the yes/no question until the answer begins with y or n: 1 for
    // yes, 0 for no, for a failed prompt (left in e) and for a program
    // that never gives either answer.
    int Verify(const Error* message, Error* e);

    // The ClientUser that created the object; not owned.
    ClientUser* ui;

protected:
    // A new file object from the ClientUser's factory (the plain factory
    // without one).
    FileSys* NewFile(FileSysType type);

    // Moves f over the workspace file yours; on success f takes the
    // workspace path and becomes yours, and f is left null.
    static void Adopt(FileSys*& f, FileSys*& yours, Error* e);

    // The same for theirs, made writable first.
    static void AdoptTheirs(FileSys*& theirs, FileSys*& yours, Error* e);

    // The workspace file's permissions from "rw" or anything else.
    static void ChmodYours(FileSys* yours, const char* perms, Error* e);

    // A decimal modification time for theirs.
    static void TheirTime(FileSys* theirs, StrPtr* modTime);

    // The error that Open reports for a file object the factory could not
    // make (a file type without a file class).
    static void NoFileObject(const StrPtr* path, Error* e);

    // Digests compare without regard to letter case: the server's may be
    // written in either.
    static bool SameDigest(const StrPtr& a, const StrPtr& b);

    // Puts the dialogue's question with its default answer through the
    // ClientUser's Prompt.
    void Ask(const ErrorId& question, const char* suggestion, StrBuf& reply, Error* e);

    // The first two characters of a dialogue's answer, or the suggestion
    // for an empty one.
    static void Answer(const StrBuf& reply, const char* suggestion, StrBuf& answer);

    // Set by Verify when the questions found no usable answer: the
    // dialogue that asked skips the file.
    bool verifySpent = false;
};
