// Files read and written through a descriptor without change, and the
// resource file, which on this platform is an ordinary binary file.
#pragma once

#include "sys/fileio.h"

class FileIOBinary : public FileIO {
public:
    struct OpenMode {
        const char* modeName;
        int bflags;
        int aflags;
        int standard;
    };

    FileIOBinary() = default;
    ~FileIOBinary() override;

    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    int LinkCount() override;
    void Fsync(Error* e) override;
    FD_PTR GetFd() override { return fd; }
    offL_t GetSize() override;
    void Seek(offL_t offset, Error* e) override;
    offL_t Tell() override { return tellpos; }
    void DepotSize(offL_t& len, Error*) override { len = GetSize(); }
    int RetryCreate() override;

    FD_PTR fd = -1;
    int isStd = 0;
    offL_t tellpos = 0;
    static const OpenMode openModes[4];
    int lastOSError = 0;

protected:
    // The open shared by the binary and append classes: flags are the
    // mode's row flags (plus exclusive creation where asked).
    void OpenWith(FileOpenMode mode, int flags, Error* e);

    // Open for I/O (through the descriptor or the delegate).
    bool IsOpen() const { return opened; }

    // Refuses I/O on an object that is not open; true when refused.
    bool NotOpen(const char* op, Error* e);

    bool opened = false;
    // The last open failed; Close reports it rather than acting.
    bool openFailed = false;
    FileOpenMode failedMode = FOM_READ;
};

class FileIOResource : public FileIOBinary {
public:
    FileIOResource() = default;
};
