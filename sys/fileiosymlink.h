// A symbolic link whose target is its content: it reads as the target and
// one LF, and writing a target (with or without a trailing LF) and closing
// creates the link.
#pragma once

#include "sys/fileio.h"

class FileIOSymlink : public FileIO {
public:
    FileIOSymlink() = default;
    ~FileIOSymlink() override;

    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    long long StatModTime() override;
    long long StatAccessTime() override;
    void Truncate(Error*) override { }
    void Truncate(offL_t, Error*) override { }
    void Chmod(FilePerm, Error* = nullptr) override { }
    using FileIO::ChmodTime;
    void ChmodTime(long long, Error*) override { }

    StrBuf value;
    int offset = 0;

private:
    bool opened = false;
};
