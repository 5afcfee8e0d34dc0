/*
 * Runs gzip compression and decompression as state machines that do one small step per call, so a
 * stream can be cut at any byte by the caller's windows. zlib handles only the raw deflate data;
 * the header, the CRC and the trailer are produced and checked here. Both directions share one
 * staging range: bytes staged in one call are moved at the start of the next, before the state is
 * looked at. A state that needs header or trailer bytes is therefore entered only after they were
 * requested. An object serves one stream in one direction, since nothing returns it to its initial
 * state.
 */
#include "sys/gzip.h"

#include <string.h>

#include <algorithm>
#include <new>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

const ErrorId TrailerMismatch = { ErrorOf(ES_SUPP, 0, E_FATAL, EV_NONE, 0),
    "Gzip trailer does not match the data!" };

// Must not throw, as the exception would have to pass through zlib's C code; a null result is
// reported by zlib as an ordinary error. The product is formed in size_t to avoid overflow in
// uInt.
voidpf Z9_zalloc(voidpf, uInt items, uInt size)
{
    return new (std::nothrow) char[static_cast<size_t>(items) * size];
}

void Z9_zfree(voidpf, voidpf p) { delete[] static_cast<char*>(p); }

// Works for any host byte order and alignment: 78 56 34 12 gives 0x12345678. The casts come before
// the shifts so that a high top byte does not land in the sign bit of an int.
unsigned long GetLE32(const unsigned char* p)
{
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
        static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
}

// Only the low 32 bits are stored, which is what gzip wants for the length: it is kept modulo
// 2^32.
void PutLE32(unsigned char* p, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The gzip header flags, in the order their fields follow the header.
enum { FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };

} // namespace

// The flags byte is zero, so no optional fields follow, and the time is zero, so the header is the
// same for each stream.
const unsigned char Gzip::gz_magic[10] = { 0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03 };

Gzip::Gzip() : zstream(new z_stream)
{
    // zlib reads the allocator fields, opaque and the input fields during initialisation, so they
    // must be set or zero by then.
    memset(zstream, 0, sizeof *zstream);
    zstream->zalloc = Z9_zalloc;
    zstream->zfree = Z9_zfree;
}

Gzip::~Gzip()
{
    // Each flag is set only while zlib holds state for that direction, so nothing is ended twice
    // or without having been started.
    if (isDeflate)
        deflateEnd(zstream);
    if (isInflate)
        inflateEnd(zstream);
    delete zstream;
}

void Gzip::Stage(const unsigned char* from, const unsigned char* to)
{
    ws = from;
    we = to;
}

// Requests the next n input bytes in tmpbuf; n must not exceed its 10 bytes. Here ws and we only
// count what is outstanding, while wfill is where the next byte goes.
void Gzip::Expect(int n)
{
    wfill = tmpbuf;
    ws = tmpbuf;
    we = tmpbuf + n;
}

int Gzip::Compress(Error* e)
{
    // Staged bytes go out before new deflate output, which keeps the header first and the trailer
    // last. If the window fills up, the rest waits for the next call.
    if (ws < we) {
        size_t n = std::min<size_t>(we - ws, oe - os);
        memcpy(os, ws, n);
        os += n;
        ws += n;
        if (ws < we)
            return 1;
    }

    switch (state) {
    case GZ_INIT: {
        isDeflate = 1;
        crc = crc32(0L, Z_NULL, 0);
        int level = Z9Tunable::Get(Z9TUNE_ZLIB_COMPRESSION_LEVEL);
        // Negative window bits select raw deflate, without zlib's own header and checksum, because
        // the gzip wrapping is added here.
        if (deflateInit2(zstream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            isDeflate = 0;
            e->Set(MsgSupp::DeflateInit);
            return 0;
        }
        Stage(gz_magic, gz_magic + sizeof gz_magic);
        state = GZC_COMPRESS;
        return 1;
    }
    case GZC_COMPRESS: {
        if (!is) {
            state = GZC_FLUSH;
            return 1;
        }
        zstream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(is));
        zstream->avail_in = static_cast<uInt>(ie - is);
        zstream->next_out = reinterpret_cast<Bytef*>(os);
        zstream->avail_out = static_cast<uInt>(oe - os);
        int r = deflate(zstream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible with these windows; the caller
        // refills or drains and calls again.
        if (r != Z_OK && r != Z_BUF_ERROR) {
            e->Set(MsgSupp::Deflate);
            return 0;
        }
        const char* used = reinterpret_cast<const char*>(zstream->next_in);
        // Only the bytes deflate consumed are counted, since it may stop early when the output is
        // full. This has to happen before is moves on.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(is), static_cast<uInt>(used - is));
        is = used;
        os = reinterpret_cast<char*>(zstream->next_out);
        return 1;
    }
    case GZC_FLUSH: {
        zstream->next_in = Z_NULL;
        zstream->avail_in = 0;
        zstream->next_out = reinterpret_cast<Bytef*>(os);
        zstream->avail_out = static_cast<uInt>(oe - os);
        int r = deflate(zstream, Z_FINISH);
        os = reinterpret_cast<char*>(zstream->next_out);
        // With space left in the window, Z_BUF_ERROR is a real failure; returning 1 for it could
        // loop for ever.
        if (r == Z_OK || (r == Z_BUF_ERROR && os == oe))
            return 1;
        if (r != Z_STREAM_END) {
            e->Set(MsgSupp::Deflate);
            return 0;
        }
        unsigned long total = zstream->total_in;
        // Cleared before the call, so the destructor does not end the stream again even if
        // deflateEnd fails.
        isDeflate = 0;
        if (deflateEnd(zstream) != Z_OK) {
            e->Set(MsgSupp::DeflateEnd);
            return 0;
        }
        PutLE32(tmpbuf, crc);
        PutLE32(tmpbuf + 4, total);
        state = GZC_FINAL;
        return 1;
    }
    case GZC_FINAL:
        Stage(tmpbuf, tmpbuf + 8);
        // The trailer is only staged at this point; the next call copies it, and Done waits for
        // that.
        state = GZC_DONE;
        return 1;
    default:
        return 0;
    }
}

int Gzip::Uncompress(Error* e)
{
    // Collects requested bytes across input windows: a 10-byte header may arrive as 4 bytes and
    // then 6. The state below runs only once they are complete.
    if (wfill && ws < we) {
        size_t n = std::min<size_t>(we - ws, ie - is);
        memcpy(wfill, is, n);
        wfill += n;
        ws += n;
        is += n;
        if (ws < we)
            return 1;
    }

    switch (state) {
    case GZ_INIT:
        isInflate = 1;
        crc = crc32(0L, Z_NULL, 0);
        if (inflateInit2(zstream, -15) != Z_OK) {
            isInflate = 0;
            e->Set(MsgSupp::InflateInit);
            return 0;
        }
        Expect(10);
        state = GZU_MAGIC;
        return 1;
    case GZU_MAGIC:
        if (tmpbuf[0] != 0x1f || tmpbuf[1] != 0x8b || tmpbuf[2] != Z_DEFLATED) {
            e->Set(MsgSupp::MagicHeader);
            return 0;
        }
        hflags = tmpbuf[3];
        state = GZU_HEADERS;
        return 1;
    // Each visit clears one flag and handles its field, then the machine returns here until none
    // is left. With flags 0x0C the extra field is skipped first, then the name, and then the data
    // begins.
    case GZU_HEADERS:
        if (hflags & FEXTRA) {
            hflags &= ~FEXTRA;
            Expect(2);
            state = GZU_HEADER_EXTRA;
        } else if (hflags & (FNAME | FCOMMENT)) {
            hflags &= (hflags & FNAME) ? ~FNAME : ~FCOMMENT;
            state = GZU_HEADER_STRING;
        } else if (hflags & FHCRC) {
            // The header's own CRC is collected and dropped.
            hflags &= ~FHCRC;
            // The state stays the same: the next call collects the two bytes and comes back here
            // with the flag cleared.
            Expect(2);
        } else {
            hflags = 0;
            state = GZU_UNCOMPRESS;
        }
        return 1;
    case GZU_HEADER_EXTRA:
        // Little-endian length: 05 01 means 261 bytes to skip.
        hxlen = tmpbuf[0] | tmpbuf[1] << 8;
        state = GZU_HEADER_EXTRA_READ;
        return 1;
    case GZU_HEADER_EXTRA_READ: {
        int n = static_cast<int>(std::min<ptrdiff_t>(hxlen, ie - is));
        is += n;
        hxlen -= n;
        if (!hxlen)
            state = GZU_HEADERS;
        return 1;
    }
    case GZU_HEADER_STRING: {
        const char* nul = static_cast<const char*>(memchr(is, 0, ie - is));
        // The string goes on in the next window, so this one is used up and the state kept.
        if (!nul) {
            is = ie;
            return 1;
        }
        is = nul + 1;
        state = GZU_HEADERS;
        return 1;
    }
    case GZU_UNCOMPRESS: {
        zstream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(is));
        zstream->avail_in = static_cast<uInt>(ie - is);
        zstream->next_out = reinterpret_cast<Bytef*>(os);
        zstream->avail_out = static_cast<uInt>(oe - os);
        int r = inflate(zstream, Z_NO_FLUSH);
        char* out = reinterpret_cast<char*>(zstream->next_out);
        // The CRC covers the uncompressed bytes, so it is taken over the new output before os
        // moves.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(os), static_cast<uInt>(out - os));
        os = out;
        is = reinterpret_cast<const char*>(zstream->next_in);
        if (r == Z_OK || r == Z_BUF_ERROR)
            return 1;
        if (r != Z_STREAM_END) {
            e->Set(MsgSupp::Inflate);
            return 0;
        }
        // The trailer is read and checked: a damaged or cut file must not
        // pass for good data.
        Expect(8);
        state = GZU_TRAILER;
        return 1;
    }
    case GZU_TRAILER:
        wfill = nullptr;
        // Reached on a mismatch as well, so Done alone does not prove the data good; the error has
        // to be tested. The masks match the 32-bit fields: 5368709120 bytes are recorded as
        // 1073741824.
        state = GZU_DONE;
        if (GetLE32(tmpbuf) != (crc & 0xffffffffUL) ||
            GetLE32(tmpbuf + 4) != (zstream->total_out & 0xffffffffUL)) {
            e->Set(TrailerMismatch);
        }
        return 0;
    default:
        return 0;
    }
}
