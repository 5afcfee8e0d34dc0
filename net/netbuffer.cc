/*
 * Moves bytes between callers and a NetTransport through a send and a receive buffer, with
 * optional deflate compression in each direction. Send collects output until a limit is reached,
 * Flush drains what is left, and Receive loops until the caller has all it asked for. The
 * transport works on the shared ioPtrs: it advances sendPtr over bytes sent and recvPtr over bytes
 * received. One exchange can do both, so input may arrive during a send. The separate recvPtr
 * member marks how far Receive has read; the bytes from there to ioPtrs.recvPtr are unread.
 */
#include "net/netbuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "msgs/msgsupp.h"
#include "support/bytes.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/z9debug.h"

namespace {

// Variables of a message body: a name, a NUL, four bytes of length, the
// value and a NUL. The values of those whose names carry secrets become
// '*'; the walk stops where the bytes stop looking like variables (a frame
// header, a piece from the middle of a body).
void MaskSecrets(StrBuf& b)
{
    const unsigned maxName = 64;
    unsigned char* p = b.UText();
    unsigned n = b.Length();
    unsigned at = 0;
    while (at < n) {
        unsigned z = at;
        while (z < n && z - at < maxName && p[z])
            ++z;
        // Stops on an empty name, one that reaches the end of the bytes, or one with no NUL within
        // 64 characters.
        if (z == at || z >= n || p[z])
            return;
        bool secret = StrOps::IsSecretName(StrRef(b.Text() + at, z - at));
        if (z + 5 > n)
            return;
        uint32_t len = Bytes::ReadLE32(p + z + 1);
        unsigned from = z + 5;
        // Comparing with the bytes left avoids overflow in from + len and cuts a value that runs
        // past the end. With n = 20 and a four-letter name at 0, z is 4 and from is 9; a length of
        // 5 gives to = 14, and the next name starts at 15.
        unsigned to = len > n - from ? n : from + len;
        if (secret)
            memset(p + from, '*', to - from);
        if (to >= n || p[to])
            return;
        at = to + 1;
    }
}

void DumpBytes(const char* what, const char* p, int len)
{
    z9debug.printf("%s%d: ", what, len);
    // Masking overwrites bytes, so it works on a separate StrBuf and not on the caller's data.
    StrBuf shown;
    shown.Set(p, len > 0 ? static_cast<unsigned>(len) : 0);
    MaskSecrets(shown);
    StrOps::Dump(shown);
}

int Tunable(int t) { return Z9Tunable::Get(t); }

} // namespace

// Takes ownership of z and releases the stream held before. The deflater flag picks the matching
// zlib end call, which must come before the delete because it frees zlib's internal state through
// the stream.
void NetZStream::Reset(z_stream_s* z)
{
    if (stream) {
        if (deflater)
            deflateEnd(stream);
        else
            inflateEnd(stream);
        delete stream;
    }
    stream = z;
}

NetBuffer::NetBuffer(NetTransport* t) : transport(t)
{
    sendBuf.BlockAlloc(static_cast<unsigned>(Tunable(Z9TUNE_NET_BUFSIZE)));
    recvBuf.BlockAlloc(static_cast<unsigned>(Tunable(Z9TUNE_NET_RCVBUFSIZE)));
    // Both buffers must be allocated first, since these pointers point into them. Equal send
    // pointers mean nothing is pending; recvEnd at the limit offers the whole receive buffer to
    // the transport.
    ioPtrs.sendPtr = ioPtrs.sendEnd = SendStart();
    recvPtr = ioPtrs.recvPtr = RecvStart();
    ioPtrs.recvEnd = RecvLimit();
}

// The transport is owned here. Pending output is not sent, so a caller that needs it delivered
// calls Flush first.
NetBuffer::~NetBuffer() { delete transport; }

void NetBuffer::Send(const char* buf, int len, Error* re, Error* se)
{
    if (z9debug.Level(DT_NET) > 4)
        DumpBytes("NetBuffer snd ", buf, len);
    // Capping the limit at the buffer size makes a full buffer count as ready to send. Without the
    // cap, room could be 0 below and the loop would never advance.
    int limit = Tunable(Z9TUNE_NET_SENDLIMIT);
    if (limit > SendBufferSize())
        limit = SendBufferSize();

    while (len > 0) {
        if (ioPtrs.sendPtr != ioPtrs.sendEnd && len >= limit && !zout) {
            // A large write behind a few pending bytes (a frame header):
            // send those first rather than copy the large one through; the
            // transport may keep them back for the large one to carry.
            ResizeBuffer();
            ioPtrs.more = true;
            int ok = transport->SendOrReceive(ioPtrs, se, re);
            ioPtrs.more = false;
            if (!ok || se->Test())
                return;
            // Comes back here until the pending bytes are gone, then takes the direct path. With a
            // limit of 1000, 12 pending bytes and a 5000-byte write, the 12 go first and the 5000
            // are not copied.
            continue;
        }
        if (ioPtrs.sendPtr == ioPtrs.sendEnd) {
            if (len >= limit && !zout) {
                // Large and plain: straight from the caller's memory.
                char* from = const_cast<char*>(buf);
                ioPtrs.sendPtr = from;
                ioPtrs.sendEnd = from + len;
                ResizeBuffer();
                int ok = transport->SendOrReceive(ioPtrs, se, re);
                // Must be computed before the pointers go back to the send buffer. They go back
                // even on failure, so that ioPtrs does not keep pointing into the caller's memory
                // after the return.
                int sent = static_cast<int>(ioPtrs.sendPtr - from);
                ioPtrs.sendPtr = ioPtrs.sendEnd = SendStart();
                if (!ok || se->Test())
                    return;
                // A partial send is normal: the rest goes around again, directly if it still
                // reaches the limit, otherwise through the buffer.
                buf += sent;
                len -= sent;
                continue;
            }
            ioPtrs.sendPtr = ioPtrs.sendEnd = SendStart();
        } else {
            if (SendPending() >= limit) {
                // The caller goes on writing: a partial segment may wait
                // for what follows.
                ResizeBuffer();
                ioPtrs.more = true;
                int ok = transport->SendOrReceive(ioPtrs, se, re);
                ioPtrs.more = false;
                // Tells Flush that the transport may be holding bytes back even when the buffer
                // here is empty.
                sentMore = true;
                if (!ok || se->Test())
                    return;
                continue;
            }
            // Moves pending bytes to the front only when the tail has no room left, which keeps
            // copying rare.
            if (ioPtrs.sendEnd == SendLimit() && ioPtrs.sendPtr != SendStart()) {
                int n = SendPending();
                memmove(SendStart(), ioPtrs.sendPtr, static_cast<size_t>(n));
                ioPtrs.sendPtr = SendStart();
                ioPtrs.sendEnd = SendStart() + n;
            }
        }

        int room = static_cast<int>(SendLimit() - ioPtrs.sendEnd);
        if (zout) {
            zout->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(buf));
            zout->avail_in = static_cast<uInt>(len);
            zout->next_out = reinterpret_cast<Bytef*>(ioPtrs.sendEnd);
            zout->avail_out = static_cast<uInt>(room);
            int rc = deflate(zout, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible this time, so it is not a
            // failure.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                se->Set(MsgSupp::Deflate);
                return;
            }
            // What deflate left in avail_in is offered again: of 300 bytes with 40 left over, 260
            // were taken.
            int taken = len - static_cast<int>(zout->avail_in);
            ioPtrs.sendEnd = reinterpret_cast<char*>(zout->next_out);
            buf += taken;
            len -= taken;
            // Deflate can accept input without producing output, so Flush must ask for the rest
            // even if no bytes are pending.
            compressing = 1;
        } else {
            int n = len < room ? len : room;
            memcpy(ioPtrs.sendEnd, buf, static_cast<size_t>(n));
            ioPtrs.sendEnd += n;
            buf += n;
            len -= n;
        }
    }
}

// Returns len once all bytes have arrived, or 0 on failure, when part of buf may already be
// overwritten.
int NetBuffer::Receive(char* buf, int len, Error* re, Error* se)
{
    char* out = buf;
    int want = len;

    while (want > 0) {
        bool unread = recvPtr < ioPtrs.recvPtr;
        if (unread && !zin) {
            int n = static_cast<int>(ioPtrs.recvPtr - recvPtr);
            if (n > want)
                n = want;
            memcpy(out, recvPtr, static_cast<size_t>(n));
            recvPtr += n;
            out += n;
            want -= n;
            continue;
        }
        // zlib can hold decoded bytes with no input left. Asking it first avoids waiting on the
        // transport for data that is already here.
        if (zin && (unread || inflatePending)) {
            zin->next_in = reinterpret_cast<Bytef*>(recvPtr);
            zin->avail_in = static_cast<uInt>(ioPtrs.recvPtr - recvPtr);
            zin->next_out = reinterpret_cast<Bytef*>(out);
            zin->avail_out = static_cast<uInt>(want);
            int rc = inflate(zin, Z_NO_FLUSH);
            char* used = reinterpret_cast<char*>(zin->next_in);
            char* made = reinterpret_cast<char*>(zin->next_out);
            bool moved = used != recvPtr || made != out;
            recvPtr = used;
            want -= static_cast<int>(made - out);
            out = made;
            // A full output area is the sign that more may be held back. If it was an exact fit,
            // the next inflate call reports Z_BUF_ERROR and the flag is cleared below.
            inflatePending = zin->avail_out == 0;
            if (rc == Z_OK || (rc == Z_BUF_ERROR && moved))
                continue;
            if (rc == Z_BUF_ERROR && !unread) {
                // Nothing held back after all: wait for input.
                inflatePending = false;
            } else if (rc == Z_STREAM_END && want == 0) {
                continue;
            } else {
                // A corrupt stream, or one that the peer ended although it
                // only ever flushes: nothing more can be decoded.
                re->Set(MsgSupp::Inflate);
                return 0;
            }
        }

        if (!zin && want >= std::min(DirectReceive, RecvBufferSize())) {
            // A large read with nothing buffered: straight into the
            // caller's memory, never through the buffer.
            ioPtrs.recvPtr = out;
            ioPtrs.recvEnd = out + want;
            int ok = transport->SendOrReceive(ioPtrs, se, re);
            int got = static_cast<int>(ioPtrs.recvPtr - out);
            // Restored before the result is tested, so the receive pointers never stay in the
            // caller's memory.
            recvPtr = ioPtrs.recvPtr = RecvStart();
            ioPtrs.recvEnd = RecvLimit();
            if (!ok)
                return 0;
            out += got;
            want -= got;
            continue;
        }

        if (zout) {
            // Compressed output must leave before we wait for an answer.
            Flush(re, se);
            // The flush may have brought input in; rewinding the pointers below would lose it.
            if (recvPtr < ioPtrs.recvPtr)
                continue;
        }
        recvPtr = ioPtrs.recvPtr = RecvStart();
        // Limits how much plain input is buffered in one read, which leaves the rest of a large
        // body to the direct path above. Compressed input cannot take that path, so it gets the
        // whole buffer.
        if (!zin && RecvBufferSize() > ReadAhead)
            ioPtrs.recvEnd = RecvStart() + ReadAhead;
        int ok = transport->SendOrReceive(ioPtrs, se, re);
        ioPtrs.recvEnd = RecvLimit();
        if (!ok) {
            recvPtr = ioPtrs.recvPtr = RecvStart();
            return 0;
        }
    }

    if (z9debug.Level(DT_NET) > 4)
        DumpBytes("NetBuffer rcv ", buf, len);
    return len;
}

// Loops until the buffer is empty and, with compression, deflate has nothing more to give. An
// error returns early and leaves unsent bytes in place.
void NetBuffer::Flush(Error* re, Error* se)
{
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("NetBuffer flush\n");
    for (;;) {
        if (!zout) {
            if (!SendPending()) {
                if (sentMore) {
                    // Nothing left here, but the transport may still hold
                    // back what it was told more would follow: an empty
                    // exchange lets it go.
                    sentMore = false;
                    NetIoPtrs none;
                    transport->SendOrReceive(none, se, re);
                }
                return;
            }
        } else if (!SendPending()) {
            ioPtrs.sendPtr = ioPtrs.sendEnd = SendStart();
        }
        if (SendPending() && ioPtrs.sendEnd == SendLimit() && ioPtrs.sendPtr != SendStart()) {
            int n = SendPending();
            memmove(SendStart(), ioPtrs.sendPtr, static_cast<size_t>(n));
            ioPtrs.sendPtr = SendStart();
            ioPtrs.sendEnd = SendStart() + n;
        }
        if (zout) {
            int room = static_cast<int>(SendLimit() - ioPtrs.sendEnd);
            if (compressing && room > 0) {
                zout->next_in = nullptr;
                zout->avail_in = 0;
                zout->next_out = reinterpret_cast<Bytef*>(ioPtrs.sendEnd);
                zout->avail_out = static_cast<uInt>(room);
                // A full flush brings out everything written so far on a byte boundary, so the
                // peer can decode it without waiting for later data.
                int rc = deflate(zout, Z_FULL_FLUSH);
                if (rc != Z_OK && rc != Z_BUF_ERROR) {
                    se->Set(MsgSupp::Deflate);
                    return;
                }
                ioPtrs.sendEnd = reinterpret_cast<char*>(zout->next_out);
                // Output that filled the room may not be all of it.
                compressing = zout->avail_out == 0;
            }
            if (!SendPending() && !compressing)
                return;
        }
        // Makes room for input that arrives while sending. Unlike Send, this path does not grow
        // the receive buffer.
        CompactRecv();
        if (!transport->SendOrReceive(ioPtrs, se, re) || se->Test())
            return;
    }
}

bool NetBuffer::Fill(Error* re, Error* se)
{
    if (z9debug.Level(DT_NET) > 4)
        z9debug.printf("NetBuffer fill\n");
    ResizeBuffer();
    // No room even after compacting and growing: the transport is not called, and false comes back
    // with no error set.
    if (ioPtrs.recvPtr >= ioPtrs.recvEnd)
        return false;
    return transport->SendOrReceive(ioPtrs, se, re) != 0;
}

// Rewinds when everything was read, and moves unread bytes only when the buffer is filled to its
// end. With 4096 bytes filled and 3000 read, the last 1096 move to the front. Otherwise the data
// stays where it is.
void NetBuffer::CompactRecv()
{
    if (recvPtr == RecvStart())
        return;
    if (recvPtr == ioPtrs.recvPtr) {
        recvPtr = ioPtrs.recvPtr = RecvStart();
    } else if (ioPtrs.recvPtr == ioPtrs.recvEnd) {
        int n = RecvBuffered();
        memmove(RecvStart(), recvPtr, static_cast<size_t>(n));
        recvPtr = RecvStart();
        ioPtrs.recvPtr = RecvStart() + n;
    }
}

void NetBuffer::ResizeBuffer()
{
    CompactRecv();
    if (recvPtr != RecvStart() || Tunable(Z9TUNE_NET_AUTOTUNE) == 0)
        return;
    // Grows only when the free space has shrunk to the low-water mark.
    if (ioPtrs.recvEnd - ioPtrs.recvPtr > Tunable(Z9TUNE_NET_RCVBUFLOWMARK))
        return;
    long long size = RecvBufferSize();
    long long add = Tunable(Z9TUNE_NET_RCVBUFSIZE);
    long long max = Tunable(Z9TUNE_NET_RCVBUFMAXSIZE);
    // The last step is cut to fit: size 60, step 20 and maximum 70 add 10, and after that nothing.
    if (size + add > max)
        add = max - size;
    if (add <= 0)
        return;
    SetBufferSizes(static_cast<int>(size + add), 0);
    if (z9debug.Level(DT_NET) > 1)
        z9debug.printf("NetBuffer grow to %d\n", RecvBufferSize());
}

// Only enlarges; a size not above the current one, such as 0, leaves that buffer alone. Positions
// are kept as offsets because the allocation may move the memory.
void NetBuffer::SetBufferSizes(int recvSize, int sendSize)
{
    if (recvSize > RecvBufferSize()) {
        long rp = recvPtr - RecvStart();
        long ip = ioPtrs.recvPtr - RecvStart();
        recvBuf.BlockAlloc(static_cast<unsigned>(recvSize - RecvBufferSize()));
        recvPtr = RecvStart() + rp;
        ioPtrs.recvPtr = RecvStart() + ip;
        ioPtrs.recvEnd = RecvLimit();
    }
    // The offsets are valid only while the send pointers lie in sendBuf. During a direct send they
    // do not, and ResizeBuffer passes 0 here.
    if (sendSize > SendBufferSize()) {
        long sp = ioPtrs.sendPtr - SendStart();
        long se = ioPtrs.sendEnd - SendStart();
        sendBuf.BlockAlloc(static_cast<unsigned>(sendSize - SendBufferSize()));
        ioPtrs.sendPtr = SendStart() + sp;
        ioPtrs.sendEnd = SendStart() + se;
    }
}

// Compresses what is sent from now on; bytes already in the send buffer go out before it as they
// are. A second call does nothing.
void NetBuffer::SendCompression(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (zout)
        return;
    if (z9debug.Level(DT_NET) > 3)
        z9debug.printf("NetBuffer send compressing\n");
    // make_unique zeroes the structure, which selects zlib's default allocators. It also frees it
    // if the setup fails; zout takes it only after success, because Reset would call deflateEnd on
    // it.
    auto z = std::make_unique<z_stream>();
    if (deflateInit2(z.get(), Tunable(Z9TUNE_ZLIB_COMPRESSION_LEVEL), Z_DEFLATED, -15, 8,
            Z_DEFAULT_STRATEGY) != Z_OK) {
        e->Set(MsgSupp::DeflateInit);
        return;
    }
    zout.Reset(z.release());
}

// Unread bytes already buffered are treated as compressed from here on, so the caller must have
// read the last plain byte before calling.
void NetBuffer::RecvCompression(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (zin)
        return;
    if (z9debug.Level(DT_NET) > 3)
        z9debug.printf("NetBuffer recv compressing\n");
    inflatePending = false;
    auto z = std::make_unique<z_stream>();
    // Negative window bits mean raw deflate without header or checksum, matching the -15 in
    // SendCompression.
    if (inflateInit2(z.get(), -15) != Z_OK) {
        e->Set(MsgSupp::InflateInit);
        return;
    }
    zin.Reset(z.release());
}

int NetBuffer::IsAlive()
{
    // Input already received stays: the peer's last messages are still
    // read after it has gone.
    return transport->IsAlive();
}

int NetBuffer::DuplexReady()
{
    // The transport cannot see bytes that were already moved into the buffer, so they are checked
    // first.
    if (recvPtr < ioPtrs.recvPtr)
        return 1;
    return transport->DuplexReady();
}
