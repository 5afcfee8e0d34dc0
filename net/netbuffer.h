// The buffered stream over a transport: batches small writes, reads ahead,
// sends and receives in one step so that neither side can block the other,
// and can compress each direction with raw deflate.
#pragma once

#include "net/nettransport.h"
#include "support/strbuf.h"

class Error;
struct z_stream_s;

// A zlib stream that its owner ends and frees; it reads as the stream's
// pointer (null while there is none).
class NetZStream {
public:
    explicit NetZStream(bool deflater) : deflater(deflater) { }
    ~NetZStream() { Reset(nullptr); }
    NetZStream(const NetZStream&) = delete;
    NetZStream& operator=(const NetZStream&) = delete;

    // Ends and frees the stream held, then holds z (initialised, or null).
    void Reset(z_stream_s* z);
    operator z_stream_s*() const { return stream; }
    z_stream_s* operator->() const { return stream; }

private:
    z_stream_s* stream = nullptr;
    bool deflater;
};

class NetBuffer : public NetTransport {
public:
    // Takes ownership of the transport.
    explicit NetBuffer(NetTransport* t);
    ~NetBuffer() override;

    NetBuffer(const NetBuffer&) = delete;
    NetBuffer& operator=(const NetBuffer&) = delete;

    void Send(const char* buf, int len, Error* re, Error* se);
    // len when all len bytes were delivered, else 0.
    int Receive(char* buf, int len, Error* re, Error* se);
    void Send(const char* buf, int len, Error* e) override { Send(buf, len, e, e); }
    int Receive(char* buf, int len, Error* e) override { return Receive(buf, len, e, e); }
    void Flush(Error* re, Error* se);
    bool Fill(Error* re, Error* se);
    void ResizeBuffer();
    void SetBufferSizes(int recvSize, int sendSize);
    void SendCompression(Error* e);
    void RecvCompression(Error* e);

    int IsAlive() override;
    int DuplexReady() override;
    void Shutdown(Error* re, Error* se) override { transport->Shutdown(re, se); }

    bool HasAddress() override { return transport->HasAddress(); }
    StrPtr* GetAddress(int flags) override { return transport->GetAddress(flags); }
    StrPtr* GetPeerAddress(int flags) override { return transport->GetPeerAddress(flags); }
    int GetPortNum() override { return transport->GetPortNum(); }
    bool IsSockIPv6() override { return transport->IsSockIPv6(); }
    void ClientMismatch(Error* e) override { transport->ClientMismatch(e); }
    void SetMaxWait(int ms) override { transport->SetMaxWait(ms); }
    void DoHandshake(Error* e) override { transport->DoHandshake(e); }
    bool IsAccepted() override { return transport->IsAccepted(); }
    void SetupSocket() override { transport->SetupSocket(); }
    void Close() override { transport->Close(); }
    void SetBreak(KeepAlive* b) override { transport->SetBreak(b); }
    int GetSendBuffering() override { return transport->GetSendBuffering(); }
    int GetRecvBuffering() override { return transport->GetRecvBuffering(); }
    void GetEncryptionType(StrBuf& v) override { transport->GetEncryptionType(v); }
    void GetPeerFingerprint(StrBuf& v) override { transport->GetPeerFingerprint(v); }
    NetSslCredentials* GetPeerCredentials() override { return transport->GetPeerCredentials(); }
    int GetFd() override { return transport->GetFd(); }
    int GetInfo(StrBuf* out) override { return transport->GetInfo(out); }

    NetTransport* GetTransport() const { return transport; }
    bool IsSendCompressing() const { return zout != nullptr; }
    bool IsRecvCompressing() const { return zin != nullptr; }
    // Received bytes not yet handed to the caller.
    int RecvBuffered() const { return static_cast<int>(ioPtrs.recvPtr - recvPtr); }
    // Output waiting to be sent.
    int SendPending() const { return static_cast<int>(ioPtrs.sendEnd - ioPtrs.sendPtr); }
    int RecvBufferSize() const { return static_cast<int>(recvBuf.Length()); }
    int SendBufferSize() const { return static_cast<int>(sendBuf.Length()); }

    // Reads of at least this many bytes with nothing buffered go straight
    // into the caller's memory.
    static constexpr int DirectReceive = 16384;
    static constexpr int ReadAhead = 65536;

protected:
    void CompactRecv();
    char* SendStart() const { return sendBuf.Text(); }
    char* SendLimit() const { return sendBuf.Text() + sendBuf.Length(); }
    char* RecvStart() const { return recvBuf.Text(); }
    char* RecvLimit() const { return recvBuf.Text() + recvBuf.Length(); }

    NetTransport* transport;
    char* recvPtr;
    NetIoPtrs ioPtrs;
    StrBuf sendBuf;
    StrBuf recvBuf;
    int compressing = 0;
    NetZStream zin { false };
    NetZStream zout { true };
    // The inflater filled the caller's room last time: it may hold
    // decoded output without any input left to feed it.
    bool inflatePending = false;
    // The last send was made with NetIoPtrs::more.
    bool sentMore = false;
};
