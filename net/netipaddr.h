// One IPv4 or IPv6 address text with an optional network prefix length.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "support/strbuf.h"

class NetIPAddr {
public:
    enum IPAddrType { IPADDR_V4 = 0, IPADDR_V6 = 1, IPADDR_INVALID = 2 };

    NetIPAddr();
    NetIPAddr(const StrPtr& text, int prefixlen);

    void Set(const StrPtr& text, int prefixlen);

    // Whether this address lies in the network `net`.
    bool Match(const NetIPAddr& net) const;
    bool Match(const StrPtr& text, int prefixlen) const;

    NetIPAddr MapV4toV6() const;

    bool operator==(const NetIPAddr& other) const;
    bool operator!=(const NetIPAddr& other) const { return !(*this == other); }

    const char* TypeName() const { return TypeName(m_type); }
    static const char* TypeName(IPAddrType t);
    void ToString(StrBuf& out) const;

    static bool IPAddrStorageEquals(const sockaddr_storage& a, const sockaddr_storage& b);

    IPAddrType GetType() const { return m_type; }
    bool IsValid() const { return m_type != IPADDR_INVALID; }
    const StrBuf& GetText() const { return m_text; }
    const StrBuf& GetZoneID() const { return m_zoneid; }
    int GetPrefixLen() const { return m_prefixlen; }
    const sockaddr_storage& GetAddr() const { return m_addr; }

private:
    void Parse();

    StrBuf m_text;
    StrBuf m_zoneid;
    int m_prefixlen = -1;
    IPAddrType m_type = IPADDR_INVALID;
    sockaddr_storage m_addr;
};

// The first prefixlen bits set (at most 128).
void Netmask6FromPrefixLen(in6_addr* mask, unsigned prefixlen);
// Equal under the mask of prefixlen bits; -1 means all 128.
bool NetEqualsV6(const in6_addr* a, const in6_addr* b, int prefixlen);
