// An Apple file kept as a pair on a file system without forks: the data
// fork under the file's name, everything else in an AppleDouble file named
// "%" and the name, in the same directory. Written and read as one
// AppleSingle stream.
#pragma once

#include "sys/fileio.h"

class AppleForkSplit;
class AppleForkCombine;
class DataFork;

class FileIOApple : public FileIO {
public:
    FileIOApple();
    ~FileIOApple() override;

    void Set(const StrPtr& name) override;
    void Set(const StrPtr& name, Error* e) override;
    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;

    int Stat() override;
    long long StatModTime() override;
    long long StatAccessTime() override;
    void StatModTimeHP(DateTimeHighPrecision* t) override;
    void Truncate(Error* e) override;
    void Truncate(offL_t offset, Error* e) override;
    void Chmod(FilePerm perms, Error* e = nullptr) override;
    void ChmodTime(Error* e) override;
    void ChmodTime(long long modTime, Error* e) override;
    void ChmodTimeHP(const DateTimeHighPrecision& t, Error* e) override;
    bool HasOnlyPerm(FilePerm perms) override;
    void Unlink(Error* e = nullptr) override;
    void Rename(FileSys* target, Error* e) override;

    // The AppleDouble file's path.
    const StrPtr& HeaderPath() { return *header->Path(); }

private:
    AppleForkSplit* split;
    AppleForkCombine* combine;
    DataFork* dataFork = nullptr;
    FileIO* data;
    FileIO* header;
};
