// The compressing layer between the binary class and the buffered text
// classes: FST_C_GZIP keeps a gzip file on disk while callers see plain
// data, FST_C_GUNZIP keeps plain data on disk while callers see gzip data,
// anything else passes through.
#pragma once

#include <memory>

#include "sys/fileiobinary.h"

class FileIOBuffer;
class Gzip;

class FileIOCompress : public FileIOBinary {
public:
    enum CompMode { FIOC_PASS = 0, FIOC_GZIP = 1, FIOC_GUNZIP = 2 };

    FileIOCompress();
    ~FileIOCompress() override;

    void Cleanup() override;
    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    void Seek(offL_t offset, Error* e) override;
    offL_t Tell() override;

    // The size of the data as callers see it.
    virtual offL_t GetRealSize();
    // How the text layer writes its buffer: to the descriptor layer, and
    // through the codec for a gzip file, so that a text object of a gzip
    // type is stored compressed too.
    virtual void WriteThrough(const char* buf, int len, Error* e);

    int compMode = FIOC_PASS;
    Gzip* gzip = nullptr;
    offL_t pos = 0;
    offL_t size = -1;
    FileIOBuffer* loop = nullptr;

protected:
    // The codec's own steps, which no subclass's Write or Read replaces.
    void GzipWrite(const char* buf, int len, Error* e);
    void GunzipWrite(const char* buf, int len, Error* e);
    int CodecRead(char* buf, int len, Error* e);

private:
    // Hands the decompressed bytes of gzbuf on and empties it.
    void DrainPlain(int flush, Error* e);
    void FreeCodec();

    std::unique_ptr<char[]> gzbuf;
    int gzsize = 0;
    // The file gave no more bytes.
    bool eof = false;
};
