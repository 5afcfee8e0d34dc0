// One resolver query through getaddrinfo.
#pragma once

#include <netdb.h>

#include "support/strbuf.h"

class Error;

class NetAddrInfo {
public:
    enum SockType { SockTypeStream = 0, SockTypeDatagram = 1 };

    // Views of the host and service text; an empty one is passed to the
    // resolver as a null pointer.
    NetAddrInfo(const StrPtr& host, const StrPtr& service);
    ~NetAddrInfo();

    NetAddrInfo(const NetAddrInfo&) = delete;
    NetAddrInfo& operator=(const NetAddrInfo&) = delete;

    // False with MsgRpc::NameResolve (the resolver's text) on failure.
    bool GetInfo(Error* e);

    int GetHintsFamily() const { return m_hints.ai_family; }
    void SetHintsFamily(int f) { m_hints.ai_family = f; }
    int GetHintsFlags() const { return m_hints.ai_flags; }
    void SetHintsFlags(int f) { m_hints.ai_flags = f; }
    SockType GetHintsSockType() const;
    void SetHintsSockType(SockType t);

    int Status() const { return m_status; }
    const addrinfo* Begin() const { return m_serverinfo; }
    const StrRef& Host() const { return m_hostname; }
    const StrRef& Service() const { return m_portname; }

private:
    addrinfo* m_serverinfo = nullptr;
    addrinfo m_hints;
    StrRef m_hostname;
    StrRef m_portname;
    int m_status = 0;
};
