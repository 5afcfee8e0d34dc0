/*
 * Sets options and buffer sizes on sockets, turns socket addresses into text, classifies address
 * text and lists the addresses of this machine's interfaces. The state it keeps is a few constant
 * addresses built on first use; tunables and the DT_NET trace level steer the rest. Interface
 * queries share one pattern: getifaddrs gives a list, WalkInterfaces or FindIPByMAC filters it and
 * turns raw bytes into text, and the list is freed before returning. Text tests take two steps: a
 * shape check by IsIpV4Address or IsIpV6Address, then a NetIPAddr matched against a fixed block.
 */
#include "net/netutils.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <cstring>

#include "net/intarray.h"
#include "net/netipaddr.h"
#include "net/netportparser.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/z9debug.h"

namespace {

// Plain range tests, so the answer does not hang on the locale, and a negative char is simply
// false.
bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to ASCII case. Equal lengths are established first, so the loop can
// index both texts by the length of one. MAC texts need this: MacBytesToStr writes capitals, while
// a caller may pass "aa:bb:...".
bool SameNoCase(const StrPtr& a, const StrPtr& b)
{
    if (a.Length() != b.Length())
        return false;
    for (unsigned i = 0; i < a.Length(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The fixed addresses that the text tests compare against; function-local
// statics, so that two threads arriving at once build them only once.
const NetIPAddr& Unspecified4()
{
    // 0.0.0.0/8, the "this network" block: no peer is ever reached there.
    static const NetIPAddr a(StrRef("0.0.0.0"), 8);
    return a;
}
// The prefix covers all 128 bits, so "::" is the one address that matches.
const NetIPAddr& Unspecified6()
{
    static const NetIPAddr a(StrRef("::"), 128);
    return a;
}
const NetIPAddr& Loopback4()
{
    static const NetIPAddr a(StrRef("127.0.0.1"), 8);
    return a;
}
const NetIPAddr& Loopback6()
{
    static const NetIPAddr a(StrRef("::1"), 128);
    return a;
}
// The IPv4 loopback block as an IPv6 socket shows it. The prefix is 96 bits of ::ffff: lead plus
// the 8 bits of 127, which makes 104.
const NetIPAddr& Loopback4Mapped()
{
    static const NetIPAddr a(StrRef("::ffff:127.0.0.1"), 104);
    return a;
}

// The pointer returned points into the getifaddrs list, so it must be used before freeifaddrs.
// Null means that the entry has no address, is not a link-layer one, or has a hardware address of
// other than 6 bytes, which the MAC text form can't express.
const unsigned char* HwAddr(const ifaddrs* ifa)
{
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET)
        return nullptr;
    const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
    return ll->sll_halen == 6 ? ll->sll_addr : nullptr;
}

} // namespace

void NetUtils::InitNetwork(Error* e)
{
    // Takes the report when the caller passes null, so that the code below can write to e without
    // a test.
    Error local;
    if (!e)
        e = &local;
    int r = InitNetwork();
    if (r != 0) {
        StrNum n(r);
        e->Net("Network initialization failure", n.Text());
    }
}

// The leading :: reaches the system call, as the plain name would find this member. The result
// goes back unchanged, so the caller decides what a failure means; module and name serve the trace
// alone.
int NetUtils::setsockopt(const char* module, int fd, int level, int optname, const void* optval,
    socklen_t optlen, const char* name)
{
    int r = ::setsockopt(fd, level, optname, optval, optlen);
    if (r < 0 && z9debug.Level(DT_NET) >= 1) {
        // The value is traced as an int, which needs at least sizeof(int) bytes behind optval; a
        // shorter option is shown as 0.
        int v = optlen >= sizeof(int) ? *static_cast<const int*>(optval) : 0;
        z9debug.printf(
            "%s setsockopt(%s, %d) failed, error = %s\n", module, name, v, strerror(errno));
    }
    return r;
}

int NetUtils::getsockopt(const char* module, int fd, int level, int optname, void* optval,
    socklen_t* optlen, const char* name)
{
    int r = ::getsockopt(fd, level, optname, optval, optlen);
    if (r < 0 && z9debug.Level(DT_NET) >= 1) {
        // Read even though the call failed, so the caller's buffer should hold a defined value
        // beforehand, as size does in SetupSocketSizes.
        int v = *optlen >= sizeof(int) ? *static_cast<int*>(optval) : 0;
        z9debug.printf(
            "%s getsockopt(%s, %d) failed, error = %s\n", module, name, v, strerror(errno));
    }
    return r;
}

void NetUtils::SetNagle(int fd, int mode)
{
    int one = mode == 0 ? 1 : 0;
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("NetUtils::SetNagle(fd=%d, TCP_NODELAY, %d)\n", fd, one);
    setsockopt("NetTcpEndPoint", fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one), "TCP_NODELAY");
}

void NetUtils::SetNagle(int fd) { SetNagle(fd, Z9Tunable::Get(Z9TUNE_NET_NAGLE)); }

// With enable false no system call is made and the socket keeps the mode it has. Linux does not
// hold quick-ack mode for good once set, so a caller that depends on it has to ask again.
void NetUtils::SetQuickAck(int fd, bool enable)
{
    if (z9debug.Level(DT_NET) > 1)
        z9debug.printf("NetUtils::SetQuickAck(fd=%d, TCP_QUICKACK, %d)\n", fd, enable ? 1 : 0);
    if (enable) {
        int one = 1;
        setsockopt(
            "NetTcpTransport", fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one), "TCP_QUICKACK");
    }
}

void NetUtils::SetQuickAck(int fd) { SetQuickAck(fd, Z9Tunable::Get(Z9TUNE_NET_QUICKACK) != 0); }

// Raises the send and receive buffers to the Z9TUNE_NET_TCPSIZE value and leaves larger ones
// alone: with req at 65536, a buffer of 16384 is raised and one of 212992 is kept. afterReload
// shows up in the trace and changes nothing else.
void NetUtils::SetupSocketSizes(int fd, bool afterReload)
{
    int autotune = Z9Tunable::Get(Z9TUNE_NET_AUTOTUNE);
    int req = Z9Tunable::Get(Z9TUNE_NET_TCPSIZE);
    int after = afterReload ? 1 : 0;
    bool trace = z9debug.Level(DT_NET) >= 1;
    if (trace)
        z9debug.printf("NetUtils::SetupSocketSizes(fd=%d, auto=%d, after=%d, req=%d)\n", fd,
            autotune, after, req);
    // Setting a buffer size by hand switches off the Linux kernel's own tuning of that buffer, so
    // under autotune the sizes must not be touched.
    if (autotune != 0)
        return;

    // One row per direction, so that both go through the same steps. The two formats take the same
    // five ints in the same order, and must go on doing so when edited.
    struct Side {
        int opt;
        const char* name;
        const char* got;
        const char* set;
    };
    static const Side sides[] = {
        { SO_SNDBUF, "SO_SNDBUF",
            "NetUtils::SetupSocketSizes(fd=%d, auto=%d, after=%d, req=%d): snd buf=%d\n",
            "NetUtils::SetupSocketSizes(fd=%d, auto=%d, after=%d, req=%d): sndbuf=%d\n" },
        { SO_RCVBUF, "SO_RCVBUF",
            "NetUtils::SetupSocketSizes(fd=%d, auto=%d, after=%d, req=%d): rcv buf=%d\n",
            "NetUtils::SetupSocketSizes(fd=%d, auto=%d, after=%d, req=%d): rcvbuf=%d\n" },
    };
    for (const Side& s : sides) {
        int size = 0;
        socklen_t len = sizeof(size);
        // A side whose size can't be read is skipped; the other one is still handled.
        if (getsockopt("NetUtils", fd, SOL_SOCKET, s.opt, &size, &len, s.name) < 0)
            continue;
        if (trace)
            z9debug.printf(s.got, fd, autotune, after, req, size);
        if (size < req) {
            setsockopt("NetUtils", fd, SOL_SOCKET, s.opt, &req, sizeof(req), s.name);
            if (z9debug.Level(DT_NET) >= 2)
                z9debug.printf(s.set, fd, autotune, after, req, req);
        }
    }
}

// Points into sa, with no copy, at the bytes in network order that inet_ntop expects. Null for a
// null sa or a family other than IPv4 and IPv6, as the two family tests refuse both.
const void* NetUtils::GetInAddr(const sockaddr* sa)
{
    if (IsAddrIPv4(sa))
        return &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    if (IsAddrIPv6(sa))
        return &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    return nullptr;
}

socklen_t NetUtils::GetAddrSize(const sockaddr* sa)
{
    if (IsAddrIPv4(sa))
        return sizeof(sockaddr_in);
    if (IsAddrIPv6(sa))
        return sizeof(sockaddr_in6);
    return 0;
}

// The port in host byte order. The -1 for a null or non-IP address can't be mistaken for a port,
// which lies in 0 to 65535.
int NetUtils::GetInPort(const sockaddr* sa)
{
    if (IsAddrIPv4(sa))
        return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    if (IsAddrIPv6(sa))
        return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    return -1;
}

// A null address or one of another family counts as unspecified too.
bool NetUtils::IsAddrUnspecified(const sockaddr* sa)
{
    if (IsAddrIPv4(sa))
        return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (IsAddrIPv6(sa))
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return true;
}

// Overwrites the address in place and leaves the port as it is. False means that sa was null or
// not an IP address, and nothing was changed.
bool NetUtils::SetAddrUnspecified(sockaddr* sa)
{
    if (IsAddrIPv4(sa)) {
        reinterpret_cast<sockaddr_in*>(sa)->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (IsAddrIPv6(sa)) {
        reinterpret_cast<sockaddr_in6*>(sa)->sin6_addr = in6addr_any;
        return true;
    }
    return false;
}

bool NetUtils::IsIpV4Address(const char* text, bool allowPrefix)
{
    if (!text || !*text)
        return false;
    int dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (*p < '0' || *p > '9')
            return false;
    }
    if (dots > 3)
        return false;
    return allowPrefix || dots == 3;
}

// Decides by counting separators. "::1" has 2 colons and one double colon and passes;
// "1:2:3:4:5:6:7:8" passes on its 7 colons; "fe80:1" has a single colon and fails.
bool NetUtils::IsIpV6Address(const char* text, bool)
{
    if (!text || !*text)
        return false;
    bool bracket = text[0] == '[';
    const char* p = bracket ? text + 1 : text;
    if (bracket && !*p)
        return false;
    int dots = 0, colons = 0, doubles = 0;
    for (; *p; ++p) {
        char c = *p;
        if (c == '.') {
            ++dots;
        } else if (c == ':') {
            if (dots)
                return false;
            ++colons;
            // With a second colon seen there is at least one character before p, so p[-1] stays
            // inside the text.
            if (colons > 1 && p[-1] == ':')
                ++doubles;
        } else if (c == '%') {
            // The zone name after '%' may hold letters and digits, up to the end or to the closing
            // bracket. This loop reads the rest of the text, so the outer one is left afterwards:
            // "fe80::1%eth0" passes.
            for (const char* z = p + 1; *z; ++z) {
                if (bracket && z[0] == ']' && !z[1])
                    break;
                if (!IsAlnum(*z))
                    return false;
            }
            break;
        } else if (c == ']') {
            if (!bracket || p[1])
                return false;
        } else if (!IsHex(c)) {
            return false;
        }
    }
    return colons >= 2 && (dots == 0 || dots == 3) && (colons == 7 || doubles >= 1);
}

// brackets tells the caller whether to skip the first character. A short text is no danger to the
// reads, since p[1] is looked at after p[0] has proved to be a hex digit and so not the
// terminator.
bool NetUtils::IsMACAddress(const char* text, bool& brackets)
{
    brackets = false;
    if (!text)
        return false;
    const char* p = text;
    if (*p == '[') {
        brackets = true;
        ++p;
    }
    for (int group = 0; group < 6; ++group) {
        if (!IsHex(p[0]) || !IsHex(p[1]))
            return false;
        p += 2;
        if (group < 5) {
            if (*p != ':')
                return false;
            ++p;
        }
    }
    if (*p == ']' && brackets)
        ++p;
    return *p == 0;
}

bool NetUtils::IsAddrUnspecified(const char* text)
{
    if (!text || !*text)
        return true;
    if (IsIpV4Address(text, true))
        return NetIPAddr(StrRef(text), -1).Match(Unspecified4());
    if (IsIpV6Address(text, true))
        return NetIPAddr(StrRef(text), -1).Match(Unspecified6());
    return false;
}

// No address at all counts as local. The all-zero hardware address, which Linux reports for its
// loopback interface, gets whatever answer the caller chose in localMac.
bool NetUtils::IsLocalAddress(const char* addr, bool localMac)
{
    if (!addr || !*addr)
        return true;
    if (strcmp(addr, "00:00:00:00:00:00") == 0)
        return localMac;
    if (IsIpV4Address(addr, true))
        return NetIPAddr(StrRef(addr), -1).Match(Loopback4());
    if (IsIpV6Address(addr, true)) {
        NetIPAddr a(StrRef(addr), -1);
        return a.Match(Loopback6()) || a.Match(Loopback4Mapped());
    }
    return false;
}

void NetUtils::IpBytesToStr(const unsigned char* bytes, bool ipv6, StrBuf& out)
{
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, text, sizeof(text))) {
        out.Set("unknown");
        return;
    }
    out.Set(text);
}

// Six pairs and five colons make 17 characters, 18 with the terminator, which fits the buffer.
void NetUtils::MacBytesToStr(const unsigned char* b, StrBuf& out)
{
    char text[32];
    snprintf(
        text, sizeof(text), "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", b[0], b[1], b[2], b[3], b[4], b[5]);
    out.Set(text);
}

void NetUtils::GetAddress(int family, const sockaddr* sa, int flags, StrBuf& out)
{
    out.Clear();
    // The address is read as the family says only when it is of that family.
    if (!sa || (family != AF_INET && family != AF_INET6) || sa->sa_family != family) {
        out.Set("unknown");
        return;
    }
    bool named = false;
    if ((flags & 1) && !IsAddrUnspecified(sa)) {
        char host[NI_MAXHOST];
        // For IPv6, a host without a name must make the lookup fail so that the bracketed form
        // below is used; getnameinfo would otherwise answer with a bare numeric text that runs
        // into ":port". For IPv4 that numeric text is fine as it is.
        int nflags = family == AF_INET6 ? NI_NAMEREQD : 0;
        if (getnameinfo(sa, GetAddrSize(sa), host, sizeof(host), nullptr, 0, nflags) == 0) {
            out.Set(host);
            named = true;
        }
    }
    if (!named) {
        char text[INET6_ADDRSTRLEN];
        if (family == AF_INET) {
            if (!inet_ntop(AF_INET, GetInAddr(sa), text, sizeof(text))) {
                out.Set("unknown");
                return;
            }
            out.Set(text);
        } else {
            const in6_addr* a6 = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
            if (IN6_IS_ADDR_V4MAPPED(a6)) {
                if (!inet_ntop(AF_INET, &a6->s6_addr[12], text, sizeof(text))) {
                    out.Set("unknown");
                    return;
                }
                out.Set(text);
            } else {
                if (!inet_ntop(AF_INET6, a6, text, sizeof(text))) {
                    out.Set("unknown");
                    return;
                }
                // The brackets keep the address apart from a port added below, as in [::1]:80.
                out << "[" << text << "]";
            }
        }
    }
    if (flags & 2)
        out << ":" << GetInPort(sa);
}

// getifaddrs gives one entry per address, so this takes two passes: the first finds the interface
// name through its hardware address, the second collects the IP entries under that name. Both
// outputs are cleared first and stay empty for a malformed MAC.
bool NetUtils::FindIPByMAC(const char* mac, StrBuf& ipv4, StrBuf& ipv6)
{
    ipv4.Clear();
    ipv6.Clear();
    bool brackets;
    if (!IsMACAddress(mac, brackets))
        return false;
    // 17 is the length of a MAC text, so this view leaves out the brackets.
    StrRef want(brackets ? mac + 1 : mac, 17);

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) < 0)
        return false;
    const char* name = nullptr;
    for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK))
            continue;
        const unsigned char* hw = HwAddr(ifa);
        if (!hw)
            continue;
        StrBuf text;
        MacBytesToStr(hw, text);
        if (SameNoCase(text, want)) {
            name = ifa->ifa_name;
            break;
        }
    }
    if (name) {
        unsigned index = if_nametoindex(name);
        for (ifaddrs* ifa = list; ifa && !(ipv4.Length() && ipv6.Length()); ifa = ifa->ifa_next) {
            if (!ifa->ifa_addr || strcmp(ifa->ifa_name, name) != 0)
                continue;
            if (ifa->ifa_addr->sa_family == AF_INET) {
                IpBytesToStr(
                    static_cast<const unsigned char*>(GetInAddr(ifa->ifa_addr)), false, ipv4);
            } else if (ifa->ifa_addr->sa_family == AF_INET6) {
                IpBytesToStr(
                    static_cast<const unsigned char*>(GetInAddr(ifa->ifa_addr)), true, ipv6);
                // The interface index goes on as the zone, as in fe80::1%2, since a link-local
                // address alone does not say which link it belongs to.
                ipv6 << "%" << index;
            }
        }
    }
    // name points into the list, so the list is freed after its last use.
    freeifaddrs(list);
    return ipv4.Length() || ipv6.Length();
}

namespace {

enum AddrKind { KIND_V4, KIND_V6, KIND_MAC };

// Walks the interfaces that are up and have an address, handing each
// address of a wanted kind to `take` with its interface index.
template <class Take> bool WalkInterfaces(bool v4, bool v6, bool mac, bool loopback, Take take)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) < 0)
        return false;
    for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || !(ifa->ifa_flags & IFF_UP))
            continue;
        bool isLoop = ifa->ifa_flags & IFF_LOOPBACK;
        if (isLoop && !loopback)
            continue;
        int family = ifa->ifa_addr->sa_family;
        StrBuf text;
        AddrKind kind;
        if (family == AF_PACKET) {
            const unsigned char* hw = HwAddr(ifa);
            // A loopback entry gets this far when loopback was asked for, and its hardware address
            // is then handed over even if mac is false.
            if (!hw || !(mac || isLoop))
                continue;
            NetUtils::MacBytesToStr(hw, text);
            kind = KIND_MAC;
        } else if (family == AF_INET && v4) {
            NetUtils::IpBytesToStr(
                static_cast<const unsigned char*>(NetUtils::GetInAddr(ifa->ifa_addr)), false, text);
            kind = KIND_V4;
        } else if (family == AF_INET6 && v6) {
            NetUtils::IpBytesToStr(
                static_cast<const unsigned char*>(NetUtils::GetInAddr(ifa->ifa_addr)), true, text);
            kind = KIND_V6;
        } else {
            continue;
        }
        take(kind, text, static_cast<int>(if_nametoindex(ifa->ifa_name)));
    }
    freeifaddrs(list);
    return true;
}

} // namespace

bool NetUtils::FindAllIPsFromAllNICs(StrArray* list, IntArray* indexes, bool recordIPv4,
    bool recordIPv6, bool recordMAC, bool loopback)
{
    return WalkInterfaces(
        recordIPv4, recordIPv6, recordMAC, loopback, [&](AddrKind, const StrBuf& text, int index) {
            // Count is read before Put, so it is the position of the new entry and indexes stays
            // in step with list, even when list already held entries.
            int at = list->Count();
            list->Put()->Set(text);
            if (indexes)
                (*indexes)[at] = index;
        });
}

bool NetUtils::GetAllIPAndMACAddresses(StrArray* list, bool loopback)
{
    if (!FindAllIPsFromAllNICs(list, nullptr, true, true, true, loopback))
        return false;
    return list->Count() > 0;
}

// A null list drops the addresses of its kind, and with them the matching index array. The answer
// is true when one of the given lists has entries at the end, including those from before the
// call.
bool NetUtils::GetAllIPAndMACAddresses(StrArray* v4, StrArray* v6, StrArray* mac,
    IntArray* v4Indexes, IntArray* v6Indexes, IntArray* macIndexes, bool loopback)
{
    // One walk, each address sorted into the list of its kind.
    bool ok = WalkInterfaces(
        true, true, true, loopback, [&](AddrKind kind, const StrBuf& text, int index) {
            StrArray* l = kind == KIND_V4 ? v4 : kind == KIND_V6 ? v6 : mac;
            IntArray* x = kind == KIND_V4 ? v4Indexes : kind == KIND_V6 ? v6Indexes : macIndexes;
            if (!l)
                return;
            int at = l->Count();
            l->Put()->Set(text);
            if (x)
                (*x)[at] = index;
        });
    if (!ok)
        return false;
    return (v4 && v4->Count()) || (v6 && v6->Count()) || (mac && mac->Count());
}

// On a miss, first holds the first address that is not local, for a caller that needs some usable
// one. A match returns at once, so first may then still be empty.
bool NetUtils::IsAddressOnNIC(const StrPtr& address, StrBuf* first, bool loopback)
{
    StrArray all;
    if (first)
        first->Clear();
    if (!GetAllIPAndMACAddresses(&all, loopback))
        return false;
    bool haveFirst = false;
    for (int i = 0; i < all.Count(); ++i) {
        const StrBuf* a = all.Get(i);
        if (SameNoCase(*a, address))
            return true;
        if (!haveFirst && !IsLocalAddress(a->Text(), true)) {
            if (first)
                first->Set(a);
            haveFirst = true;
        }
    }
    return false;
}

// Address literals are answered without asking the resolver: IPv4, then IPv6, then MAC. Anything
// else goes to getaddrinfo. Results are appended to out.
bool NetUtils::GetAddressesFromFQDN(const StrPtr& name, StrArray& out)
{
    NetPortParser pp { StrRef(name) };
    // When the parser finds no host part, its port part is taken as the name.
    const StrBuf& text = pp.Host().Length() ? pp.Host() : pp.Port();
    bool brackets;
    if (IsIpV4Address(text.Text(), false)) {
        out.Put()->Set(text);
        return true;
    }
    if (IsIpV6Address(text.Text(), true)) {
        StrBuf bare(text);
        const char* b = bare.Text();
        // Looks backwards for the last '%' and cuts the zone off: in "fe80::1%eth0" the '%' is at
        // offset 7, so 7 characters stay.
        for (const char* p = bare.End(); p > b + 1; --p) {
            if (p[-1] == '%') {
                bare.SetLength(static_cast<unsigned>(p - 1 - b));
                bare.Terminate();
                break;
            }
        }
        out.Put()->Set(bare);
        return true;
    }
    // The parser's copy of the name ends where the view does.
    if (IsMACAddress(pp.GetPortString().Text(), brackets)) {
        out.Put()->Set(name);
        return true;
    }

    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    // Fixing the socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(text.Text(), nullptr, &hints, &res) != 0)
        return false;
    // out may hold earlier entries, so success is measured by what this call adds.
    int before = out.Count();
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        StrBuf t;
        IpBytesToStr(static_cast<const unsigned char*>(GetInAddr(ai->ai_addr)),
            ai->ai_family == AF_INET6, t);
        out.Put()->Set(t);
    }
    freeaddrinfo(res);
    return out.Count() > before;
}
