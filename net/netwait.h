// The bounds on the waits of one exchange, and the whole-buffer send and
// single receive that the transports build on their exchange.
#pragma once

#include "sys/timer.h"

class Error;
class KeepAlive;
class NetTransport;

// A maximum wait as set (milliseconds; 0 no limit, below 0 unset) made
// definite: unset takes net.maxwait seconds, kept within an int.
int NetMaxWaitMs(int setting);

// The waiting of one exchange call under a maximum wait (milliseconds, 0
// for none). A wait polls the break callback when one is asked (its
// PollMs, or the slice when that answers below 1); otherwise it lasts the
// slice (500 ms, or the maximum wait when shorter) under a maximum wait,
// and has no limit without one. No wait runs past the maximum wait.
class NetWaitBounds {
public:
    explicit NetWaitBounds(int maxWaitMs);

    // Milliseconds for the next wait, -1 for no limit.
    int Next(KeepAlive* ask);
    // There is a maximum wait and it has passed.
    bool Expired();
    int MaxWait() const { return maxwait; }

private:
    int maxwait;
    bool limit;
    int slice;
    Timer timer;
};

// Exchanges until every byte of [buf, buf + len) has gone or an exchange
// moves nothing; whether all went.
bool NetSendAll(NetTransport* t, const char* buf, int len, Error* e);
// One exchange that only receives: the bytes read, 0 at end of stream, -1
// with e set.
int NetReceiveOnce(NetTransport* t, char* buf, int len, Error* e);
