// Buffered text files: line ends are translated between LF and the form
// the file type asks for (CR, CR LF, or LF with CR LF accepted), across
// buffer boundaries, and lines can be read.
#pragma once

#include "sys/fileiocompress.h"

class FileIOBuffer : public FileIOCompress {
public:
    explicit FileIOBuffer(LineType lt);
    ~FileIOBuffer() override;

    void SetBufferSize(size_t size) override;
    void SetDigest(MD5* m) override;
    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    void Seek(offL_t offset, Error* e) override;
    offL_t Tell() override;
    int ReadLine(StrBuf* line, Error* e) override;

    virtual void FlushBuffer(Error* e);
    virtual void FillBuffer(Error* e);

    // The entry through which decompressed text reaches the text writer.
    void WriteLoop(const char* buf, int len, int flush, Error* e);

    char* ptr = nullptr;
    int rcv = 0;
    int snd = 0;
    LineType lineType;
    StrFixed iobuf;
    MD5* checksum = nullptr;

protected:
    void WriteText(const char* buf, int len, Error* e);
    int BufSize() const { return static_cast<int>(iobuf.Length()); }
};
