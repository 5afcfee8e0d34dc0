// The path operations every local file class shares: stat, times,
// permissions, truncation, unlink, rename (with the fallbacks for a file
// that takes the place of a directory and the reverse) and extended
// attributes.
#pragma once

#include "sys/filesys.h"

class FileIO : public FileSys {
public:
    FileIO();

    int Stat() override;
    long long StatModTime() override;
    long long StatAccessTime() override;
    void StatModTimeHP(DateTimeHighPrecision* t) override;
    void Truncate(Error* e) override;
    void Truncate(offL_t offset, Error* e) override;
    void Unlink(Error* e = nullptr) override;
    void UnlinkNoRetry(Error* e = nullptr) override { Unlink(e); }
    void Rename(FileSys* target, Error* e) override;
    void Chmod(FilePerm perms, Error* e = nullptr) override;
    void ChmodTime(Error* e) override;
    void ChmodTimeHP(const DateTimeHighPrecision& t, Error* e) override;
    void SetExtendedAttribute(StrPtr* name, StrPtr* value, Error* e) override;
    void SetExtendedAttributes(StrDict* vals, Error* e) override;
    void GetExtendedAttribute(StrPtr* name, StrBuf* value, Error* e) override;
    void GetExtendedAttributes(StrBufDict* vals, Error* e) override;
    bool HasOnlyPerm(FilePerm perms) override;
    int GetOwner() override;
    void DepotSize(offL_t&, Error*) override { }

    virtual void ChmodTime(long long modTime, Error* e);
    virtual void RenameSourceSubstrInTargetSubdir(StrBuf& current, FileSys* target, Error* e);
    virtual void RenameTargetSubStrSubdirInSource(StrBuf& current, FileSys* target, Error* e);
    virtual int OsRename(StrPtr* source, StrPtr* target, FileSys* f);

    // The process's file-creation mask, read once.
    static int Umask();
    // The mode bits perms stand for, the umask applied.
    static int PermMode(FilePerm perms, bool exec);

protected:
    // Renames source to a free name made of base and a temporary name,
    // never replacing an existing file; current receives the name used.
    bool RenameAside(const StrPtr& base, StrBuf& current, FileSys* f);
};
