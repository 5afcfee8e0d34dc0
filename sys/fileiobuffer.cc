/*
 * Puts a memory buffer between the caller and FileIOCompress and converts line endings on the way.
 * On writing, snd counts the bytes waiting in iobuf; on reading, ptr and rcv mark those not yet
 * handed out. Both directions share iobuf, so a caller that turns from writing to reading must
 * Seek in between, or the refill overwrites pending bytes. For gunzip files Write sends its input
 * to the codec, whose text returns through WriteLoop.
 */
#include "sys/fileiobuffer.h"

#include <limits.h>
#include <string.h>

#include "support/digester.h"
#include "support/error.h"

namespace {

void Replace(char* p, char* end, char from, char to)
{
    // One byte replaces one byte, so the length stays the same. The loop ends when memchr finds no
    // more or p reaches end.
    while (p < end && (p = static_cast<char*>(memchr(p, from, end - p))))
        *p++ = to;
}

} // namespace

FileIOBuffer::FileIOBuffer(LineType lt) : lineType(lt)
{
    iobuf.SetBufferSize(static_cast<unsigned>(BufferSize()));
    ptr = iobuf.Text();
}

FileIOBuffer::~FileIOBuffer() { DropOnIntr(); }

// The buffer is counted in ints: a size they cannot hold would wrap to
// an empty or negative buffer.
void FileIOBuffer::SetBufferSize(size_t size)
{
    // Ignored once the file is open, since changing the buffer would lose the bytes it holds.
    if (opened || fd != -1 || size == 0 || size > static_cast<size_t>(INT_MAX))
        return;
    iobuf.SetBufferSize(static_cast<unsigned>(size));
    ptr = iobuf.Text();
    rcv = snd = 0;
}

void FileIOBuffer::SetDigest(MD5* m)
{
    // With gunzip the digest is fed by WriteLoop and covers the unpacked text before line endings
    // are converted. Otherwise FileIOBinary feeds it with the bytes as they are in the file. The
    // type must be set before this call.
    if ((type & FST_C_MASK) == FST_C_GUNZIP)
        checksum = m;
    else
        FileSys::checksum = m;
}

void FileIOBuffer::Open(FileOpenMode m, Error* e)
{
    loop = (type & FST_C_MASK) == FST_C_GUNZIP ? this : nullptr;
    FileIOCompress::Open(m, e);
    rcv = 0;
    snd = 0;
    ptr = iobuf.Text();
}

void FileIOBuffer::FlushBuffer(Error* e)
{
    int n = snd;
    // Emptied before the write, so bytes that fail to go out are not sent again by a later flush.
    snd = 0;
    WriteThrough(iobuf.Text(), n, e);
}

void FileIOBuffer::FillBuffer(Error* e)
{
    int n = FileIOCompress::Read(iobuf.Text(), BufSize(), e);
    // A failed read counts as no bytes, which keeps rcv from going negative; callers tell failure
    // from the end of the file by testing e.
    rcv = n > 0 ? n : 0;
    ptr = iobuf.Text();
}

void FileIOBuffer::WriteText(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    const int size = BufSize();
    while (len > 0) {
        // The buffer is flushed only when more has to go in, so it may still be full on return.
        if (snd >= size) {
            FlushBuffer(e);
            if (e->Test())
                return;
        }
        char* dst = iobuf.Text() + snd;
        int chunk = size - snd < len ? size - snd : len;

        // With a 2-byte buffer, "a\nb" first stores "a\r", which fills it and is flushed; then
        // "\n" and "b" go into the emptied buffer. The search stops at chunk, so there is always
        // room for the CR.
        if (lineType == LineTypeCrLf) {
            const char* lf = static_cast<const char*>(memchr(buf, '\n', chunk));
            if (!lf) {
                memcpy(dst, buf, chunk);
                snd += chunk;
                buf += chunk;
                len -= chunk;
                continue;
            }
            // The CR takes the LF's place; the LF follows, in the next
            // buffer when the CR filled this one.
            int k = static_cast<int>(lf - buf);
            memcpy(dst, buf, k);
            dst[k] = '\r';
            snd += k + 1;
            buf += k + 1;
            len -= k + 1;
            if (snd >= size) {
                FlushBuffer(e);
                if (e->Test())
                    return;
            }
            iobuf.Text()[snd++] = '\n';
            continue;
        }

        memcpy(dst, buf, chunk);
        if (lineType == LineTypeCr)
            Replace(dst, dst + chunk, '\n', '\r');
        snd += chunk;
        buf += chunk;
        len -= chunk;
    }
}

void FileIOBuffer::Write(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("write", e))
        return;
    // Gzip data arriving for a plain file goes through the codec, which
    // hands the text back through WriteLoop.
    if (loop)
        FileIOCompress::Write(buf, len, e);
    else
        WriteText(buf, len, e);
}

void FileIOBuffer::WriteLoop(const char* buf, int len, int flush, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // WriteText is called directly because Write would send the text back into the codec while
    // loop is set.
    WriteText(buf, len, e);
    if (flush)
        while (snd > 0 && !e->Test())
            FlushBuffer(e);
    if (len > 0 && checksum)
        checksum->Update(
            reinterpret_cast<const unsigned char*>(buf), static_cast<unsigned long>(len));
}

// Refills until len bytes are delivered, so a shorter count means the end of the file. An error
// gives -1 even when some bytes were already copied.
int FileIOBuffer::Read(char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("read", e))
        return -1;

    int n = 0;
    while (n < len) {
        if (rcv <= 0) {
            FillBuffer(e);
            if (e->Test())
                return -1;
            if (rcv <= 0)
                return n;
        }

        int chunk = rcv < len - n ? rcv : len - n;
        char* dst = buf + n;

        if (lineType == LineTypeRaw || lineType == LineTypeCr) {
            memcpy(dst, ptr, chunk);
            if (lineType == LineTypeCr)
                Replace(dst, dst + chunk, '\r', '\n');
            n += chunk;
            ptr += chunk;
            rcv -= chunk;
            continue;
        }

        // Copies up to and including the first CR, then looks at the byte after it. Reading 2
        // bytes of "a\r\nb" copies "a\r", drops the LF and turns the CR into LF, so the caller
        // gets "a\n" and the next read starts at "b".
        char* cr = static_cast<char*>(memchr(ptr, '\r', chunk));
        int k = cr ? static_cast<int>(cr - ptr) + 1 : chunk;
        memcpy(dst, ptr, k);
        n += k;
        ptr += k;
        rcv -= k;
        if (!cr)
            continue;

        // The byte after the CR decides, even when it is in the next
        // refill or beyond the count asked for.
        if (rcv == 0) {
            // The refill may overwrite iobuf because the CR is already in the caller's buffer. At
            // the end of the file rcv stays 0, and the CR is kept unless the type is
            // LineTypeLfcrlf.
            FillBuffer(e);
            if (e->Test())
                return -1;
        }
        if (rcv > 0 && *ptr == '\n') {
            ++ptr;
            --rcv;
            buf[n - 1] = '\n';
        } else if (lineType == LineTypeLfcrlf) {
            buf[n - 1] = '\n';
        }
    }
    return n;
}

// Returns 1 for a line, without its terminator, and 0 when nothing was left. It returns -1, with
// the partial text in line, when the input stops before a terminator or the line reaches the
// buffer size.
int FileIOBuffer::ReadLine(StrBuf* line, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    line->Clear();
    if (NotOpen("read", e))
        return 0;

    const int size = BufSize();
    for (;;) {
        if (rcv <= 0) {
            FillBuffer(e);
            if (e->Test() || rcv <= 0)
                return line->Length() ? -1 : 0;
        }
        if (static_cast<int>(line->Length()) >= size)
            return -1;

        if (lineType == LineTypeCr) {
            char* lf = static_cast<char*>(memchr(ptr, '\n', rcv));
            // Either character ends a line here, whichever comes first, so the CR is searched for
            // only before the LF. In "a\rb\n" the span is 3 and the line is "a".
            int span = lf ? static_cast<int>(lf - ptr) : rcv;
            char* cr = static_cast<char*>(memchr(ptr, '\r', span));
            char* end = cr ? cr : lf;
            if (end) {
                int k = static_cast<int>(end - ptr);
                line->Append(ptr, k);
                ptr += k + 1;
                rcv -= k + 1;
                return 1;
            }
            line->Append(ptr, rcv);
            rcv = 0;
            continue;
        }

        char* lf = static_cast<char*>(memchr(ptr, '\n', rcv));
        if (!lf) {
            line->Append(ptr, rcv);
            rcv = 0;
            continue;
        }

        int k = static_cast<int>(lf - ptr);
        line->Append(ptr, k);
        ptr += k + 1;
        rcv -= k + 1;
        if (lineType != LineTypeRaw && line->Length() && line->End()[-1] == '\r') {
            // A CR before the LF, in this chunk or left by the last one.
            line->SetLength(line->Length() - 1);
            line->Terminate();
        }
        return 1;
    }
}

void FileIOBuffer::Close(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // Flushing stops at the first error, but the layer below is still closed, so the descriptor is
    // released.
    if (opened && !loop)
        while (snd > 0 && !e->Test())
            FlushBuffer(e);
    // The gzip layer hands its last text through WriteLoop while closing.
    FileIOCompress::Close(e);
    snd = 0;
    rcv = 0;
    ptr = iobuf.Text();
}

// Buffered bytes are written before any seek, whatever the mode: a seek
// must never drop what the caller has written.
void FileIOBuffer::Seek(offL_t offset, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (snd > 0)
        FlushBuffer(e);
    if (!e->Test())
        FileIOCompress::Seek(offset, e);
    // Bytes read ahead belong to the old position and are dropped.
    rcv = 0;
    snd = 0;
    ptr = iobuf.Text();
}

offL_t FileIOBuffer::Tell()
{
    // tellpos counts what has passed to or from the file, so pending output is added and unread
    // input subtracted: after a 10-byte refill with 4 bytes unread, the position is 6. A CR LF
    // pair counts as two bytes.
    if (mode != FOM_READ)
        return tellpos + snd;
    return tellpos - rcv;
}
