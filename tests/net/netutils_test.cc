#include "net/netutils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "net/intarray.h"
#include "net/netipaddr.h"
#include "net/netportparser.h"
#include "support/strarray.h"
#include "support/z9tunable.h"

namespace {

TEST(NetUtilsText, IpV4Address)
{
    // The two flags are the results expected with the second argument false and true. "10.1" has
    // two of the four parts, so it passes as a prefix but not as a full address, while empty text
    // fails both ways.
    struct Case {
        const char* text;
        bool exact;
        bool withPrefix;
    } cases[] = {
        { "10.1.2.3", true, true },
        { "10.1", false, true },
        { "10", false, true },
        { "", false, false },
        { "1.2.3.4.5", false, false },
        { "1.2.3.x", false, false },
        { "1:2", false, false },
        { "::1", false, false },
        { "1.2.3.", true, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetUtils::IsIpV4Address(c.text, false), c.exact) << c.text;
        EXPECT_EQ(NetUtils::IsIpV4Address(c.text, true), c.withPrefix) << c.text;
    }
}

TEST(NetUtilsText, IpV6Address)
{
    struct Case {
        const char* text;
        bool want;
    } cases[] = {
        { "::1", true },
        { "fe80::1%eth0", true },
        { "[::1]", true },
        { "[fe80::1%eth0]", true },
        { "1:2:3:4:5:6:7:8", true },
        { "::ffff:10.1.2.3", true },
        { "2001:db8::", true },
        { "1:2", false },
        { "::1]", false },
        { "", false },
        { "[", false },
        { "1:2:3:4:5:6:7", false },
        { "::ffff:10.1.2", false },
        { "10.1.2.3::1", false },
        { "fe80::1%et-h0", false },
        { "g::1", false },
        { "1.2.3.4", false },
        { "[::1]x", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetUtils::IsIpV6Address(c.text, false), c.want) << c.text;
}

TEST(NetUtilsText, MacAddress)
{
    struct Case {
        const char* text;
        bool want;
        // The value expected back through the second argument, which reports whether the address
        // was written in brackets.
        bool brackets;
    } cases[] = {
        { "00:11:22:aa:BB:cc", true, false },
        { "[00:11:22:33:44:55]", true, true },
        { "00:11:22:33:44", false, false },
        { "00:11:22:33:44:5", false, false },
        { "00:11:22:33:44:55]", false, false },
        { "00-11-22-33-44-55", false, false },
        { "00:11:22:33:44:555", false, false },
        { "0g:11:22:33:44:55", false, false },
        { "", false, false },
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value makes the check below fail if the
        // function accepts the text but leaves the flag untouched.
        bool brackets = !c.brackets;
        EXPECT_EQ(NetUtils::IsMACAddress(c.text, brackets), c.want) << c.text;
        // For refused text the flag's value is left unspecified, so it is not compared.
        if (c.want) {
            EXPECT_EQ(brackets, c.brackets) << c.text;
        }
    }
}

TEST(NetUtilsText, UnspecifiedAndLocalAddresses)
{
    struct Case {
        const char* text;
        bool unspecified;
        bool local;
    } cases[] = {
        { "", true, true },
        { "0.0.0.0", true, false },
        { "0.1.2.3", true, false },
        { "1.2.3.4", false, false },
        { "::", true, false },
        { "::1", false, true },
        { "[::1]", false, true },
        { "127.0.0.1", false, true },
        { "127.5.6.7", false, true },
        { "128.0.0.1", false, false },
        { "::ffff:127.0.0.1", false, true },
        { "::ffff:10.0.0.1", false, false },
        { "localhost", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetUtils::IsAddrUnspecified(c.text), c.unspecified) << c.text;
        EXPECT_EQ(NetUtils::IsLocalAddress(c.text, false), c.local) << c.text;
    }
    // The all-zero hardware address, which Linux gives the loopback interface, counts as local
    // only when the second argument is true.
    EXPECT_TRUE(NetUtils::IsLocalAddress("00:00:00:00:00:00", true));
    EXPECT_FALSE(NetUtils::IsLocalAddress("00:00:00:00:00:00", false));
}

// Takes the port in host order and stores it in network order. The text must be a valid literal,
// because the result of inet_pton is not examined here.
sockaddr_in V4(const char* text, int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

sockaddr_in6 V6(const char* text, int port)
{
    sockaddr_in6 a;
    // Clearing the whole structure also zeroes the flow label and scope id, so the address carries
    // no zone when it is formatted.
    memset(&a, 0, sizeof(a));
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return a;
}

TEST(NetUtilsFormat, AddressFlags)
{
    sockaddr_in v4 = V4("127.0.0.1", 1666);
    sockaddr_in any4 = V4("0.0.0.0", 80);
    sockaddr_in6 v6 = V6("::1", 1666);
    sockaddr_in6 mapped = V6("::ffff:127.0.0.1", 1666);
    sockaddr_in6 doc = V6("2001:db8::5", 7);
    struct Case {
        const sockaddr* sa;
        int flags;
        const char* want;
    } cases[] = {
        { reinterpret_cast<sockaddr*>(&v4), 0, "127.0.0.1" },
        { reinterpret_cast<sockaddr*>(&v4), 2, "127.0.0.1:1666" },
        { reinterpret_cast<sockaddr*>(&v4), 1, "localhost" },
        { reinterpret_cast<sockaddr*>(&v4), 3, "localhost:1666" },
        { reinterpret_cast<sockaddr*>(&any4), 3, "0.0.0.0:80" },
        { reinterpret_cast<sockaddr*>(&v6), 2, "[::1]:1666" },
        { reinterpret_cast<sockaddr*>(&v6), 0, "[::1]" },
        { reinterpret_cast<sockaddr*>(&mapped), 2, "127.0.0.1:1666" },
        { reinterpret_cast<sockaddr*>(&doc), 2, "[2001:db8::5]:7" },
    };
    for (const Case& c : cases) {
        StrBuf out;
        NetUtils::GetAddress(c.sa->sa_family, c.sa, c.flags, out);
        EXPECT_STREQ(out.Text(), c.want) << c.want;
    }
    sockaddr un;
    memset(&un, 0, sizeof(un));
    un.sa_family = AF_UNIX;
    StrBuf out;
    NetUtils::GetAddress(AF_UNIX, &un, 2, out);
    // The port flag is set, but a family without a port gets nothing appended.
    EXPECT_STREQ(out.Text(), "unknown");
    // A family that is not the address's own is not read past its end.
    NetUtils::GetAddress(AF_INET6, reinterpret_cast<sockaddr*>(&v4), 2, out);
    EXPECT_STREQ(out.Text(), "unknown");
}

TEST(NetUtilsFormat, BytesToText)
{
    const unsigned char mac[6] = { 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0xff };
    StrBuf out;
    NetUtils::MacBytesToStr(mac, out);
    // Digits come out in upper case and padded to two, so 0x0a becomes "0A". The same buffer
    // serves all three calls, which shows that each replaces the earlier text instead of appending
    // to it.
    EXPECT_STREQ(out.Text(), "0A:1B:2C:3D:4E:FF");
    const unsigned char ip4[4] = { 10, 1, 2, 3 };
    NetUtils::IpBytesToStr(ip4, false, out);
    EXPECT_STREQ(out.Text(), "10.1.2.3");
    // The bytes not listed are zero-initialised. With the last byte set to 1, the long run of zero
    // groups collapses to "::".
    unsigned char ip6[16] = { 0x20, 0x01, 0x0d, 0xb8 };
    ip6[15] = 1;
    NetUtils::IpBytesToStr(ip6, true, out);
    EXPECT_STREQ(out.Text(), "2001:db8::1");
}

TEST(NetUtilsSockaddr, FamilyHelpers)
{
    sockaddr_in v4 = V4("10.1.2.3", 99);
    sockaddr_in6 v6 = V6("::", 5);
    sockaddr* a4 = reinterpret_cast<sockaddr*>(&v4);
    sockaddr* a6 = reinterpret_cast<sockaddr*>(&v6);
    sockaddr un;
    memset(&un, 0, sizeof(un));
    un.sa_family = AF_UNIX;

    EXPECT_EQ(NetUtils::GetInPort(a4), 99);
    EXPECT_EQ(NetUtils::GetInPort(a6), 5);
    // An unsupported family has its own failure value in each helper: port -1, size 0, a null
    // address. It also counts as unspecified, though it cannot be set so.
    EXPECT_EQ(NetUtils::GetInPort(&un), -1);
    EXPECT_EQ(NetUtils::GetAddrSize(a4), sizeof(sockaddr_in));
    EXPECT_EQ(NetUtils::GetAddrSize(a6), sizeof(sockaddr_in6));
    EXPECT_EQ(NetUtils::GetAddrSize(&un), 0u);
    EXPECT_EQ(NetUtils::GetInAddr(&un), nullptr);
    EXPECT_EQ(memcmp(NetUtils::GetInAddr(a4), &v4.sin_addr, 4), 0);
    EXPECT_TRUE(NetUtils::IsAddrIPv4(a4));
    EXPECT_TRUE(NetUtils::IsAddrIPv6(a6));
    EXPECT_FALSE(NetUtils::IsAddrUnspecified(a4));
    EXPECT_TRUE(NetUtils::IsAddrUnspecified(a6));
    EXPECT_TRUE(NetUtils::IsAddrUnspecified(&un));
    // This overwrites the address in v4, so it has to follow the checks that still expect
    // 10.1.2.3.
    EXPECT_TRUE(NetUtils::SetAddrUnspecified(a4));
    EXPECT_TRUE(NetUtils::IsAddrUnspecified(a4));
    EXPECT_FALSE(NetUtils::SetAddrUnspecified(&un));
}

TEST(NetIPAddr, MatchTable)
{
    struct Case {
        const char* addr;
        const char* net;
        int prefix;
        bool want;
    } cases[] = {
        { "10.1.2.3", "10.0.0.0", 8, true },
        { "11.1.2.3", "10.0.0.0", 8, false },
        { "::ffff:10.1.2.3", "10.0.0.0", 8, true },
        { "10.1.2.3", "::ffff:10.0.0.0", 104, true },
        { "10.1.2.3", "::ffff:11.0.0.0", 104, false },
        { "10.1.2.3", "10.1.2.3", -1, true },
        { "10.1.2.4", "10.1.2.3", 32, false },
        { "10.1.2.4", "10.1.2.0", 29, true },
        { "10.1.2.4", "10.1.2.0", 30, false },
        { "1.2.3.4", "9.9.9.9", 0, true },
        { "2001:db8::1", "::", 0, true },
        { "fe80::1%eth0", "fe80::", 10, true },
        { "2001:db8::1", "fe80::", 10, false },
        { "[::1]", "::1", 128, true },
        { "::2", "::1", -1, false },
        { "bogus", "10.0.0.0", 8, false },
        { "10.1.2.3", "bogus", 0, false },
    };
    for (const Case& c : cases) {
        // The address itself is built with no prefix; the length under test is the one handed to
        // Match.
        NetIPAddr a(StrRef(c.addr), -1);
        EXPECT_EQ(a.Match(StrRef(c.net), c.prefix), c.want)
            << c.addr << " in " << c.net << "/" << c.prefix;
    }
}

TEST(NetIPAddr, ParseToStringAndMapping)
{
    // ToString keeps the text as given, brackets and zone included, then adds the prefix and a
    // type mark, "!!" for invalid. The zone is returned with its percent sign. "10.1" is invalid
    // here, since a partial address is not accepted.
    struct Case {
        const char* text;
        int prefix;
        NetIPAddr::IPAddrType type;
        const char* shown;
        const char* zone;
    } cases[] = {
        { "10.1.2.3", -1, NetIPAddr::IPADDR_V4, "<10.1.2.3/-1%v4>", "" },
        { "::1", 128, NetIPAddr::IPADDR_V6, "<::1/128%v6>", "" },
        { "[fe80::1%eth0]", 64, NetIPAddr::IPADDR_V6, "<[fe80::1%eth0]/64%v6>", "%eth0" },
        { "10.1", -1, NetIPAddr::IPADDR_INVALID, "<10.1/-1%!!>", "" },
        { "bogus", 3, NetIPAddr::IPADDR_INVALID, "<bogus/3%!!>", "" },
    };
    for (const Case& c : cases) {
        NetIPAddr a(StrRef(c.text), c.prefix);
        EXPECT_EQ(a.GetType(), c.type) << c.text;
        StrBuf s;
        a.ToString(s);
        EXPECT_STREQ(s.Text(), c.shown);
        EXPECT_STREQ(a.GetZoneID().Text(), c.zone) << c.text;
    }

    NetIPAddr v4(StrRef("10.1.2.3"), 8);
    NetIPAddr m = v4.MapV4toV6();
    EXPECT_EQ(m.GetType(), NetIPAddr::IPADDR_V6);
    EXPECT_STREQ(m.GetText().Text(), "::FFFF:10.1.2.3");
    // Mapping puts 96 fixed bits in front, so a prefix of 8 becomes 104. The unset prefix -1 stays
    // -1, as checked below, and is not turned into 95.
    EXPECT_EQ(m.GetPrefixLen(), 104);
    // The mapped text has "FFFF" in upper case, so the comparison is made on the parsed address
    // and not on the text.
    EXPECT_TRUE(NetIPAddr::IPAddrStorageEquals(
        m.GetAddr(), NetIPAddr(StrRef("::ffff:10.1.2.3"), -1).GetAddr()));
    EXPECT_EQ(NetIPAddr(StrRef("10.1.2.3"), -1).MapV4toV6().GetPrefixLen(), -1);
    NetIPAddr v6(StrRef("::1"), 7);
    EXPECT_TRUE(v6.MapV4toV6() == v6);

    EXPECT_STREQ(NetIPAddr::TypeName(NetIPAddr::IPADDR_V4), "IPv4");
    EXPECT_STREQ(NetIPAddr::TypeName(NetIPAddr::IPADDR_V6), "IPv6");
    EXPECT_STREQ(NetIPAddr::TypeName(NetIPAddr::IPADDR_INVALID), "<invalid>");
    EXPECT_STREQ(NetIPAddr().TypeName(), "<invalid>");

    EXPECT_TRUE(NetIPAddr(StrRef("10.1.2.3"), 8) == NetIPAddr(StrRef("10.1.2.3"), 8));
    EXPECT_TRUE(NetIPAddr(StrRef("10.1.2.3"), 8) != NetIPAddr(StrRef("10.1.2.3"), 9));
    // Both texts name the same address and share a prefix, yet the objects differ: equality is not
    // decided by the address bits alone.
    EXPECT_TRUE(NetIPAddr(StrRef("::1"), -1) != NetIPAddr(StrRef("0::1"), -1));
}

TEST(NetIPAddr, Netmask)
{
    in6_addr mask;
    // Twelve bits fill one byte with 0xff and the top half of the next, giving 0xf0. A length
    // beyond 128, such as 500 below, yields a full mask.
    Netmask6FromPrefixLen(&mask, 12);
    EXPECT_EQ(mask.s6_addr[0], 0xff);
    EXPECT_EQ(mask.s6_addr[1], 0xf0);
    EXPECT_EQ(mask.s6_addr[2], 0x00);
    Netmask6FromPrefixLen(&mask, 500);
    EXPECT_EQ(mask.s6_addr[15], 0xff);
    // The mask still holds ones from the previous call, so this shows that the function also
    // clears bytes.
    Netmask6FromPrefixLen(&mask, 0);
    EXPECT_EQ(mask.s6_addr[0], 0x00);

    in6_addr a, b;
    inet_pton(AF_INET6, "2001:db8::1", &a);
    inet_pton(AF_INET6, "2001:db8::2", &b);
    // The addresses differ only in their last byte, outside the first 64 bits. A null address
    // compares unequal even at prefix 0, where no bits would need to agree.
    EXPECT_TRUE(NetEqualsV6(&a, &b, 64));
    EXPECT_FALSE(NetEqualsV6(&a, &b, -1));
    EXPECT_FALSE(NetEqualsV6(&a, nullptr, 0));
}

TEST(NetUtilsSockets, OptionsAndSizes)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    int v = 0;
    socklen_t len = sizeof(v);

    // The argument switches Nagle's algorithm, the reverse of TCP_NODELAY: 0 sets the option, and
    // 2 clears it again.
    NetUtils::SetNagle(fd, 0);
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len);
    EXPECT_NE(v, 0);
    NetUtils::SetNagle(fd, 2);
    getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len);
    EXPECT_EQ(v, 0);

    // Left to the kernel unless net.autotune is 0.
    int before = 0;
    len = sizeof(before);
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &before, &len);
    // A size alone must change nothing; it takes effect once net.autotune is 0 as well.
    Z9Tunable::Set("net.tcpsize=1048576");
    NetUtils::SetupSocketSizes(fd, false);
    len = sizeof(v);
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, &len);
    EXPECT_EQ(v, before);
    Z9Tunable::Set("net.autotune=0");
    NetUtils::SetupSocketSizes(fd, false);
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, &len);
    // Linux reports twice the buffer size that was requested, so the test asks for at least the
    // size and not for equality.
    EXPECT_GE(v, 1024 * 1024);
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &v, &len);
    EXPECT_GE(v, 1024 * 1024);
    // Tunables are set through static calls and would outlive this test, so both are removed for
    // the tests that follow.
    Z9Tunable::Unset("net.autotune");
    Z9Tunable::Unset("net.tcpsize");

    // A failing call reports the system's answer.
    int one = 1;
    EXPECT_LT(NetUtils::setsockopt(
                  "test", -1, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one), "SO_KEEPALIVE"),
        0);
    len = sizeof(v);
    EXPECT_LT(
        NetUtils::getsockopt("test", -1, SOL_SOCKET, SO_KEEPALIVE, &v, &len, "SO_KEEPALIVE"), 0);
    close(fd);
}

// The interfaces as the system lists them: name -> addresses.
struct Nic {
    std::string name;
    std::string mac;
    unsigned index;
    // Addresses as inet_ntop writes them, without a zone suffix.
    std::set<std::string> v4, v6;
    bool up, loop;
};

// getifaddrs returns a separate entry for each address, so entries are merged by interface name.
// If the call fails the result is empty, and the MAC test then skips.
std::vector<Nic> Interfaces()
{
    std::vector<Nic> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) < 0)
        return out;
    // Returns the entry for a name, adding it when new. The reference points into the vector, so
    // it holds only until the next call, which may reallocate.
    auto find = [&](const char* name) -> Nic& {
        for (Nic& n : out)
            if (n.name == name)
                return n;
        out.push_back(Nic { name, "", if_nametoindex(name), {}, {}, false, false });
        return out.back();
    };
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may be listed without an address, and the family cannot be read through a
        // null pointer.
        if (!i->ifa_addr)
            continue;
        Nic& n = find(i->ifa_name);
        n.up = i->ifa_flags & IFF_UP;
        n.loop = i->ifa_flags & IFF_LOOPBACK;
        char text[64];
        if (i->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                sizeof(text));
            n.v4.insert(text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, text,
                sizeof(text));
            n.v6.insert(text);
        } else if (i->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
            // Hardware addresses of other lengths are ignored and leave mac empty, which later
            // rules the interface out for the MAC test.
            if (ll->sll_halen == 6) {
                snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0],
                    ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                    ll->sll_addr[5]);
                n.mac = text;
            }
        }
    }
    freeifaddrs(list);
    return out;
}

bool Contains(const StrArray& a, const char* s)
{
    for (int i = 0; i < a.Count(); ++i)
        if (*a.Get(i) == s)
            return true;
    return false;
}

TEST(NetUtilsInterfaces, ListsIncludeLoopbackOnlyWhenAsked)
{
    StrArray with, without;
    IntArray idx(2, -1);
    ASSERT_TRUE(NetUtils::FindAllIPsFromAllNICs(&with, &idx, true, true, true, true));
    // The index array is optional, so null is passed here; the last argument decides whether
    // loopback addresses are included.
    ASSERT_TRUE(NetUtils::FindAllIPsFromAllNICs(&without, nullptr, true, true, true, false));
    EXPECT_TRUE(Contains(with, "127.0.0.1"));
    EXPECT_TRUE(Contains(with, "00:00:00:00:00:00"));
    EXPECT_FALSE(Contains(without, "127.0.0.1"));
    // The index list runs parallel to the address list: entry i is the interface index for address
    // i. The loop below relies on that.
    EXPECT_EQ(idx.Count(), with.Count());
    unsigned lo = if_nametoindex("lo");
    for (int i = 0; i < with.Count(); ++i)
        if (*with.Get(i) == "127.0.0.1") {
            EXPECT_EQ(static_cast<unsigned>(idx.Get(i)), lo);
        }

    StrArray v4, v6, mac;
    IntArray v4i, v6i, maci;
    ASSERT_TRUE(NetUtils::GetAllIPAndMACAddresses(&v4, &v6, &mac, &v4i, &v6i, &maci, true));
    EXPECT_TRUE(Contains(v4, "127.0.0.1"));
    EXPECT_FALSE(Contains(v4, "00:00:00:00:00:00"));
    EXPECT_TRUE(Contains(mac, "00:00:00:00:00:00"));
    for (int i = 0; i < v4.Count(); ++i)
        EXPECT_TRUE(NetUtils::IsIpV4Address(v4.Get(i)->Text(), false)) << v4.Get(i)->Text();
    // IPv6 entries may carry a zone, which this check accepts.
    for (int i = 0; i < v6.Count(); ++i)
        EXPECT_TRUE(NetUtils::IsIpV6Address(v6.Get(i)->Text(), false)) << v6.Get(i)->Text();
    EXPECT_EQ(v4i.Count(), v4.Count());

    StrBuf first;
    EXPECT_TRUE(NetUtils::IsAddressOnNIC(StrRef("127.0.0.1"), &first, true));
    EXPECT_FALSE(NetUtils::IsAddressOnNIC(StrRef("203.0.113.77"), &first, true));
    // Passing true makes the all-zero hardware address count as local too, so neither form of
    // loopback may be handed back as the first address.
    EXPECT_FALSE(NetUtils::IsLocalAddress(first.Text(), true)) << first.Text();
}

TEST(NetUtilsInterfaces, MacAddressNamesAnInterface)
{
    // Points into nics, so that vector must stay unchanged while the pointer is in use.
    const Nic* nic = nullptr;
    std::vector<Nic> nics = Interfaces();
    for (const Nic& n : nics) {
        if (n.up && !n.loop && !n.mac.empty() && (!n.v4.empty() || !n.v6.empty())) {
            nic = &n;
            break;
        }
    }
    if (!nic)
        GTEST_SKIP() << "no interface with a hardware address is up";

    StrBuf v4, v6;
    std::string upper;
    // The collected address is in lower case. Looking it up in upper case here, and in lower case
    // through the port parser below, shows that case does not matter.
    for (char c : nic->mac)
        upper += static_cast<char>(toupper(c));
    ASSERT_TRUE(NetUtils::FindIPByMAC(upper.c_str(), v4, v6));
    if (!nic->v4.empty()) {
        // An interface can have several addresses and the library may pick any, so membership is
        // tested and not one fixed value.
        EXPECT_EQ(nic->v4.count(v4.Text()), 1u) << v4.Text();
    }
    if (!nic->v6.empty()) {
        std::string s = v6.Text();
        // The IPv6 result ends in the interface's number and not its name: "fe80::1%2" splits into
        // "fe80::1", looked up in the set, and "2", compared with the index.
        size_t pct = s.find('%');
        ASSERT_NE(pct, std::string::npos);
        EXPECT_EQ(nic->v6.count(s.substr(0, pct)), 1u) << s;
        EXPECT_EQ(s.substr(pct + 1), std::to_string(nic->index));
    }

    // In a port string the interface's address takes the MAC's place, the
    // IPv6 one for the IPv6 prefixes.
    NetPortParser plain((nic->mac + ":1666").c_str());
    // Without a prefix the IPv4 address is preferred and IPv6 is the fallback; "tcp6:" below
    // reverses that order.
    EXPECT_STREQ(plain.Host().Text(), v4.Length() ? v4.Text() : v6.Text());
    NetPortParser six(("tcp6:[" + nic->mac + "]:1666").c_str());
    EXPECT_STREQ(six.Host().Text(), v6.Length() ? v6.Text() : v4.Text());
    EXPECT_STREQ(six.Port().Text(), "1666");

    StrBuf a, b;
    // This address lies in the block reserved for documentation, so no interface should match.
    // Malformed text on the next line fails in the same way.
    EXPECT_FALSE(NetUtils::FindIPByMAC("00:00:5e:00:53:99", a, b));
    EXPECT_FALSE(NetUtils::FindIPByMAC("not a mac", a, b));
}

TEST(NetUtilsResolve, AddressesFromName)
{
    // A port, brackets and a zone are stripped before the address is returned, and a MAC address
    // comes back unchanged, its last group not mistaken for a port.
    struct Case {
        const char* name;
        const char* first;
        const char* after; // bytes beyond the end of the view
    } cases[] = {
        { "10.1.2.3:1666", "10.1.2.3", "" },
        { "[fe80::1%eth0]:1666", "fe80::1", "" },
        { "00:11:22:33:44:55", "00:11:22:33:44:55", "" },
        { "00:11:22:33:44:55", "00:11:22:33:44:55", "66" },
        { "localhost:1666", "127.0.0.1", "" },
        { "127.0.0.1", "127.0.0.1", "" },
    };
    for (const Case& c : cases) {
        std::string all = std::string(c.name) + c.after;
        // The view covers only the name, while the string goes on with the extra bytes. With "66"
        // after it, code that ran to the terminator would see 19 characters instead of 17 and no
        // longer find a MAC address. The string must outlive the view.
        StrRef name(all.c_str(), static_cast<unsigned>(strlen(c.name)));
        StrArray out;
        EXPECT_TRUE(NetUtils::GetAddressesFromFQDN(name, out)) << c.name << c.after;
        EXPECT_TRUE(Contains(out, c.first)) << c.name << c.after;
    }
}

TEST(IntArray, GrowsAndKeepsTheDefault)
{
    IntArray a(2, -1);
    EXPECT_EQ(a.Count(), 0);
    // Reading past the end gives the default and does not grow the array.
    EXPECT_EQ(a.Get(5), -1);
    // Writing through the index operator grows the array to 8 entries, and the skipped ones, such
    // as 3, hold the default.
    a[7] = 3;
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(a.Get(7), 3);
    EXPECT_EQ(a.Get(3), -1);
    a[100] = 9;
    EXPECT_EQ(a.Get(7), 3);
    EXPECT_EQ(a.Get(100), 9);
    EXPECT_EQ(a.Get(-1), -1);
    // A write at a negative index must do no harm: the count stays at 101, set by the write to
    // index 100.
    a[-4] = 5;
    EXPECT_EQ(a.Count(), 101);
    a.Clear();
    EXPECT_EQ(a.Get(7), -1);
    // Cleared entries must not resurface when the array grows again, so the index operator yields
    // the default here too.
    EXPECT_EQ(a[1], -1);
}

} // namespace
