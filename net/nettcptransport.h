// One TCP connection: a non-blocking socket moved with select() in bounded
// waits, asking the break callback between waits.
#pragma once

#include "net/netportparser.h"
#include "net/nettransport.h"
#include "support/strbuf.h"

class Error;
class KeepAlive;
class NetTcpSelector;

class NetTcpTransport : public NetTransport {
public:
    // fromClient: accepted by a listening endpoint (the serving side).
    NetTcpTransport(int fd, bool fromClient);
    ~NetTcpTransport() override;

    NetTcpTransport(const NetTcpTransport&) = delete;
    NetTcpTransport& operator=(const NetTcpTransport&) = delete;

    int IsAlive() override;

    void SetupSocket() override;
    void MoreSetupSocket() override { }
    void ClientMismatch(Error* e) override;
    void SetMaxWait(int ms) override { maxWait = ms; }
    bool HasAddress() override { return true; }
    StrPtr* GetAddress(int flags) override;
    StrPtr* GetPeerAddress(int flags) override;
    int GetPortNum() override { return GetPortNum(t); }
    bool IsSockIPv6() override { return IsSockIPv6(t); }
    bool IsAccepted() override { return isAccepted; }
    void Send(const char* buf, int len, Error* e) override;
    int Receive(char* buf, int len, Error* e) override;
    void Close() override;
    void SetBreak(KeepAlive* b) override { breakCallback = b; }
    int GetSendBuffering() override;
    int GetRecvBuffering() override;
    void Shutdown(Error*, Error*) override { Shutdown(); }
    int SendOrReceive(NetIoPtrs& io, Error* se, Error* re) override;
    int DuplexReady() override;
    int GetInfo(StrBuf* out) override;
    int GetFd() override { return t; }
    int Peek(int fd, char* buf, int len) override;

    virtual void SetSockBlocking(int fd, bool blocking);
    virtual void SetupKeepAlives(int fd);
    virtual void SetNagle(int nagle);
    virtual void SetQuickAck(int fd, bool enable);
    virtual void SetQuickAck(int fd) { SetQuickAck(fd, quickAck); }
    virtual void SetQuickAck() { SetQuickAck(t); }

    // Milliseconds; a negative setting becomes net.maxwait seconds.
    int GetMaxWait();
    KeepAlive* GetBreak() const { return breakCallback; }
    void Shutdown();
    void CloseSocket();

    void SetPortParser(const NetPortParser& pp) { portParser = pp; }
    const NetPortParser& GetPortParser() const { return portParser; }

    // The same texts for any socket; "unknown" on failure.
    static void GetAddress(int fd, int flags, StrBuf& out);
    static void GetPeerAddress(int fd, int flags, StrBuf& out);
    static int GetPortNum(int fd);
    static bool IsSockIPv6(int fd);

protected:
    const char* Prefix() const { return isAccepted ? "-> " : "<- "; }
    // Sends at once what earlier writes left queued in the kernel: a
    // segment kept back for MSG_MORE or for Nagle's algorithm.
    void PushHeld();
    // Sends what MSG_MORE kept back, Nagle's algorithm permitting.
    void Uncork();
    // Sends the acknowledgement of what was read, if one is still due.
    void AckNow();

    int t;
    KeepAlive* breakCallback = nullptr;
    int lastRead = 0;
    NetTcpSelector* selector;
    bool isAccepted;
    bool shutdownCalled = false;
    StrBuf myAddr;
    StrBuf peerAddr;
    NetPortParser portParser;
    int maxWait = -1;
    bool quickAck = false;
    bool afterReload = false;
    // Written since the last push; read since the last acknowledgement.
    bool held = false;
    bool ackDue = false;
    // The last write asked the kernel to wait for more (MSG_MORE).
    bool corked = false;
    // Nagle's algorithm is on (1), off (0), not known yet (-1).
    int nagle = -1;
};
