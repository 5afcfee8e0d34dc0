// A place that a port string names, to connect to or to listen on.
#pragma once

#include "net/netportparser.h"
#include "support/strbuf.h"

class Error;
class KeepAlive;
class NetTransport;

class NetEndPoint {
public:
    // Picks the stdio, TCP or TLS kind by the port string's prefix; the
    // caller owns the result. Problems of the port string itself show when
    // the endpoint connects or listens.
    static NetEndPoint* Create(const char* port, Error* e);

    virtual void GetExpiration(StrBuf& buf) { buf.Clear(); }
    virtual ~NetEndPoint();
    virtual StrPtr* GetListenAddress(int flags) = 0;
    virtual void GetListenAddress(int flags, StrBuf& buf);
    virtual StrPtr* GetHost() = 0;
    virtual StrBuf GetPrintableHost();
    virtual void GetMyFingerprint(StrBuf& value) { value.Clear(); }
    virtual bool IsAccepted() { return isAccepted; }
    virtual void NotifyRestarting() { }
    virtual void Listen(Error* e) = 0;
    virtual void ListenCheck(Error* e) = 0;
    virtual void Unlisten() = 0;
    virtual NetTransport* Connect(Error* e) = 0;
    virtual NetTransport* Accept(KeepAlive* keep, Error* e) = 0;
    virtual int IsSingle() = 0;
    virtual int IsSSL() { return 0; }
    virtual int GetFd() { return -1; }

    // Bounds on Connect's own wait, and what the new transport starts
    // with: the break callback (not owned) and the maximum wait in
    // milliseconds (0 no limit, -1 the tunable net.maxwait).
    void SetBreak(KeepAlive* k) { breakCallback = k; }
    KeepAlive* GetBreak() const { return breakCallback; }
    void SetMaxWait(int ms) { maxWait = ms; }
    int GetMaxWait() const { return maxWait; }

    const NetPortParser& GetPortParser() const { return ppaddr; }
    void SetPortParser(const NetPortParser& pp) { ppaddr = pp; }

protected:
    // Hands the connect-time bounds on to a transport just made.
    void PassBounds(NetTransport* t) const;

    NetPortParser ppaddr;
    bool isAccepted = false;
    KeepAlive* breakCallback = nullptr;
    int maxWait = -1;
};
