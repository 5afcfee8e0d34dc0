/*
 * Turns address text into a binary socket address and tells whether one address lies in another's
 * network. Set stores the text and runs Parse, which alone decides the type, and Match and the
 * comparisons rely on that type. When the two sides of a match differ in family, the IPv4 one is
 * rewritten as an IPv4-mapped IPv6 address, so a single IPv6 comparison settles the mixed cases.
 */
#include "net/netipaddr.h"

#include <arpa/inet.h>

#include <cstring>

#include "net/netutils.h"

namespace {

const sockaddr_in* V4(const sockaddr_storage& s)
{
    return reinterpret_cast<const sockaddr_in*>(&s);
}
const sockaddr_in6* V6(const sockaddr_storage& s)
{
    return reinterpret_cast<const sockaddr_in6*>(&s);
}

} // namespace

// Whole bytes are filled first, then one partial byte ends the loop. A length of 20 gives ff, ff,
// then 0xff << 4 cut to a byte, f0; the rest stay zero from the memset.
void Netmask6FromPrefixLen(in6_addr* mask, unsigned prefixlen)
{
    if (prefixlen > 128)
        prefixlen = 128;
    memset(mask, 0, sizeof(*mask));
    for (unsigned i = 0; i < 16; ++i) {
        if (prefixlen >= 8) {
            mask->s6_addr[i] = 0xff;
            prefixlen -= 8;
        } else {
            mask->s6_addr[i] = static_cast<unsigned char>(0xff << (8 - prefixlen));
            break;
        }
    }
}

bool NetEqualsV6(const in6_addr* a, const in6_addr* b, int prefixlen)
{
    if (!a || !b)
        return false;
    in6_addr mask;
    Netmask6FromPrefixLen(&mask, prefixlen < 0 ? 128u : static_cast<unsigned>(prefixlen));
    for (int i = 0; i < 16; ++i)
        if ((a->s6_addr[i] & mask.s6_addr[i]) != (b->s6_addr[i] & mask.s6_addr[i]))
            return false;
    return true;
}

NetIPAddr::NetIPAddr() { memset(&m_addr, 0, sizeof(m_addr)); }

NetIPAddr::NetIPAddr(const StrPtr& text, int prefixlen) { Set(text, prefixlen); }

void NetIPAddr::Set(const StrPtr& text, int prefixlen)
{
    m_text.Set(text);
    m_prefixlen = prefixlen;
    Parse();
}

void NetIPAddr::Parse()
{
    m_type = IPADDR_INVALID;
    m_zoneid.Clear();
    memset(&m_addr, 0, sizeof(m_addr));

    const char* t = m_text.Text();
    // Text that passes the IPv4 test is not tried as IPv6: if inet_pton refuses it, the address
    // stays invalid.
    if (NetUtils::IsIpV4Address(t, true)) {
        sockaddr_in* sin = reinterpret_cast<sockaddr_in*>(&m_addr);
        if (inet_pton(AF_INET, t, &sin->sin_addr) == 1) {
            sin->sin_family = AF_INET;
            m_type = IPADDR_V4;
        }
        return;
    }
    if (!NetUtils::IsIpV6Address(t, true))
        return;

    // inet_pton takes neither brackets nor a zone, so both are stripped from a copy and m_text
    // keeps the text as given.
    StrBuf bare;
    unsigned len = m_text.Length();
    if (len >= 2 && t[0] == '[' && t[len - 1] == ']')
        bare.Set(t + 1, len - 2);
    else
        bare.Set(t, len);
    const char* b = bare.Text();
    for (const char* p = bare.End(); p > b + 1; --p) {
        if (p[-1] == '%') {
            // The zone keeps its percent sign: "fe80::1%eth0" splits into "fe80::1" and "%eth0".
            // It must be copied before SetLength cuts it off.
            m_zoneid.Set(p - 1, static_cast<unsigned>(bare.End() - p + 1));
            bare.SetLength(static_cast<unsigned>(p - 1 - b));
            bare.Terminate();
            break;
        }
    }
    sockaddr_in6* sin6 = reinterpret_cast<sockaddr_in6*>(&m_addr);
    if (inet_pton(AF_INET6, bare.Text(), &sin6->sin6_addr) == 1) {
        sin6->sin6_family = AF_INET6;
        m_type = IPADDR_V6;
    }
}

bool NetIPAddr::Match(const StrPtr& text, int prefixlen) const
{
    return Match(NetIPAddr(text, prefixlen));
}

bool NetIPAddr::Match(const NetIPAddr& net) const
{
    if (m_type == IPADDR_INVALID || net.m_type == IPADDR_INVALID)
        return false;
    // Only the network's prefix length counts; this address's own is ignored.
    int n = net.m_prefixlen;
    if (m_type == IPADDR_V6 && net.m_type == IPADDR_V6) {
        if (n == 0)
            return true;
        return NetEqualsV6(&V6(m_addr)->sin6_addr, &V6(net.m_addr)->sin6_addr, n);
    }
    if (m_type == IPADDR_V4 && net.m_type == IPADDR_V4) {
        if (n == 0)
            return true;
        // Host byte order puts the leading address bits at the top, where the mask is built. For a
        // length of 8 it is ~0u << 24, or ff000000.
        uint32_t a = ntohl(V4(m_addr)->sin_addr.s_addr);
        uint32_t b = ntohl(V4(net.m_addr)->sin_addr.s_addr);
        // Lengths of 0 and of 32 or more never reach the shift below; 0 has already matched,
        // because shifting a 32-bit value by 32 is undefined.
        if (n < 0 || n >= 32)
            return a == b;
        uint32_t mask = ~0u << (32 - n);
        return (a & mask) == (b & mask);
    }
    // After mapping, both sides are IPv6, so this recursion goes one level deep. A mapped network
    // of length 0 becomes 96 and so takes in just the IPv4-mapped addresses, not the whole of
    // IPv6.
    if (m_type == IPADDR_V4)
        return MapV4toV6().Match(net);
    return Match(net.MapV4toV6());
}

NetIPAddr NetIPAddr::MapV4toV6() const
{
    if (m_type != IPADDR_V4)
        return *this;
    NetIPAddr m;
    m.m_text.Set("::FFFF:");
    m.m_text.Append(&m_text);
    // The 96 bits ahead of the IPv4 part count as network bits, so /24 becomes /120; a negative
    // length still means an exact match.
    m.m_prefixlen = m_prefixlen < 0 ? -1 : m_prefixlen + 96;
    m.m_type = IPADDR_V6;
    sockaddr_in6* sin6 = reinterpret_cast<sockaddr_in6*>(&m.m_addr);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_addr.s6_addr[10] = 0xff;
    sin6->sin6_addr.s6_addr[11] = 0xff;
    memcpy(&sin6->sin6_addr.s6_addr[12], &V4(m_addr)->sin_addr, 4);
    return m;
}

// Equality is of the text as well as the address: "::1" and "0:0:0:0:0:0:0:1" differ here, though
// Match accepts them.
bool NetIPAddr::operator==(const NetIPAddr& other) const
{
    if (this == &other)
        return true;
    if (m_text.Length() != other.m_text.Length() ||
        memcmp(m_text.Text(), other.m_text.Text(), m_text.Length()) != 0)
        return false;
    if (m_prefixlen != other.m_prefixlen || m_type != other.m_type)
        return false;
    // Invalid addresses have no family set, and the storage comparison is false for those, so they
    // are equal on text and prefix length alone.
    return m_type == IPADDR_INVALID || IPAddrStorageEquals(m_addr, other.m_addr);
}

const char* NetIPAddr::TypeName(IPAddrType t)
{
    switch (t) {
    case IPADDR_V4:
        return "IPv4";
    case IPADDR_V6:
        return "IPv6";
    case IPADDR_INVALID:
        return "<invalid>";
    }
    return "<unknown>";
}

void NetIPAddr::ToString(StrBuf& out) const
{
    out.Clear();
    out << "<" << m_text << "/" << m_prefixlen;
    out << (m_type == IPADDR_V4 ? "%v4" : m_type == IPADDR_V6 ? "%v6" : "%!!") << ">";
}

// Compares family and address bytes; port and IPv6 scope are ignored.
bool NetIPAddr::IPAddrStorageEquals(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return V4(a)->sin_addr.s_addr == V4(b)->sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return memcmp(&V6(a)->sin6_addr, &V6(b)->sin6_addr, 16) == 0;
    return false;
}
