// Merges of files compared as wholes: theirs arrives beside the workspace
// file, and the server's digest of the base, when it sends one, tells which
// side changed.
#pragma once

#include "client/clientmerge.h"

class MD5;

class ClientMerge2 : public ClientMerge {
public:
    ClientMerge2(ClientUser* ui, FileSysType type, FileSysType theirType);
    ~ClientMerge2() override;

    MergeStatus AutoResolve(MergeForce force) override;
    MergeStatus Resolve(Error* e) override;
    MergeStatus DetectResolve() override { return CMS_SKIP; }
    int IsAcceptable() override { return 1; }

    FileSys* GetBaseFile() override { return nullptr; }
    FileSys* GetYourFile() override { return yours; }
    FileSys* GetTheirFile() override { return theirs; }
    FileSys* GetResultFile() override { return nullptr; }

    int GetYourChunks() override { return chunksYours; }
    int GetTheirChunks() override { return chunksTheirs; }
    int GetBothChunks() override { return chunksBoth; }
    int GetConflictChunks() override { return chunksConflict; }

    const StrPtr* GetYourDigest() override { return &yoursDigest; }
    const StrPtr* GetTheirDigest() override { return &theirsDigest; }

    void CopyDigest(StrPtr* digest, Error* e) override;

    void Open(StrPtr* clientPath, Error* e, CharSetCvt* cvt = nullptr, int charset = 0) override;
    void Write(StrPtr* data, StrPtr* bits, Error* e) override;
    void Close(Error* e) override;
    void Select(MergeStatus status, Error* e) override;
    using ClientMerge::Chmod;
    void Chmod(const char* perms, Error* e) override;
    void SetTheirModTime(StrPtr* modTime) override;

    int HasDigests() const { return hasDigests; }

    // The lines of the dialogue's help, ending with a null.
    static const char* const helpText[];

protected:
    FileSys* yours = nullptr;
    FileSys* theirs = nullptr;
    MD5* theirsMD5 = nullptr;
    StrBuf baseDigest;
    StrBuf yoursDigest;
    StrBuf theirsDigest;
    int chunksYours = 0;
    int chunksTheirs = 0;
    int chunksConflict = 0;
    int chunksBoth = 0;
    int hasDigests = 0;

private:
    // Whether both files can be edited as text.
    bool TextLike() const;
};
