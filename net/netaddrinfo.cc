/*
 * Resolves a host and service into a list of socket addresses with getaddrinfo, and owns that
 * list. The hints start as stream sockets of any address family and can be changed until GetInfo
 * runs. Each GetInfo call frees the previous list, so a pointer from Begin lasts only until the
 * next call or the object's end.
 */
#include "net/netaddrinfo.h"

#include <sys/socket.h>

#include <cstring>

#include "msgs/msgrpc.h"
#include "support/error.h"

NetAddrInfo::NetAddrInfo(const StrPtr& host, const StrPtr& service)
    : m_hostname(host), m_portname(service)
{
    memset(&m_hints, 0, sizeof(m_hints));
    m_hints.ai_socktype = SOCK_STREAM;
    m_hints.ai_family = AF_UNSPEC;
}

NetAddrInfo::~NetAddrInfo()
{
    if (m_serverinfo)
        freeaddrinfo(m_serverinfo);
}

bool NetAddrInfo::GetInfo(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (m_serverinfo) {
        freeaddrinfo(m_serverinfo);
        m_serverinfo = nullptr;
    }
    // The views are of StrBufs, NUL-terminated at their length.
    const char* host = m_hostname.Length() ? m_hostname.Text() : nullptr;
    const char* service = m_portname.Length() ? m_portname.Text() : nullptr;
    m_status = getaddrinfo(host, service, &m_hints, &m_serverinfo);
    if (m_status != 0) {
        // Leaves nothing for the destructor or the next call to free.
        m_serverinfo = nullptr;
        e->Set(MsgRpc::NameResolve) << gai_strerror(m_status);
        return false;
    }
    return true;
}

NetAddrInfo::SockType NetAddrInfo::GetHintsSockType() const
{
    return m_hints.ai_socktype == SOCK_DGRAM ? SockTypeDatagram : SockTypeStream;
}

void NetAddrInfo::SetHintsSockType(SockType t)
{
    m_hints.ai_socktype = t == SockTypeDatagram ? SOCK_DGRAM : SOCK_STREAM;
}
