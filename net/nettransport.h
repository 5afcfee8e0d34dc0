// One open, bidirectional byte stream; also a KeepAlive that tells whether
// the peer is still there.
#pragma once

#include "support/keepalive.h"
#include "support/strbuf.h"

class Error;
class NetSslCredentials;

// The four pointers of one exchange: bytes still to send are
// [sendPtr, sendEnd), room still to fill is [recvPtr, recvEnd). A transport
// advances sendPtr past what it sent and recvPtr past what it received.
struct NetIoPtrs {
    char* sendPtr = nullptr;
    char* sendEnd = nullptr;
    char* recvPtr = nullptr;
    char* recvEnd = nullptr;
    // The caller writes more before it waits for an answer or flushes: a
    // transport may keep a partial segment back for the next write to
    // carry. An exchange with nothing to send or receive lets it go.
    bool more = false;
};

enum PeekResults { PeekTimeout = 0, PeekSSL = 1, PeekCleartext = 2 };

class NetTransport : public KeepAlive {
public:
    ~NetTransport() override { }

    virtual void SetupSocket() { }
    virtual void MoreSetupSocket() { }
    virtual void ClientMismatch(Error*) { }
    virtual void SetMaxWait(int) { }
    virtual void DoHandshake(Error*) { }
    virtual bool HasAddress() = 0;
    virtual StrPtr* GetAddress(int flags) = 0;
    virtual StrPtr* GetPeerAddress(int flags) = 0;
    virtual int GetPortNum() { return -1; }
    virtual bool IsSockIPv6() { return false; }
    virtual bool IsAccepted() = 0;
    // All bytes are written, or the error is set.
    virtual void Send(const char* buf, int len, Error* e) = 0;
    // Bytes read (at least 1), 0 at end of stream, below 0 with e set.
    virtual int Receive(char* buf, int len, Error* e) = 0;
    virtual void Close() = 0;
    virtual void SetBreak(KeepAlive* breakCallback) = 0;
    virtual int GetSendBuffering() = 0;
    virtual int GetRecvBuffering() = 0;
    virtual void Shutdown(Error*, Error*) { }
    virtual void GetEncryptionType(StrBuf& value) { value.Clear(); }
    virtual void GetPeerFingerprint(StrBuf& value) { value.Clear(); }
    virtual NetSslCredentials* GetPeerCredentials() { return nullptr; }
    // Sends what is pending, receives what fits; true when either moved.
    virtual int SendOrReceive(NetIoPtrs& io, Error* se, Error* re);
    virtual int DuplexReady() { return 1; }
    virtual int GetInfo(StrBuf*) { return 0; }
    virtual int GetFd() { return -1; }
    virtual int Peek(int, char*, int) { return -1; }

    // Whether the first bytes waiting on fd open a TLS handshake.
    PeekResults CheckForHandshake(int fd);
};
