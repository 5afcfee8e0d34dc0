/*
 * Supplies a fallback exchange built on Send and Receive, and recognizes a TLS handshake by
 * peeking at a connection's first three bytes.
 */
#include "net/nettransport.h"

#include "support/error.h"
#include "support/z9debug.h"

int NetTransport::SendOrReceive(NetIoPtrs& io, Error* se, Error* re)
{
    if (io.sendPtr < io.sendEnd && !se->Test()) {
        Send(io.sendPtr, static_cast<int>(io.sendEnd - io.sendPtr), se);
        if (!se->Test()) {
            io.sendPtr = io.sendEnd;
            return 1;
        }
    }
    // A successful send has already returned, so one call never moves bytes both ways.
    if (io.recvPtr >= io.recvEnd || re->Test())
        return 0;
    int n = Receive(io.recvPtr, static_cast<int>(io.recvEnd - io.recvPtr), re);
    if (n <= 0)
        return 0;
    io.recvPtr += n;
    return 1;
}

PeekResults NetTransport::CheckForHandshake(int fd)
{
    unsigned char b[3];
    int n = Peek(fd, reinterpret_cast<char*>(b), 3);
    if (n < 3) {
        if (z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("Peek return %d bytes.\n", n);
        return PeekTimeout;
    }
    // A handshake record with major version 3: 16 03 01 matches, 16 03 05 counts as clear text.
    if (b[0] == 0x16 && b[1] == 0x03 && b[2] >= 1 && b[2] <= 4)
        return PeekSSL;
    if (z9debug.Level(DT_SSL) >= 1)
        z9debug.printf("Peek signature not SSL.\n");
    return PeekCleartext;
}
