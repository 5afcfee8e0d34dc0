/*
 * Runs file data through a gzip codec on its way to or from the binary class. Open picks the
 * direction from the type's compression bits and allocates gzbuf, which collects codec output
 * while writing and holds file input while reading. The codec's is/ie and os/oe pointers mark
 * unread input and free output space. Less than a full buffer of output stays in gzbuf after a
 * write, so Close has to finish the stream before the codec is freed. Decompressed text goes to
 * loop when one is set, otherwise to the file.
 */
#include "sys/fileiocompress.h"

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "sys/fileiobuffer.h"
#include "sys/gzip.h"

namespace {

const ErrorId UnexpectedEof = { ErrorOf(ES_OS, 0, E_FAILED, EV_NONE, 0), "Unexpected end of file" };

} // namespace

FileIOCompress::FileIOCompress() = default;

// The codec's part of the clean-up; the binary class's destructor then
// removes a temporary file, once.
FileIOCompress::~FileIOCompress()
{
    DropOnIntr();
    if (loop) {
        // The text layer is gone: what it would have received is dropped.
        loop = nullptr;
        // With loop null, DrainPlain would send plain bytes still waiting in gzbuf to the file;
        // moving os back to the start discards them.
        if (gzip)
            gzip->os = gzbuf.get();
    }
    if (IsOpen()) {
        Error e;
        Close(&e);
    }
    FreeCodec();
}

// May run repeatedly: Open, a failed Open, Close and the destructor use it, and a null gzip or
// empty gzbuf is harmless.
void FileIOCompress::FreeCodec()
{
    delete gzip;
    gzip = nullptr;
    gzbuf.reset();
    gzsize = 0;
}

// The text layer may be gone when this runs from a destructor: what it
// would have received is dropped.
void FileIOCompress::Cleanup()
{
    if (loop) {
        loop = nullptr;
        if (gzip)
            gzip->os = gzbuf.get();
    }
    FileIOBinary::Cleanup();
}

void FileIOCompress::Open(FileOpenMode m, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    FreeCodec();
    switch (type & FST_C_MASK) {
    case FST_C_GZIP:
        compMode = FIOC_GZIP;
        break;
    case FST_C_GUNZIP:
        compMode = FIOC_GUNZIP;
        break;
    default:
        compMode = FIOC_PASS;
        break;
    }
    if (compMode != FIOC_PASS) {
        gzip = new Gzip;
        gzsize = BufferSize();
        gzbuf.reset(new char[gzsize]);
        gzip->is = gzip->ie = gzbuf.get();
        gzip->os = gzbuf.get();
        gzip->oe = gzbuf.get() + gzsize;
    }
    pos = 0;
    size = -1;
    eof = false;
    FileIOBinary::Open(m, e);
    if (e->Test())
        FreeCodec();
}

void FileIOCompress::Write(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    switch (compMode) {
    case FIOC_GZIP:
        GzipWrite(buf, len, e);
        break;
    case FIOC_GUNZIP:
        GunzipWrite(buf, len, e);
        break;
    default:
        FileIOBinary::Write(buf, len, e);
        break;
    }
}

// In gunzip mode the text arriving here was already decompressed by GunzipWrite and passed through
// loop, so it goes straight to the file; Write would decompress it a second time.
void FileIOCompress::WriteThrough(const char* buf, int len, Error* e)
{
    if (compMode == FIOC_GZIP)
        GzipWrite(buf, len, e);
    else
        FileIOBinary::Write(buf, len, e);
}

// No data and length 0 finishes the stream.
void FileIOCompress::GzipWrite(const char* buf, int len, Error* e)
{
    if (NotOpen("write", e) || !gzip)
        return;
    bool data = buf != nullptr;
    // Only a null buf may finish the stream, so an empty write with a real pointer is dropped
    // here.
    if (data && len <= 0)
        return;
    gzip->is = buf;
    gzip->ie = data ? buf + len : nullptr;
    for (;;) {
        if (gzip->os == gzip->oe) {
            FileIOBinary::Write(gzbuf.get(), gzsize, e);
            gzip->os = gzbuf.get();
            if (e->Test())
                break;
        }
        if (!gzip->Compress(e))
            break;
        // With data, the loop ends once the input is consumed; when finishing, it runs until
        // Compress returns false or a write fails. Output short of a full buffer stays for the
        // next call or for Close.
        if (data && gzip->is == gzip->ie)
            break;
    }
    // The caller's data is not ours to keep pointing at.
    gzip->is = gzip->ie = nullptr;
    if (data)
        gzip->is = gzip->ie = gzbuf.get();
}

void FileIOCompress::DrainPlain(int flush, Error* e)
{
    long n = gzip->os - gzbuf.get();
    gzip->os = gzbuf.get();
    if (n < 0 || n > gzsize) {
        if (!e->Test())
            e->Set(MsgSupp::InflateBadState) << static_cast<long long>(n) << gzsize;
        return;
    }
    // WriteLoop is called even for an n of 0, because the flush of 1 from Close must still arrive
    // there.
    if (loop)
        loop->WriteLoop(gzbuf.get(), static_cast<int>(n), flush, e);
    else if (n > 0)
        FileIOBinary::Write(gzbuf.get(), static_cast<int>(n), e);
}

void FileIOCompress::GunzipWrite(const char* buf, int len, Error* e)
{
    if (NotOpen("write", e) || !gzip || !buf || len <= 0)
        return;
    gzip->is = buf;
    gzip->ie = buf + len;
    for (;;) {
        if (gzip->os == gzip->oe) {
            DrainPlain(0, e);
            if (e->Test())
                break;
        }
        if (!gzip->Uncompress(e))
            break;
        // Used-up input is not enough to stop: a full gzbuf may mean that the codec holds more.
        // With a gzsize of 4096, input that expands to 10000 bytes drains twice and leaves 1808 in
        // gzbuf.
        if (gzip->is == gzip->ie && gzip->os < gzip->oe)
            break;
    }
    gzip->is = gzip->ie = nullptr;
}

int FileIOCompress::Read(char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (compMode == FIOC_PASS)
        return FileIOBinary::Read(buf, len, e);
    return CodecRead(buf, len, e);
}

int FileIOCompress::CodecRead(char* buf, int len, Error* e)
{
    if (NotOpen("read", e))
        return -1;
    if (!gzip || len <= 0)
        return 0;

    bool unzip = compMode == FIOC_GZIP;
    gzip->os = buf;
    gzip->oe = buf + len;
    while (!gzip->Done()) {
        if (!eof && gzip->is == gzip->ie) {
            int n = FileIOBinary::Read(gzbuf.get(), gzsize, e);
            if (e->Test())
                break;
            if (n <= 0) {
                eof = true;
                // Compressing: the input has ended, the final block and
                // the trailer follow.
                gzip->is = gzip->ie = unzip ? gzbuf.get() : nullptr;
            } else {
                gzip->is = gzbuf.get();
                gzip->ie = gzbuf.get() + n;
            }
        }
        // At the end of the file, a pass that yields no byte and no change of state cannot get
        // further, so these two values tell a truncated stream from one that is still emptying.
        char* before = gzip->os;
        GzipState was = gzip->State();
        if (!(unzip ? gzip->Uncompress(e) : gzip->Compress(e)))
            break;
        if (gzip->os == gzip->oe)
            break;
        if (unzip && eof && gzip->os == before && gzip->State() == was) {
            // A gzip file that ends before its stream does.
            e->Set(UnexpectedEof);
            break;
        }
    }
    int n = static_cast<int>(gzip->os - buf);
    gzip->os = gzip->oe = nullptr;
    // An error gives -1 even if some bytes were produced, and pos then stays as it was.
    if (e->Test())
        return -1;
    pos += n;
    return n;
}

void FileIOCompress::Close(Error* e)
{
    Error local;
    if (!e)
        e = &local;

    if (gzip && IsOpen()) {
        // FOM_WRITE finishes even with nothing written, so the file still gets a gzip stream;
        // other write modes do so only once the codec has left GZ_INIT.
        if (compMode == FIOC_GZIP && mode != FOM_READ &&
            (mode == FOM_WRITE || gzip->State() != GZ_INIT)) {
            // Any write mode ends the stream it began: a gzip file without
            // its last block and trailer is a damaged file.
            if (!gzip->os)
                gzip->os = gzip->oe = gzbuf.get();
            gzip->oe = gzbuf.get() + gzsize;
            GzipWrite(nullptr, 0, e);
            // GzipWrite stores only full buffers, so the tail is written here.
            if (!e->Test())
                FileIOBinary::Write(gzbuf.get(), static_cast<int>(gzip->os - gzbuf.get()), e);
        } else if (compMode == FIOC_GUNZIP && mode == FOM_WRITE) {
            // Output the codec still holds comes out with empty input.
            while (gzip->State() != GZ_INIT) {
                gzip->is = gzip->ie = gzbuf.get();
                char* before = gzip->os;
                if (!gzip->Uncompress(e) || gzip->os == before || e->Test())
                    break;
                if (gzip->os == gzip->oe)
                    DrainPlain(0, e);
            }
            if (!e->Test())
                DrainPlain(1, e);
            if (!e->Test() && gzip->State() != GZ_INIT && !gzip->Done())
                e->Set(UnexpectedEof);
        }
    }
    FreeCodec();
    FileIOBinary::Close(e);
}

void FileIOCompress::Seek(offL_t offset, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (compMode == FIOC_PASS) {
        FileIOBinary::Seek(offset, e);
        return;
    }
    int piece = BufferSize();
    std::unique_ptr<char[]> drop(new char[piece]);
    // Compressed data offers no direct jump, so bytes are run through the codec and dropped while
    // CodecRead advances pos. From 1000 to 10000 with a piece of 4096, the reads ask for 4096,
    // 4096 and 808. An offset at or before pos reads nothing.
    while (pos < offset) {
        offL_t want = offset - pos < piece ? offset - pos : piece;
        int n = CodecRead(drop.get(), static_cast<int>(want), e);
        if (n <= 0 || e->Test())
            break;
    }
}

offL_t FileIOCompress::Tell()
{
    if (compMode == FIOC_PASS)
        return FileIOBinary::Tell();
    return pos;
}

offL_t FileIOCompress::GetRealSize()
{
    if (size != -1)
        return size;
    // Before Open, compMode is still FIOC_PASS, so the type bits decide.
    int cm = compMode;
    if (cm == FIOC_PASS) {
        int c = type & FST_C_MASK;
        cm = c == FST_C_GZIP ? FIOC_GZIP : c == FST_C_GUNZIP ? FIOC_GUNZIP : FIOC_PASS;
    }
    if (cm == FIOC_PASS || GetSize() == -1) {
        size = GetSize();
        return size;
    }

    // A private object of the same gzip type reads the whole file through
    // the codec and counts what comes out.
    FileIOCompress other;
    other.type = static_cast<FileSysType>(cm == FIOC_GZIP ? FST_GZIP : FST_GUNZIP);
    other.Set(*Path());
    Error e;
    other.Open(FOM_READ, &e);
    if (e.Test())
        return -1;
    int piece = BufferSize();
    std::unique_ptr<char[]> buf(new char[piece]);
    offL_t total = 0;
    for (;;) {
        int n = other.CodecRead(buf.get(), piece, &e);
        if (n <= 0)
            break;
        total += n;
    }
    other.Close(&e);
    // size stays -1 after a failure, so the next call counts again.
    if (e.Test())
        return -1;
    size = total;
    return size;
}
