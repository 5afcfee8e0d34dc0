/*
 * Turns a maximum wait into the length of the next poll, and builds a whole-buffer send and a
 * single receive on SendOrReceive. NetWaitBounds starts its timer when constructed, so time spent
 * between calls to Next counts against the limit too. The exchange moves the pointers in NetIoPtrs
 * forward, and progress is read from them.
 */
#include "net/netwait.h"

#include <climits>

#include "net/nettransport.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9tunable.h"

int NetMaxWaitMs(int setting)
{
    if (setting >= 0)
        return setting;
    // Multiplied as long long, since 3,000,000 seconds make 3,000,000,000 ms, which is past
    // INT_MAX and comes back as INT_MAX.
    long long ms = Z9Tunable::Get(Z9TUNE_NET_MAXWAIT) * 1000LL;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

NetWaitBounds::NetWaitBounds(int maxWaitMs)
    : maxwait(maxWaitMs), limit(maxWaitMs > 0), slice(limit && maxWaitMs < 500 ? maxWaitMs : 500)
{
    if (limit)
        timer.Start();
}

int NetWaitBounds::Next(KeepAlive* ask)
{
    int wait = -1;
    if (ask) {
        wait = ask->PollMs();
        if (wait < 1)
            wait = slice;
    } else if (limit) {
        wait = slice;
    }
    if (limit) {
        int left = maxwait - timer.Time();
        if (left < 0)
            left = 0;
        if (wait < 0 || wait > left)
            wait = left;
    }
    return wait;
}

bool NetWaitBounds::Expired() { return limit && timer.Time() >= maxwait; }

bool NetSendAll(NetTransport* t, const char* buf, int len, Error* e)
{
    NetIoPtrs io;
    io.sendPtr = const_cast<char*>(buf);
    io.sendEnd = io.sendPtr + (len > 0 ? len : 0);
    while (io.sendPtr < io.sendEnd) {
        if (!t->SendOrReceive(io, e, e))
            break;
    }
    // A len of 0 or less skips the loop and counts as all sent.
    return io.sendPtr >= io.sendEnd;
}

int NetReceiveOnce(NetTransport* t, char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    NetIoPtrs io;
    io.recvPtr = buf;
    io.recvEnd = buf + (len > 0 ? len : 0);
    if (t->SendOrReceive(io, e, e))
        return static_cast<int>(io.recvPtr - buf);
    return e->Test() ? -1 : 0;
}
