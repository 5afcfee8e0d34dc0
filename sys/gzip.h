// The incremental gzip codec: raw deflate wrapped in the gzip header and
// trailer, moving bytes between an input and an output window that the
// caller refills and drains.
#pragma once

#include <zlib.h>

class Error;

enum GzipState {
    GZ_INIT = 0,
    GZC_COMPRESS = 1,
    GZC_FLUSH = 2,
    GZC_FINAL = 3,
    GZC_DONE = 4,
    GZU_MAGIC = 5,
    GZU_HEADERS = 6,
    GZU_HEADER_EXTRA = 7,
    GZU_HEADER_EXTRA_READ = 8,
    GZU_HEADER_STRING = 9,
    GZU_UNCOMPRESS = 10,
    GZU_DONE = 11,
    GZU_TRAILER = 12
};

class Gzip {
public:
    Gzip();
    ~Gzip();
    Gzip(const Gzip&) = delete;
    Gzip& operator=(const Gzip&) = delete;

    // 1: call again (the output window is full or more input is wanted);
    // 0: finished or failed (test the error). A null is tells Compress
    // that the input has ended.
    int Compress(Error* e);
    int Uncompress(Error* e);

    // The stream has been read, or written and handed out, to its end.
    bool Done() const { return (state == GZC_DONE && ws >= we) || state == GZU_DONE; }
    GzipState State() const { return state; }

    const char* is = nullptr;
    const char* ie = nullptr;
    char* os = nullptr;
    char* oe = nullptr;

    static const unsigned char gz_magic[10];

private:
    void Stage(const unsigned char* from, const unsigned char* to);
    void Expect(int n);

    z_stream* zstream;
    int isInflate = 0;
    int isDeflate = 0;
    GzipState state = GZ_INIT;
    // Header and trailer staging: bytes still to copy out (compressing)
    // or still to collect into tmpbuf (uncompressing).
    const unsigned char* ws = nullptr;
    const unsigned char* we = nullptr;
    unsigned char* wfill = nullptr;
    unsigned long crc = 0;
    unsigned char tmpbuf[10] = {};
    int hflags = 0;
    int hxlen = 0;
};
