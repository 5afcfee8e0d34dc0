/*
 * Turns a parsed port string into connected, listening or accepted TCP sockets. Connect, Listen
 * and ListenCheck share BindOrConnect, which resolves the name through GetAddrInfo and has
 * CreateSocket try one address, then possibly one of another family. Listen must succeed before
 * Accept, since it stores the socket in s that AcceptSocket waits on and Unlisten closes. Sockets
 * from Connect and Accept are handed to a new transport. Opening a Unix-domain socket and testing
 * whether a port names this machine stand apart and leave s alone.
 */
#include "net/nettcpendpoint.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "msgs/msgrpc.h"
#include "net/netaddrinfo.h"
#include "net/netselect.h"
#include "net/nettcptransport.h"
#include "net/netutils.h"
#include "net/netwait.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"

namespace {

// A service text of digits only whose value is above 65535 (leading zeros
// do not count).
bool PortOutOfRange(const StrPtr& s)
{
    // Empty text and service names are not out of range; they are left to the resolver.
    if (!s.Length())
        return false;
    long long v = 0;
    for (unsigned i = 0; i < s.Length(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        // Adding stops once the value has passed 65535, so a long digit string cannot overflow:
        // 99999999 stays at 99999. The loop still runs on, because a later non-digit, as in
        // 70000x, makes the text a name.
        if (v <= 65535)
            v = v * 10 + (s[i] - '0');
    }
    return v > 65535;
}

void SetCloseOnExec(int fd)
{
    int f = fcntl(fd, F_GETFD);
    if (f >= 0)
        fcntl(fd, F_SETFD, f | FD_CLOEXEC);
}

// The failing call's error number survives the formatting of the address.
void ReportSockFail(
    Error* e, int err, bool ipv6, const char* op4, const char* op6, const StrBuf& addr)
{
    errno = err;
    if (ipv6)
        e->Net2(op6, addr.Text());
    else
        e->Net(op4, addr.Text());
}

} // namespace

NetTcpEndPoint::NetTcpEndPoint(Error* e) { NetUtils::InitNetwork(e); }

NetTcpEndPoint::~NetTcpEndPoint()
{
    Unlisten();
    NetUtils::CleanupNetwork();
}

StrPtr* NetTcpEndPoint::GetHost()
{
    ipAddr = ppaddr.Host();
    return &ipAddr;
}

StrBuf NetTcpEndPoint::GetPrintableHost()
{
    const StrBuf& h = ppaddr.Host();
    // A bare IPv6 address gets brackets, so ::1 becomes [::1] and a port appended after a colon
    // stays distinguishable. Text that already starts with a bracket is returned unchanged.
    if (h.Length() && h[0] != '[' && NetUtils::IsIpV6Address(h.Text(), true)) {
        StrBuf b;
        b << "[" << h << "]";
        return b;
    }
    return h;
}

void NetTcpEndPoint::GetListenAddress(int fd, int flags, StrBuf& buf)
{
    NetTcpTransport::GetAddress(fd, flags, buf);
}

StrPtr* NetTcpEndPoint::GetListenAddress(int flags)
{
    GetListenAddress(flags, listenAddress);
    return &listenAddress;
}

void NetTcpEndPoint::GetListenAddress(int flags, StrBuf& buf)
{
    // Once the socket is closed its address can no longer be queried, so this form answers with
    // the one Listen recorded.
    if (flags == 2 && s < 0) {
        buf = boundAddress;
        return;
    }
    GetListenAddress(s, flags, buf);
}

void NetTcpEndPoint::SetNagle(int fd, int mode) { NetUtils::SetNagle(fd, mode); }

void NetTcpEndPoint::SetNagle(int fd) { SetNagle(fd, Z9Tunable::Get(Z9TUNE_NET_NAGLE) != 0); }

void NetTcpEndPoint::MoreSocketSetup(int fd, AddrType, Error*) { SetNagle(fd); }

void NetTcpEndPoint::SetupSocket(int fd, int family, AddrType type, Error* e)
{
    NetUtils::SetupSocketSizes(fd, false);
    SetCloseOnExec(fd);
    // Address reuse lets a restarted server bind while old connections are still in TIME_WAIT. It
    // counts at bind time, which is why CreateSocket calls this method before bind.
    if (type == AT_LISTEN || type == AT_CHECK) {
        int one = 1;
        NetUtils::setsockopt(
            "NetTcpEndPoint", fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one), "SO_REUSEADDR");
    }
    if (type == AT_LISTEN && family == AF_INET6) {
        int only = ppaddr.MustIPv6() ? 1 : 0;
        NetUtils::setsockopt(
            "NetTcpEndPoint", fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only), "IPV6_V6ONLY");
    }
    MoreSocketSetup(fd, type, e);
}

bool NetTcpEndPoint::GetAddrInfo(AddrType type, NetAddrInfo& ai, Error* e)
{
    Error none;
    if (!e)
        e = &none;
    const StrRef& service = ai.Service();
    // Refused before the resolver sees it, because a port number cut to 16 bits would silently
    // turn 70000 into 4464.
    if (PortOutOfRange(service)) {
        e->Set(MsgRpc::TcpPortInvalid) << service;
        return false;
    }

    int family = ppaddr.MustIPv4() ? AF_INET : ppaddr.MustIPv6() ? AF_INET6 : AF_UNSPEC;
    // AI_ADDRCONFIG hides families for which this machine has no configured address. It is left
    // out when IPv6 is wanted, so that IPv6 results are not filtered away.
    int addrconfig = ppaddr.WantIPv6() ? 0 : AI_ADDRCONFIG;
    int flags = AI_ALL | addrconfig;
    if (type != AT_CONNECT) {
        flags |= AI_PASSIVE;
        if (ppaddr.MayIPv4() && ppaddr.MayIPv6())
            flags |= AI_V4MAPPED;
    }
    ai.SetHintsFamily(family);
    ai.SetHintsFlags(flags);

    auto trace = [&](const char* note) {
        if (z9debug.Level(DT_NET) >= 1)
            z9debug.printf("%sNetTcpEndPoint getaddrinfo([%s], %s, family=%d, flags=0x%x)%s\n",
                Prefix(), ai.Host().Text(), ai.Service().Text(), ai.GetHintsFamily(),
                static_cast<unsigned>(ai.GetHintsFlags()), note);
    };

    trace("");
    Error local;
    bool ok = ai.GetInfo(&local);
    // Some resolvers reject the flag combination. The second attempt drops AI_ALL and AI_V4MAPPED
    // and keeps the passive and address-configuration flags.
    if (!ok && ai.Status() == EAI_BADFLAGS) {
        flags = (type != AT_CONNECT ? AI_PASSIVE : 0) | addrconfig;
        ai.SetHintsFlags(flags);
        local.Clear();
        trace(" [retry]");
        ok = ai.GetInfo(&local);
    }
    // On a machine without a suitable configured address, AI_ADDRCONFIG can hide a name that does
    // exist, so one more attempt goes without it. The local error is cleared before each retry,
    // and only the last attempt's failure reaches the caller.
    if (!ok && ai.Status() == EAI_NONAME && (flags & AI_ADDRCONFIG)) {
        flags &= ~AI_ADDRCONFIG;
        ai.SetHintsFlags(flags);
        local.Clear();
        trace(" [retry-2]");
        ok = ai.GetInfo(&local);
    }
    if (!ok)
        e->Merge(local);
    return ok;
}

// Waits for a pending non-blocking connect. A false result comes with e set, and the descriptor
// stays open for the caller to close.
bool NetTcpEndPoint::WaitConnect(int fd, const char* addr, bool ipv6, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    NetTcpSelector sel(fd);
    NetWaitBounds bounds(NetMaxWaitMs(maxWait));
    for (;;) {
        int n = sel.Select(false, true, bounds.Next(breakCallback));
        if (n < 0) {
            e->Sys("select", "connect");
            return false;
        }
        if (n > 0) {
            // Writable means only that the connect has finished, not that it worked. SO_ERROR
            // holds the outcome, and if even that query fails its own errno is taken as the
            // reason.
            int err = 0;
            socklen_t len = sizeof(err);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
                err = errno;
            if (err == 0)
                return true;
            ReportSockFail(e, err, ipv6, "connect", "connect (IPv6)", StrBuf(addr));
            return false;
        }
        if (bounds.Expired()) {
            e->Set(MsgRpc::MaxWait) << "connect" << bounds.MaxWait() / 1000;
            return false;
        }
        if (breakCallback && !breakCallback->IsAlive()) {
            e->Set(MsgRpc::Break);
            return false;
        }
    }
}

// Tries a single address: the first in the list with the wanted family. A nonzero target decides
// the family; otherwise useAlternate picks the opposite of the first entry, so a list starting
// with IPv6 gives IPv4. With no match the result is -1 and no error is set.
int NetTcpEndPoint::CreateSocket(
    AddrType type, const NetAddrInfo& ai, int target, bool useAlternate, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    const addrinfo* first = ai.Begin();
    if (!first)
        return -1;
    const addrinfo* pick = nullptr;
    int want = target;
    if (!want && useAlternate)
        want = first->ai_family == AF_INET ? AF_INET6 : AF_INET;
    for (const addrinfo* a = first; a; a = a->ai_next) {
        if (!want || a->ai_family == want) {
            pick = a;
            break;
        }
    }
    if (!pick)
        return -1;

    int fd = socket(pick->ai_family, pick->ai_socktype | SOCK_CLOEXEC, pick->ai_protocol);
    if (fd < 0) {
        e->Net("socket", "create");
        return -1;
    }
    SetupSocket(fd, pick->ai_family, type, e);

    bool ipv6 = pick->ai_family == AF_INET6;
    int r;
    if (type == AT_CONNECT) {
        // Non-blocking, so that the wait is bounded like every other one.
        int fl = fcntl(fd, F_GETFL);
        // The flag is not cleared afterwards, so the transport built by Connect receives a
        // non-blocking descriptor.
        if (fl >= 0)
            fcntl(fd, F_SETFL, fl | O_NONBLOCK);
        do
            r = connect(fd, pick->ai_addr, pick->ai_addrlen);
        while (r < 0 && errno == EINTR);
        if (r < 0 && errno == EINPROGRESS) {
            int err = errno;
            StrBuf addr;
            NetUtils::GetAddress(pick->ai_family, pick->ai_addr, 2, addr);
            errno = err;
            if (!WaitConnect(fd, addr.Text(), ipv6, e)) {
                // Tells BindOrConnect that a break or the wait limit ended the attempt, not the
                // network. Without this the other family would be tried next, and a 30 second
                // limit could be waited out twice.
                cutShort = e->CheckIds(MsgRpc::Break) || e->CheckIds(MsgRpc::MaxWait);
                close(fd);
                return -1;
            }
            r = 0;
        }
    } else {
        r = bind(fd, pick->ai_addr, pick->ai_addrlen);
    }
    if (r < 0) {
        // Saved at once because formatting the address may change errno before the failure is
        // reported.
        int err = errno;
        StrBuf addr;
        NetUtils::GetAddress(pick->ai_family, pick->ai_addr, 2, addr);
        if (type == AT_CONNECT)
            ReportSockFail(e, err, ipv6, "connect", "connect (IPv6)", addr);
        else
            ReportSockFail(e, err, ipv6, "bind", "bind (IPv6)", addr);
        close(fd);
        return -1;
    }
    return fd;
}

int NetTcpEndPoint::BindOrConnect(AddrType type, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrBuf host(ppaddr.Host());
    StrBuf service(ppaddr.Port());
    // A check concerns the host alone, so the port is dropped and a server already using it does
    // not matter. When the parser found no host, the whole text is taken as one. The validity test
    // is skipped for this type.
    if (type == AT_CHECK) {
        service.Clear();
        if (!host.Length())
            host = ppaddr.HostPort();
    } else if (!ppaddr.IsValid(e)) {
        return -1;
    }

    NetAddrInfo ai(host, service);
    if (!GetAddrInfo(type, ai, e))
        return -1;

    // Zero accepts whatever address the resolver lists first. Otherwise the preferred family goes
    // first and the other follows only if the port string allows it, for instance AF_INET and then
    // AF_INET6.
    int target = ppaddr.MustRfc3484() ? 0 : ppaddr.PreferIPv6() ? AF_INET6 : AF_INET;
    cutShort = false;
    Error firstTry;
    int fd = CreateSocket(type, ai, target, false, &firstTry);
    if (fd < 0 && !cutShort) {
        Error second;
        if (ppaddr.MustRfc3484())
            fd = CreateSocket(type, ai, 0, true, &second);
        else if (target == AF_INET6 && ppaddr.MayIPv4())
            fd = CreateSocket(type, ai, AF_INET, false, &second);
        else if (target == AF_INET && ppaddr.MayIPv6())
            fd = CreateSocket(type, ai, AF_INET6, false, &second);
        // Both reasons are reported, in the order tried, only when neither attempt worked. If the
        // second succeeds, the first failure is dropped and the caller sees no error.
        if (fd < 0) {
            e->Merge(firstTry);
            e->Merge(second);
        }
    } else if (fd < 0) {
        e->Merge(firstTry);
    }
    if (fd < 0)
        return -1;
    SetCloseOnExec(fd);
    return fd;
}

NetTransport* NetTcpEndPoint::Connect(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    int fd = BindOrConnect(AT_CONNECT, e);
    if (fd < 0) {
        e->Set(MsgRpc::TcpConnect) << ppaddr.HostPort();
        return nullptr;
    }
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("%sNetTcpEndPoint connect to %s\n", Prefix(), ppaddr.HostPort().Text());
    // This applies to the whole process: writing to a connection the peer has closed then fails
    // with EPIPE instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    NetTcpTransport* t = new NetTcpTransport(fd, false);
    t->SetPortParser(ppaddr);
    PassBounds(t);
    return t;
}

void NetTcpEndPoint::Listen(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    isAccepted = true;
    s = BindOrConnect(AT_LISTEN, e);
    if (s < 0) {
        e->Set(MsgRpc::TcpListen) << ppaddr.HostPort();
        return;
    }
    if (listen(s, Z9Tunable::Get(Z9TUNE_NET_BACKLOG)) < 0) {
        // The address has to be read while the socket is still open, and reading it may disturb
        // errno, so the error number is set aside and put back for the report.
        int err = errno;
        StrBuf addr;
        GetListenAddress(s, 2, addr);
        errno = err;
        e->Net("listen", ppaddr.GetPortString().Text());
        close(s);
        s = -1;
        e->Set(MsgRpc::TcpListen) << addr;
        return;
    }
    // Read back from the socket, not copied from the port string, because with port 0 the system
    // chooses the number.
    GetListenAddress(s, 2, boundAddress);
    signal(SIGPIPE, SIG_IGN);
}

void NetTcpEndPoint::ListenCheck(Error* e)
{
    // Binding is the whole test: nothing listens, and the socket is released at once.
    int fd = BindOrConnect(AT_CHECK, e);
    if (fd >= 0)
        close(fd);
}

void NetTcpEndPoint::Unlisten()
{
    if (s >= 0)
        close(s);
    s = -1;
}

// Sets failed only when errno describes the problem and the caller still has to report it. After a
// break or a failed select the result is also -1, but failed is false because e is already set.
// The caller must pass a non-null e.
int NetTcpEndPoint::AcceptSocket(KeepAlive* keep, sockaddr_storage& peer, Error* e, bool& failed)
{
    failed = false;
    if (s < 0) {
        errno = EBADF;
        failed = true;
        return -1;
    }
    // With a callback the wait is cut into half-second slices, so a break is noticed even when no
    // client arrives. Without one, accept4 simply blocks.
    if (keep) {
        NetTcpSelector sel(s);
        for (;;) {
            if (!keep->IsAlive()) {
                e->Set(MsgRpc::Break);
                return -1;
            }
            int n = sel.Select(true, false, 500);
            if (n < 0) {
                e->Sys("select", "accept");
                return -1;
            }
            if (n > 0)
                break;
        }
    }
    socklen_t len;
    int fd;
    do {
        // Reset for each try because accept4 overwrites it with the length of the peer's address.
        len = sizeof(peer);
        fd = accept4(s, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    failed = fd < 0;
    return fd;
}

NetTransport* NetTcpEndPoint::Accept(KeepAlive* keep, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    sockaddr_storage peer;
    bool failed;
    int fd = AcceptSocket(keep, peer, e, failed);
    if (failed) {
        e->Net("accept", "socket");
        e->Set(MsgRpc::TcpAccept);
    }
    if (fd < 0)
        return nullptr;
    SetupSocket(fd, peer.ss_family, AT_LISTEN, e);
    NetTcpTransport* t = new NetTcpTransport(fd, true);
    t->SetPortParser(ppaddr);
    return t;
}

int NetTcpEndPoint::OpenUnixSocket(const StrBuf& name, Error& e)
{
    sockaddr_un sun;
    // Room must remain for the terminating zero: where sun_path holds 108 bytes, a name of 107
    // fits and one of 108 is refused. The memset below supplies that zero.
    if (!name.Length() || name.Length() >= sizeof(sun.sun_path)) {
        e.Set(MsgRpc::UnixDomainOpen) << "open"
                                      << "invalid filename";
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        StrBuf text;
        Error::StrError(text);
        e.Set(MsgRpc::UnixDomainOpen) << "socket" << text;
        return -1;
    }
    memset(&sun, 0, sizeof(sun));
    sun.sun_family = AF_UNIX;
    memcpy(sun.sun_path, name.Text(), name.Length());
    // Retries cover a server that is still starting: ENOENT while its socket file is missing,
    // ECONNREFUSED while nobody listens on it. Ten tries with nine sleeps take about nine seconds
    // at most. No sleep follows the last try, so errno still belongs to that connect.
    for (int i = 0; i < 10; ++i) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&sun), sizeof(sun)) == 0)
            return fd;
        if (errno != ECONNREFUSED && errno != ENOENT)
            break;
        if (i < 9)
            sleep(1);
    }
    StrBuf text;
    Error::StrError(text);
    e.Set(MsgRpc::UnixDomainOpen) << "connect" << text;
    close(fd);
    return -1;
}

bool NetTcpEndPoint::IsLocalHost(const char* port, AddrType type)
{
    if (!port || !*port)
        return true;
    NetPortParser pp(port);
    // A port that runs a command starts it on this machine, and one without a host means this
    // machine too, so both count as local.
    if (pp.MustRSH() || pp.MustJSH() || !pp.Host().Length())
        return true;
    const StrBuf& host = pp.Host();
    // Literal addresses are compared directly, without asking the resolver.
    if (host[0] == ':' || NetUtils::IsIpV4Address(host.Text(), false) ||
        NetUtils::IsIpV6Address(host.Text(), true))
        return NetUtils::IsLocalAddress(host.Text(), false);

    Error e;
    NetTcpEndPoint ep(&e);
    // The temporary endpoint opens no socket; it only lends GetAddrInfo the family preferences of
    // this port string. A name that cannot be resolved counts as not local, and its error is
    // discarded.
    ep.ppaddr = pp;
    NetAddrInfo ai(host, StrRef());
    if (!ep.GetAddrInfo(type, ai, &e))
        return false;
    for (const addrinfo* a = ai.Begin(); a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        StrBuf text;
        NetUtils::IpBytesToStr(static_cast<const unsigned char*>(NetUtils::GetInAddr(a->ai_addr)),
            a->ai_family == AF_INET6, text);
        if (NetUtils::IsLocalAddress(text.Text(), false))
            return true;
    }
    return false;
}
