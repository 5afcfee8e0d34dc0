// A directory as a file object: its I/O does nothing; a temporary one
// takes its whole tree with it.
#pragma once

#include "sys/fileiobinary.h"

class FileIODir : public FileIOBinary {
public:
    FileIODir() = default;
    ~FileIODir() override;

    void Open(FileOpenMode, Error*) override { }
    void Write(const char*, int, Error*) override { }
    int Read(char*, int, Error*) override { return 0; }
    void Close(Error*) override { }
    void Fsync(Error*) override { }
    FD_PTR GetFd() override { return -1; }
    offL_t GetSize() override { return 0; }
    void Seek(offL_t, Error*) override { }
    offL_t Tell() override { return 0; }
    void Cleanup() override;
};
