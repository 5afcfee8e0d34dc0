// The buffered stream of a connection, reading and writing whole RPC
// frames.
#pragma once

#include "net/netbuffer.h"

class Error;
class StrBuf;
class StrPtr;

class RpcTransport : public NetBuffer {
public:
    explicit RpcTransport(NetTransport* t) : NetBuffer(t) { }

    using NetBuffer::Receive;
    using NetBuffer::Send;

    // One frame; nothing is written for a message over the limit.
    void Send(StrPtr* message, Error* re, Error* se);
    // Appends one frame's body to message: 1 for a message, 0 when the
    // stream ended or failed before a whole header, -1 with re set.
    int Receive(StrBuf* message, Error* re, Error* se);

    // A refused frame leaves the stream out of step: from then on nothing
    // more is read, and the bytes already buffered are dropped.
    void Reject();
    bool Rejected() const { return rejected; }
    // Received bytes not yet handed out (none once rejected).
    bool Unread() const;

private:
    bool rejected = false;
};
