// Fast reading of a file object through a window: the whole file mapped
// into memory when its bytes need no translation, else a buffer refilled
// through the object. The byte operations work chunk by chunk on it.
#pragma once

#include "support/error.h"
#include "sys/filesys.h"

class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    void Open(FileSys* f, Error* e);
    void Close();

    // Refills the window; the bytes now in it, 0 at the end of the file.
    int Read();
    void Seek(offL_t position);

    // The position of the next byte and the file's size as known so far.
    offL_t Tell() const { return offset - (mend - mptr); }
    offL_t Size() const { return size; }

    int Memcmp(ReadFile* other, offL_t length);
    offL_t Memcpy(char* buf, offL_t length);
    offL_t Memccpy(char* buf, int c, offL_t length);
    offL_t Memchr(int c, offL_t length);
    offL_t Textcpy(char* dst, offL_t dstlen, offL_t srclen, LineType lineType);

    unsigned char* mptr = nullptr;
    unsigned char* maddr = nullptr;
    unsigned char* mend = nullptr;
    offL_t size = 0;
    offL_t offset = 0;
    int mapped = 0;
    offL_t mlen = 0;
    FileSys* fp = nullptr;
    Error e;

private:
    // Bytes left in the window, refilling it when it is used up.
    offL_t Avail();
    bool Translated() const;
};
