// A file that exists only by name: every operation does nothing.
#pragma once

#include "sys/filesys.h"

// An object that never touches the disk: reads return 0 bytes, so a caller sees an end of file at
// once, and none of these calls sets an error, not even Open for a name that does not exist.
class FileIOEmpty : public FileSys {
public:
    FileIOEmpty() = default;
    ~FileIOEmpty() override;

    void Open(FileOpenMode, Error*) override { }
    void Write(const char*, int, Error*) override { }
    int Read(char*, int, Error*) override { return 0; }
    void Close(Error*) override { }
    int Stat() override { return FSF_EMPTY; }
    long long StatModTime() override { return 0; }
    long long StatAccessTime() override { return 0; }
    void Truncate(Error*) override { }
    void Truncate(offL_t, Error*) override { }
    void Unlink(Error* = nullptr) override { }
    void Rename(FileSys*, Error*) override { }
    void Chmod(FilePerm, Error* = nullptr) override { }
    void ChmodTime(Error*) override { }
    // No descriptor lies behind it, hence the -1.
    FD_PTR GetFd() override { return -1; }
    offL_t GetSize() override { return 0; }
    void Seek(offL_t, Error*) override { }

    virtual void ChmodTime(long long, Error*) { }
};
