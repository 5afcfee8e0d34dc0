/*
 * Moves bytes over one connected TCP socket kept in non-blocking mode, trying a transfer first and
 * waiting in select only when it would block. SendOrReceive does this work and leaves notes for
 * later steps: held, corked and ackDue say what must be flushed or acknowledged before a wait, and
 * lastRead tells Close whether to wait for the peer. The descriptor t is the state the methods
 * share; CloseSocket sets it to -1, after which exchanges, flushes and closes do nothing.
 */
#include "net/nettcptransport.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "msgs/msgrpc.h"
#include "net/netselect.h"
#include "net/netutils.h"
#include "net/netwait.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"
#include "sys/timer.h"

namespace {

// EINTR belongs here because a call interrupted by a signal moved no bytes and can simply be
// repeated.
bool IsRetryError(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

enum IoResult { IO_DATA, IO_EOF, IO_AGAIN, IO_FAIL };

const char* ErrText() { return strerror(errno); }

// The socket's own address; with trace a failure shows in the debug output.
bool SockName(int fd, sockaddr_storage& ss, bool trace)
{
    socklen_t len = sizeof(ss);
    if (fd >= 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0)
        return true;
    if (trace && z9debug.Level(DT_NET) >= 1)
        z9debug.printf("Unable to get sockname: %s\n", ErrText());
    return false;
}

// The product is formed in 64 bits, since three times a large buffer size can exceed an int. A
// size of 87380 gives 262140 / 4 = 65535.
int ThreeQuarters(int size) { return static_cast<int>(size * 3LL / 4); }

} // namespace

// Virtual calls made here resolve to this class, so a derived SetupSocket or MoreSetupSocket does
// not run during construction. afterReload is set last: the first SetupSocket passes false to
// SetupSocketSizes, later ones pass true.
NetTcpTransport::NetTcpTransport(int fd, bool fromClient)
    : t(fd), selector(new NetTcpSelector(fd)), isAccepted(fromClient)
{
    SetSockBlocking(fd, false);
    if (z9debug.Level(DT_NET) >= 1) {
        GetAddress(fd, 2, myAddr);
        GetPeerAddress(fd, 2, peerAddr);
        z9debug.printf(
            "%s NetTcpTransport %s connected to %s\n", Prefix(), myAddr.Text(), peerAddr.Text());
    }
    SetupSocket();
    afterReload = true;
}

NetTcpTransport::~NetTcpTransport()
{
    // Must come before the delete, because Close may still wait on the selector.
    Close();
    delete selector;
}

void NetTcpTransport::SetSockBlocking(int fd, bool blocking)
{
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0) {
        if (z9debug.Level(DT_NET) >= 1)
            z9debug.printf("%s fcntl(F_GETFL) failed: %s (%d)\n", Prefix(), ErrText(), errno);
        return;
    }
    fl = blocking ? fl & ~O_NONBLOCK : fl | O_NONBLOCK;
    if (fcntl(fd, F_SETFL, fl) < 0 && z9debug.Level(DT_NET) >= 1)
        z9debug.printf("%s fcntl(F_SETFL) failed: %s (%d)\n", Prefix(), ErrText(), errno);
}

void NetTcpTransport::SetupKeepAlives(int fd)
{
    const char* mod = "NetTcpTransport";
    if (Z9Tunable::Get(Z9TUNE_NET_KEEPALIVE_DISABLE)) {
        int zero = 0;
        NetUtils::setsockopt(
            mod, fd, SOL_SOCKET, SO_KEEPALIVE, &zero, sizeof(zero), "SO_KEEPALIVE");
        return;
    }
    int one = 1;
    NetUtils::setsockopt(mod, fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one), "SO_KEEPALIVE");
    struct Opt {
        int tunable;
        int opt;
        const char* name;
    };
    static const Opt opts[] = {
        { Z9TUNE_NET_KEEPALIVE_COUNT, TCP_KEEPCNT, "TCP_KEEPCNT" },
        { Z9TUNE_NET_KEEPALIVE_IDLE, TCP_KEEPIDLE, "TCP_KEEPIDLE" },
        { Z9TUNE_NET_KEEPALIVE_INTERVAL, TCP_KEEPINTVL, "TCP_KEEPINTVL" },
    };
    for (const Opt& o : opts) {
        int v = Z9Tunable::Get(o.tunable);
        // A tunable of 0 leaves the system's own value for that option in place.
        if (v != 0)
            NetUtils::setsockopt(mod, fd, IPPROTO_TCP, o.opt, &v, sizeof(v), o.name);
    }
}

void NetTcpTransport::SetNagle(int nagle) { NetUtils::SetNagle(t, nagle); }

void NetTcpTransport::SetQuickAck(int fd, bool enable) { NetUtils::SetQuickAck(fd, enable); }

void NetTcpTransport::SetupSocket()
{
    SetupKeepAlives(t);
    NetUtils::SetupSocketSizes(t, afterReload);
    SetNagle(Z9Tunable::Get(Z9TUNE_NET_NAGLE));
    // SetNagle may just have changed the socket option, so the cached state is dropped and
    // PushHeld asks the kernel again.
    nagle = -1;
    quickAck = Z9Tunable::Get(Z9TUNE_NET_QUICKACK) != 0;
    SetQuickAck(t, quickAck);
    MoreSetupSocket();
}

// The resolved limit is stored back, so later calls start from it instead of the original setting.
int NetTcpTransport::GetMaxWait() { return maxWait = NetMaxWaitMs(maxWait); }

// Returns 1 once bytes moved in either direction, 0 at end of stream, on an error, or with nothing
// to do. Write errors go to se; read errors, select failures, timeouts and breaks go to re, even
// when the call was only sending, so a caller has to look at both.
int NetTcpTransport::SendOrReceive(NetIoPtrs& io, Error* se, Error* re)
{
    if (t < 0)
        return 0;
    bool wasReadError = re->Test();
    // After an earlier read error, reading goes on only while bytes are already waiting, which
    // drains what arrived without waiting for more.
    bool doRead = io.recvPtr < io.recvEnd && (!wasReadError || NetBytesWaiting(t) >= 1);
    bool doWrite = io.sendPtr < io.sendEnd && !se->Test();
    if (!doRead && !doWrite) {
        Uncork();
        return 0;
    }
    int autotune = Z9Tunable::Get(Z9TUNE_NET_AUTOTUNE);
    bool progress = false;

    auto doWriteStep = [&]() {
        // More follows before the exchange turns around: the kernel may
        // keep a partial segment back for it.
        int flags = MSG_NOSIGNAL | (io.more ? MSG_MORE : 0);
        ssize_t n = send(t, io.sendPtr, static_cast<size_t>(io.sendEnd - io.sendPtr), flags);
        if (n > 0) {
            if (z9debug.Level(DT_NET) >= 4)
                z9debug.printf("%s NetTcpTransport send %d bytes\n", Prefix(), static_cast<int>(n));
            // Close waits for the peer only if the last transfer was a read, so a write cancels
            // that.
            lastRead = 0;
            held = true;
            // Only the last send counts: one without MSG_MORE also releases what earlier ones kept
            // back, leaving nothing to uncork.
            corked = io.more;
            io.sendPtr += n;
            progress = true;
            return IO_DATA;
        }
        if (n == 0 || IsRetryError(errno))
            return IO_AGAIN;
        se->Net("write", "socket");
        se->Set(MsgRpc::TcpSend);
        return IO_FAIL;
    };
    auto doReadStep = [&]() {
        ssize_t n = read(t, io.recvPtr, static_cast<size_t>(io.recvEnd - io.recvPtr));
        if (n == 0) {
            SetQuickAck();
            return IO_EOF;
        }
        if (n > 0) {
            if (z9debug.Level(DT_NET) >= 4)
                z9debug.printf("%s NetTcpTransport recv %d bytes\n", Prefix(), static_cast<int>(n));
            // Linux does not keep TCP_QUICKACK set permanently, so the setting is applied again
            // after each read.
            SetQuickAck();
            // When this read took the last bytes left after an earlier read error, lastRead keeps
            // its former value.
            if (!(wasReadError && NetBytesWaiting(t) < 1))
                lastRead = 1;
            ackDue = true;
            io.recvPtr += n;
            return IO_DATA;
        }
        if (IsRetryError(errno))
            return IO_AGAIN;
        re->Net("read", "socket");
        re->Set(MsgRpc::TcpRecv);
        return IO_FAIL;
    };
    // What a read leaves the call with: -1 to wait again, else its result.
    auto afterRead = [&](IoResult r) {
        if (r == IO_DATA)
            return 1;
        if (r == IO_AGAIN)
            return progress ? 1 : -1;
        // End of stream or a read error after a successful write still reports 1, because the
        // caller must see that sendPtr advanced. A read error stays recorded in re.
        return progress ? 1 : 0;
    };
    // The callback can end only a call that wants to read; a pure write goes on regardless.
    // Clearing lastRead spares Close the wait for a peer that was just given up.
    auto broken = [&]() {
        if (!doRead || !breakCallback || breakCallback->IsAlive())
            return false;
        lastRead = 0;
        re->Set(MsgRpc::Break);
        return true;
    };

    // Try first and wait only when the socket would block: most exchanges
    // then cost one system call instead of a select and the transfer. The
    // callback is asked as it would be after a wait.
    if (broken())
        return 0;
    // A successful first send returns at once without trying the read, so the caller can refill
    // its buffer or call again to receive.
    if (doWrite) {
        IoResult w = doWriteStep();
        if (w == IO_DATA)
            return 1;
        if (w == IO_FAIL) {
            if (!doRead)
                return 0;
            // The peer may still have said why it went away.
            doWrite = false;
        }
    } else {
        // The peer may need the held bytes before it can answer, so they go out before the read.
        PushHeld();
        int r = afterRead(doReadStep());
        if (r >= 0)
            return r;
    }
    // After a failed write this releases what earlier writes left behind. If the write merely
    // would block, the hold stays, as more bytes are about to follow.
    if (!doWrite)
        PushHeld();
    if (doRead)
        AckNow();

    NetWaitBounds bounds(GetMaxWait());
    for (;;) {
        // Only writing, the callback is not asked unless the wait is bounded.
        int wait = bounds.Next(doRead || bounds.MaxWait() > 0 ? breakCallback : nullptr);
        int n = selector->Select(doRead, doWrite, wait);
        if (n < 0) {
            re->Sys("select", "socket");
            return 0;
        }
        // No descriptor became ready in this slice of the wait. Either the whole limit is used up,
        // the callback breaks the call, or another slice begins. The limit is kept in milliseconds
        // and reported in seconds: 30000 appears as 30.
        if (n == 0) {
            if (bounds.Expired()) {
                lastRead = 0;
                re->Set(MsgRpc::MaxWait)
                    << (doRead ? "receive" : "send") << bounds.MaxWait() / 1000;
                return 0;
            }
            if (broken())
                return 0;
            continue;
        }
        // Asked even when the socket is ready, so a peer that keeps sending cannot keep a break
        // from being noticed.
        if (broken())
            return 0;

        bool readable = doRead && selector->Readable();
        bool writable = doWrite && selector->Writable();

        // With autotune at 0 a write goes first even if both directions are ready; any other value
        // sends that case to the branch below, which reads first.
        if (writable && (autotune == 0 || !readable)) {
            IoResult w = doWriteStep();
            if (w == IO_DATA && !readable)
                return 1;
            if (w == IO_AGAIN) {
                if (progress)
                    return 1;
                continue;
            }
            // With input waiting, a failed write still falls through to the read, which may fetch
            // the peer's last words. Otherwise se holds the error and the result is 0.
            if (!readable)
                return progress;
            int r = afterRead(doReadStep());
            if (r >= 0)
                return r;
            continue;
        }
        if (writable && readable) {
            // Reading first keeps a peer that is itself sending from
            // stalling on a full window.
            IoResult r = doReadStep();
            if (r == IO_EOF)
                return progress;
            IoResult w = doWriteStep();
            if (r == IO_DATA || w == IO_DATA)
                return 1;
            // Waits again only if both directions would block; a failure in either one ends the
            // call.
            if (r == IO_AGAIN && w == IO_AGAIN)
                continue;
            return progress;
        }
        if (readable) {
            int r = afterRead(doReadStep());
            if (r >= 0)
                return r;
        }
    }
}

void NetTcpTransport::PushHeld()
{
    if (!held || t < 0)
        return;
    held = false;
    // Asked once and then cached until the next SetupSocket. If the option cannot be read, nagle
    // becomes 0 and the toggling below is skipped.
    if (nagle < 0) {
        int nd = 0;
        socklen_t len = sizeof(nd);
        nagle = getsockopt(t, IPPROTO_TCP, TCP_NODELAY, &nd, &len) == 0 && !nd;
    }
    // The cork has to go first, because while it is set TCP_NODELAY does not push out a partial
    // segment.
    Uncork();
    int one = 1, zero = 0;
    if (nagle) {
        // Nagle's algorithm would keep the last small segment until the
        // peer acknowledges the one before it, and the peer waits for this
        // one: switching it off for a moment sends everything now. It is
        // on again for every write that follows.
        setsockopt(t, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        setsockopt(t, IPPROTO_TCP, TCP_NODELAY, &zero, sizeof(zero));
    }
}

void NetTcpTransport::Uncork()
{
    if (!corked || t < 0)
        return;
    corked = false;
    // Clearing the cork sends what MSG_MORE kept back.
    int zero = 0;
    setsockopt(t, IPPROTO_TCP, TCP_CORK, &zero, sizeof(zero));
}

void NetTcpTransport::AckNow()
{
    if (!ackDue || t < 0)
        return;
    ackDue = false;
    // Acknowledge what arrived before waiting for more, so that a peer
    // holding a small segment back under Nagle's algorithm need not wait
    // for our delayed acknowledgement. net.quickack asks for more: quick
    // acknowledgements after every read.
    int one = 1;
    setsockopt(t, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
}

void NetTcpTransport::Send(const char* buf, int len, Error* e)
{
    // Every byte is sent or the caller is told why not.
    if (!NetSendAll(this, buf, len, e) && !e->Test()) {
        errno = t < 0 ? EBADF : EPIPE;
        e->Net("write", "socket");
        e->Set(MsgRpc::TcpSend);
    }
}

int NetTcpTransport::Receive(char* buf, int len, Error* e)
{
    return NetReceiveOnce(this, buf, len, e);
}

int NetTcpTransport::IsAlive() { return t >= 0 && selector->PeerAlive(); }

void NetTcpTransport::Shutdown()
{
    // Only the connecting side half-closes, and only once; on an accepted socket this does
    // nothing.
    if (shutdownCalled || t < 0 || isAccepted)
        return;
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("%s NetTcpTransport shutdown %d\n", Prefix(), t);
    shutdown(t, SHUT_WR);
    shutdownCalled = true;
}

void NetTcpTransport::Close()
{
    if (t < 0)
        return;
    if (z9debug.Level(DT_NET) >= 1) {
        GetAddress(t, 2, myAddr);
        GetPeerAddress(t, 2, peerAddr);
        z9debug.printf(
            "%s NetTcpTransport %s closing %s\n", Prefix(), myAddr.Text(), peerAddr.Text());
        z9debug.printf("%s NetTcpTransport lastRead=%d\n", Prefix(), lastRead);
    }
    // After a read, the peer is given a limited time to close first. The one-byte read collects
    // its end of stream, and a failure there is only logged.
    if (lastRead) {
        int n = selector->Select(true, false, Z9Tunable::Get(Z9TUNE_NET_MAXCLOSEWAIT));
        if (n > 0) {
            char c;
            if (read(t, &c, 1) < 0 && z9debug.Level(DT_SSL) >= 1)
                z9debug.printf(
                    "%s NetTcpTransport::Close: read of FIN packet failed (ignored): %s\n",
                    Prefix(), ErrText());
        }
        SetQuickAck();
    }
    // The kernel's figures must be fetched while t is still open.
    if (z9debug.Level(DT_NET) >= 2) {
        StrBuf info;
        GetInfo(&info);
        z9debug.printf("tcp info: %s", info.Text());
    }
    CloseSocket();
}

void NetTcpTransport::CloseSocket()
{
    if (t < 0)
        return;
    Shutdown();
    close(t);
    // Marks the socket closed, so a descriptor number the system hands out again is not touched by
    // a later call.
    t = -1;
}

void NetTcpTransport::ClientMismatch(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!isAccepted || t < 0)
        return;
    // The check only peeks, so if the connection is kept, the bytes are still there for the first
    // real read.
    if (CheckForHandshake(t) == PeekSSL) {
        errno = EPROTO;
        e->Net("accept", "socket");
        e->Set(MsgRpc::TcpPeerSsl);
        CloseSocket();
    }
}

int NetTcpTransport::Peek(int fd, char* buf, int len)
{
    ssize_t n = recv(fd, buf, static_cast<size_t>(len), MSG_PEEK);
    // The socket does not block, so an empty queue is retried up to 200 times with a nap between.
    // Fewer bytes than asked for are returned as they are, without waiting for the rest.
    for (int i = 0; i < 200 && n < 0 && IsRetryError(errno); ++i) {
        Timer::Nap(1);
        n = recv(fd, buf, static_cast<size_t>(len), MSG_PEEK);
    }
    return static_cast<int>(n);
}

int NetTcpTransport::DuplexReady() { return Z9Tunable::Get(Z9TUNE_NET_AUTOTUNE) < 2; }

int NetTcpTransport::GetSendBuffering()
{
    int size = 0;
    socklen_t len = sizeof(size);
    int total;
    if (NetUtils::getsockopt(
            "NetTcpTransport", t, SOL_SOCKET, SO_SNDBUF, &size, &len, "SO_SNDBUF") < 0)
        total = 3072;
    else
        total = ThreeQuarters(size);
    // The low-water mark is taken off the usable space: a 16384-byte buffer with a mark of 1 gives
    // 12288 - 1 = 12287.
    int lowat = 0;
    len = sizeof(lowat);
    if (NetUtils::getsockopt(
            "NetTcpTransport", t, SOL_SOCKET, SO_SNDLOWAT, &lowat, &len, "SO_SNDLOWAT") == 0)
        total -= lowat;
    return total;
}

int NetTcpTransport::GetRecvBuffering()
{
    int size = 0;
    socklen_t len = sizeof(size);
    if (NetUtils::getsockopt(
            "NetTcpTransport", t, SOL_SOCKET, SO_RCVBUF, &size, &len, "SO_RCVBUF") < 0)
        return 3072;
    return ThreeQuarters(size);
}

StrPtr* NetTcpTransport::GetAddress(int flags)
{
    GetAddress(t, flags, myAddr);
    // Points at a member that the next call overwrites, so a caller that needs the text longer
    // must copy it.
    return &myAddr;
}

StrPtr* NetTcpTransport::GetPeerAddress(int flags)
{
    // Flag 4 answers from the port parser instead of the socket, and flag 2 then chooses host and
    // port over the host alone.
    if (flags & 4) {
        peerAddr = (flags & 2) ? portParser.HostPort() : portParser.Host();
        return &peerAddr;
    }
    GetPeerAddress(t, flags, peerAddr);
    return &peerAddr;
}

void NetTcpTransport::GetAddress(int fd, int flags, StrBuf& out)
{
    sockaddr_storage ss;
    if (!SockName(fd, ss, false)) {
        out.Set("unknown");
        return;
    }
    NetUtils::GetAddress(ss.ss_family, reinterpret_cast<sockaddr*>(&ss), flags, out);
}

void NetTcpTransport::GetPeerAddress(int fd, int flags, StrBuf& out)
{
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) {
        if (z9debug.Level(DT_NET) >= 1)
            z9debug.printf("Unable to get peer address: %s\n", ErrText());
        out.Set("unknown");
        return;
    }
    NetUtils::GetAddress(ss.ss_family, reinterpret_cast<sockaddr*>(&ss), flags, out);
}

int NetTcpTransport::GetPortNum(int fd)
{
    sockaddr_storage ss;
    return SockName(fd, ss, true) ? NetUtils::GetInPort(reinterpret_cast<sockaddr*>(&ss)) : -1;
}

bool NetTcpTransport::IsSockIPv6(int fd)
{
    sockaddr_storage ss;
    // Failure also gives false, so false does not prove an IPv4 socket.
    return SockName(fd, ss, true) && ss.ss_family == AF_INET6;
}

int NetTcpTransport::GetInfo(StrBuf* out)
{
    tcp_info ti;
    socklen_t len = sizeof(ti);
    // A kernel with a shorter tcp_info fills only part of the structure; the remaining fields then
    // print as 0.
    memset(&ti, 0, sizeof(ti));
    if (t < 0 || getsockopt(t, IPPROTO_TCP, TCP_INFO, &ti, &len) < 0)
        return 0;
    StrBuf& o = *out;
    auto num = [&](const char* label, long long v, const char* sep) {
        o << label << " " << v << sep;
    };
    num("retransmits", ti.tcpi_retransmits, "\t");
    num("probes", ti.tcpi_probes, "\t");
    num("backoff", ti.tcpi_backoff, "\n");
    o << "options";
    // Each bit adds one word, so a value of 3 prints "options timestamps sack".
    if (ti.tcpi_options & 1)
        o << " timestamps";
    if (ti.tcpi_options & 2)
        o << " sack";
    if (ti.tcpi_options & 4)
        o << " wscale";
    if (ti.tcpi_options & 8)
        o << " ecn";
    o << "\n";
    num("sscale", ti.tcpi_snd_wscale, "\t");
    num("rscale", ti.tcpi_rcv_wscale, "\n");
    // Linux gives rto, ato, rtt and rttvar in microseconds but the last_ fields in milliseconds;
    // all are printed unconverted.
    num("rto", ti.tcpi_rto, "\t");
    num("ato", ti.tcpi_ato, "\t");
    num("snd_mss", ti.tcpi_snd_mss, "\t");
    num("rcv_mss", ti.tcpi_rcv_mss, "\n");
    num("unacked", ti.tcpi_unacked, "\t");
    num("sacked", ti.tcpi_sacked, "\t");
    num("lost", ti.tcpi_lost, "\t");
    num("retrans", ti.tcpi_retrans, "\t");
    num("fackets", ti.tcpi_fackets, "\n");
    num("last_data_sent", ti.tcpi_last_data_sent, "\t");
    num("last_data_recv", ti.tcpi_last_data_recv, "\t");
    num("last_ack_recv", ti.tcpi_last_ack_recv, "\t\n");
    num("pmtu", ti.tcpi_pmtu, "\t");
    num("rcv_ssthresh", ti.tcpi_rcv_ssthresh, "\t");
    num("rtt", ti.tcpi_rtt, "\t");
    num("rttvar", ti.tcpi_rttvar, "\t\n");
    num("snd_ssthresh", ti.tcpi_snd_ssthresh, "\t");
    num("snd_cwnd", ti.tcpi_snd_cwnd, "\t");
    num("advmss", ti.tcpi_advmss, "\t");
    num("reordering", ti.tcpi_reordering, "\t\n");
    return 1;
}
