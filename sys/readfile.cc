/*
 * Reads a file through a window of memory: maddr to mend holds the bytes at hand, mptr is the next
 * one to take, and offset is the file position of mend. The window is either the whole file,
 * mapped, or a buffer that Read refills. The copying, comparing and searching methods ask Avail
 * for bytes, which refills an empty window, then advance mptr themselves, so each continues where
 * the last one stopped.
 */
#include "sys/readfile.h"

#include <string.h>
#include <sys/mman.h>

#include "support/z9tunable.h"

namespace {

offL_t Min(offL_t a, offL_t b) { return a < b ? a : b; }

} // namespace

ReadFile::~ReadFile() { Close(); }

// True for the types whose bytes may change on reading; a mapping would bypass that change and
// show the raw bytes.
bool ReadFile::Translated() const
{
    switch (fp ? fp->type & FST_MASK : 0) {
    case FST_TEXT:
    case FST_UNICODE:
    case FST_UTF16:
    case FST_UTF8:
        return true;
    default:
        return false;
    }
}

void ReadFile::Open(FileSys* f, Error* err)
{
    Error local;
    if (!err)
        err = &local;
    // Closing comes before the clear, so an error from closing the previous file does not carry
    // over.
    Close();
    e.Clear();
    f->Open(FOM_READ, err);
    if (err->Test())
        return;
    // Set only after the open succeeded, so Close never closes a file that failed to open.
    fp = f;
    size = f->GetSize();
    offset = 0;

    int fd = f->GetFd();
    offL_t maxmap = Z9Tunable::Get(Z9TUNE_FILESYS_MAXMAP);
    if (!Translated() && fd > 0 && size > 0 && size <= maxmap) {
        void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapped = 1;
            maddr = mptr = static_cast<unsigned char*>(p);
            mend = maddr + size;
            mlen = size;
            offset = size;
            return;
        }
    }

    mlen = FileSys::BufferSize();
    maddr = new unsigned char[static_cast<size_t>(mlen)];
    // The buffer starts as an empty window, which makes the first Avail read.
    mptr = mend = maddr;
}

void ReadFile::Close()
{
    if (maddr) {
        if (mapped)
            munmap(maddr, static_cast<size_t>(mlen));
        else
            delete[] maddr;
    }
    maddr = mptr = mend = nullptr;
    mapped = 0;
    mlen = 0;
    if (fp) {
        fp->Close(&e);
        fp = nullptr;
    }
}

// Replaces the window, dropping any bytes not yet taken. End of file and failure both return 0 and
// set size to the position reached; e tells them apart.
int ReadFile::Read()
{
    if (!fp || mapped)
        return 0;
    int n = fp->Read(reinterpret_cast<char*>(maddr), static_cast<int>(mlen), &e);
    // A class that claims more than the window holds is held to it.
    if (n > mlen)
        n = static_cast<int>(mlen);
    if (n <= 0 || e.Test()) {
        size = offset;
        mptr = mend = maddr;
        return 0;
    }
    mptr = maddr;
    mend = maddr + n;
    offset += n;
    return n;
}

offL_t ReadFile::Avail()
{
    if (mptr == mend)
        Read();
    return mend - mptr;
}

void ReadFile::Seek(offL_t position)
{
    if (!fp)
        return;
    if (position < 0)
        position = 0;

    // With offset 8192 and a full window of 4096 bytes, start is 4096, and position 5000 lands on
    // maddr + 904 without any reading.
    offL_t start = offset - (mend - maddr);
    if (position >= start && position <= offset) {
        mptr = maddr + (position - start);
        return;
    }
    // A mapping already holds the whole file, so a position outside it is past the end and stops
    // there.
    if (mapped) {
        mptr = mend;
        return;
    }

    if (Translated()) {
        // Byte positions of translated text cannot be sought: read forward
        // from the start (or from here) until a window holds the position.
        if (position < start) {
            fp->Seek(0, &e);
            offset = 0;
            mptr = mend = maddr;
        }
        for (;;) {
            int n = Read();
            if (!n) {
                mptr = mend;
                return;
            }
            // offset is now the end of the new window and offset - n its start.
            if (position < offset) {
                mptr = maddr + (position - (offset - n));
                return;
            }
        }
    }

    // The old window is dropped, and the next Avail reads from the new position.
    fp->Seek(position, &e);
    offset = position;
    mptr = mend = maddr;
}

// Compares in steps that fit both windows. On a difference both files stop at the first differing
// byte; 0 also results when either file ends early.
int ReadFile::Memcmp(ReadFile* other, offL_t length)
{
    while (length > 0) {
        offL_t a = Avail();
        offL_t b = other->Avail();
        if (!a || !b)
            return 0;
        offL_t n = Min(length, Min(a, b));
        int r = memcmp(mptr, other->mptr, static_cast<size_t>(n));
        if (r) {
            offL_t i = 0;
            while (mptr[i] == other->mptr[i])
                ++i;
            mptr += i;
            other->mptr += i;
            return r;
        }
        mptr += n;
        other->mptr += n;
        length -= n;
    }
    return 0;
}

offL_t ReadFile::Memcpy(char* buf, offL_t length)
{
    offL_t done = 0;
    while (done < length) {
        offL_t a = Avail();
        if (!a)
            break;
        offL_t n = Min(a, length - done);
        memcpy(buf + done, mptr, static_cast<size_t>(n));
        mptr += n;
        done += n;
    }
    return done;
}

// Copies up to and including the first c: from "ab\ncd" with c as LF it copies 3 bytes and leaves
// "cd" to be read.
offL_t ReadFile::Memccpy(char* buf, int c, offL_t length)
{
    offL_t done = 0;
    while (done < length) {
        offL_t a = Avail();
        if (!a)
            break;
        offL_t n = Min(a, length - done);
        const unsigned char* hit =
            static_cast<const unsigned char*>(memchr(mptr, c, static_cast<size_t>(n)));
        offL_t k = hit ? hit - mptr + 1 : n;
        memcpy(buf + done, mptr, static_cast<size_t>(k));
        mptr += k;
        done += k;
        if (hit)
            break;
    }
    return done;
}

// A negative length searches to the end of the file. The result counts the bytes before c, and
// mptr stays on c itself, so "ab\n" searched for LF gives 2.
offL_t ReadFile::Memchr(int c, offL_t length)
{
    offL_t skipped = 0;
    while (length < 0 || skipped < length) {
        offL_t a = Avail();
        if (!a)
            break;
        offL_t n = length < 0 ? a : Min(a, length - skipped);
        unsigned char* hit = static_cast<unsigned char*>(memchr(mptr, c, static_cast<size_t>(n)));
        if (hit) {
            skipped += hit - mptr;
            mptr = hit;
            break;
        }
        mptr += n;
        skipped += n;
    }
    return skipped;
}

// Converts line ends to LF while copying. The result counts bytes written, which can be fewer than
// those taken: "a\r\nb" with a CRLF type takes 4 and writes 3.
offL_t ReadFile::Textcpy(char* dst, offL_t dstlen, offL_t srclen, LineType lineType)
{
    offL_t limit = Min(dstlen, srclen);
    offL_t used = 0;
    offL_t written = 0;
    while (used < limit) {
        offL_t a = Avail();
        if (!a)
            break;
        offL_t n = Min(a, limit - used);
        char* out = dst + written;

        switch (lineType) {
        case LineTypeCr:
            memcpy(out, mptr, static_cast<size_t>(n));
            for (offL_t i = 0; i < n; ++i)
                if (out[i] == '\r')
                    out[i] = '\n';
            break;
        case LineTypeCrLf:
        case LineTypeLfcrlf: {
            const unsigned char* cr =
                static_cast<const unsigned char*>(memchr(mptr, '\r', static_cast<size_t>(n)));
            if (cr) {
                offL_t k = cr - mptr + 1;
                memcpy(out, mptr, static_cast<size_t>(k));
                // The CR is copied and counted before Avail is called, because a CR at the end of
                // the window makes Avail overwrite the buffer. A following LF then turns the
                // copied CR into LF in dst; a lone CR stays.
                mptr += k;
                used += k;
                written += k;
                // The LF that completes the pair, read in first if need be.
                if (Avail() && *mptr == '\n') {
                    dst[written - 1] = '\n';
                    ++mptr;
                    ++used;
                }
                continue;
            }
            memcpy(out, mptr, static_cast<size_t>(n));
            break;
        }
        default:
            memcpy(out, mptr, static_cast<size_t>(n));
            break;
        }
        mptr += n;
        used += n;
        written += n;
    }
    return written;
}
