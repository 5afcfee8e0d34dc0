// A text file that several processes append to (a log or a journal) and
// that can be rotated: each append holds an exclusive file lock, and a
// writer that finds the file rotated (made read-only) reopens the path.
#pragma once

#include "sys/fileiobuffer.h"

class FileIOAppend : public FileIOBuffer {
public:
    explicit FileIOAppend(LineType lt) : FileIOBuffer(lt) { }
    ~FileIOAppend() override;

    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    void Rename(FileSys* target, Error* e) override;
    offL_t GetSize() override;
    offL_t GetCurrentSize() override;
};
