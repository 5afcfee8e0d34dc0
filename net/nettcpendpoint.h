// The TCP endpoint: resolves the port string's host, picks the address
// family by its prefix, and connects, or binds and listens.
#pragma once

#include "net/netendpoint.h"
#include "support/strbuf.h"

class Error;
class KeepAlive;
class NetAddrInfo;
class NetTransport;
struct sockaddr_storage;

// What a socket is made for.
enum AddrType { AT_LISTEN = 0, AT_CHECK = 1, AT_CONNECT = 2 };

class NetTcpEndPoint : public NetEndPoint {
public:
    explicit NetTcpEndPoint(Error* e);
    ~NetTcpEndPoint() override;

    StrPtr* GetHost() override;
    StrBuf GetPrintableHost() override;
    StrPtr* GetListenAddress(int flags) override;
    void GetListenAddress(int flags, StrBuf& buf) override;
    bool IsAccepted() override { return isAccepted; }
    void Listen(Error* e) override;
    void ListenCheck(Error* e) override;
    void Unlisten() override;
    NetTransport* Connect(Error* e) override;
    NetTransport* Accept(KeepAlive* keep, Error* e) override;
    int IsSingle() override { return 0; }
    int GetFd() override { return s; }

    virtual void SetNagle(int fd, int mode);
    virtual void SetNagle(int fd);
    virtual void SetNagle() { SetNagle(s); }
    virtual void MoreSocketSetup(int fd, AddrType type, Error* e);

    // The address of any socket (getsockname), "unknown" when it cannot
    // be read.
    static void GetListenAddress(int fd, int flags, StrBuf& buf);
    static int OpenUnixSocket(const StrBuf& name, Error& e);
    static bool IsLocalHost(const char* port, AddrType type);

protected:
    bool GetAddrInfo(AddrType type, NetAddrInfo& ai, Error* e);
    int BindOrConnect(AddrType type, Error* e);
    int CreateSocket(AddrType type, const NetAddrInfo& ai, int target, bool useAlternate, Error* e);
    void SetupSocket(int fd, int family, AddrType type, Error* e);
    // The next connection on the listening socket, waiting under the break
    // callback when one is given; -1 when none came, with failed set (and
    // errno) when accept itself failed rather than the wait.
    int AcceptSocket(KeepAlive* keep, sockaddr_storage& peer, Error* e, bool& failed);
    // Waits for a non-blocking connect under the break callback and the
    // maximum wait; false with e set when it failed or was cut short.
    bool WaitConnect(int fd, const char* addr, bool ipv6, Error* e);
    const char* Prefix() const { return isAccepted ? "-> " : "<- "; }

    int s = -1;
    StrBuf listenAddress;
    StrBuf boundAddress;
    StrBuf ipAddr;
    // The last connect was broken off or timed out: no other family is
    // tried.
    bool cutShort = false;
};
