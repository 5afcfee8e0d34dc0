/*
 * Tests the TCP endpoint and transport over real sockets, nearly always on loopback: connecting,
 * listening, bounded waits, break callbacks, closing and socket options. Many tests use a Pair,
 * where the transport under test is t, its endpoint is ep and the other end is a plain descriptor,
 * peer, driven by raw reads and writes. The rest create endpoints directly, to look at failed or
 * pending connects and at the listening side. Tunables are set through static calls and so reach
 * beyond one test, which is why they are unset again after use. Time checks use a lower bound a
 * little under the nominal wait and a generous upper one.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "msgs/msgrpc.h"
#include "msgs/msgserver.h"
#include "net/netendpoint.h"
#include "net/netportparser.h"
#include "net/nettcpendpoint.h"
#include "net/nettcptransport.h"
#include "net/nettransport.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/net/netpeer.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

// Receives until n bytes came or the stream failed or ended.
std::string RecvN(NetTransport* t, size_t n, Error* e)
{
    // Asks for no more than is still missing, so bytes after the first n stay in the stream: for n
    // = 5000 the requests are at most 4096 and then 904. A result shorter than n means that the
    // stream failed or ended.
    std::string s;
    char buf[4096];
    while (s.size() < n) {
        size_t want = n - s.size() < sizeof(buf) ? n - s.size() : sizeof(buf);
        int got = t->Receive(buf, static_cast<int>(want), e);
        if (got <= 0)
            break;
        s.append(buf, static_cast<size_t>(got));
    }
    return s;
}

using Pair = TcpPair;

TEST(NetTcp, ConnectSendReceiveByEveryPrefix)
{
    // Patterns for the port text; %d takes the port of the test's own listener. They cover a
    // prefix in capitals, a port with no host and the prefixes that name two families.
    const char* forms[] = { "127.0.0.1:%d", "tcp:127.0.0.1:%d", "TCP4:localhost:%d", "%d",
        "localhost:%d", "tcp46:127.0.0.1:%d", "tcp64:localhost:%d",
        // Leading zeros do not make a port out of range.
        "127.0.0.1:000000%d" };
    for (const char* form : forms) {
        Pair p(form);
        ASSERT_TRUE(p.t) << form << ": " << Fmt(p.e);
        ASSERT_GE(p.peer, 0) << form;
        EXPECT_FALSE(p.e.Test()) << form << ": " << Fmt(p.e);

        p.t->Send("hello", 5, &p.e);
        EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
        EXPECT_EQ(ReadN(p.peer, 5), "hello") << form;
        WriteAll(p.peer, "world!");
        EXPECT_EQ(RecvN(p.t.get(), 6, &p.e), "world!") << form << ": " << Fmt(p.e);
    }
}

TEST(NetTcp, AddressesAndSocketFacts)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    std::string port = std::to_string(p.listener.port);
    // The system picks the local port during connect, so the test has to ask for it. The peer's
    // port is the listener's and is known.
    int local = p.t->GetPortNum();
    EXPECT_GT(local, 0);
    // Flag 2 adds the port to the address, 0 gives the address alone and 1 the host name.
    EXPECT_EQ(p.t->GetAddress(2)->Text(), "127.0.0.1:" + std::to_string(local));
    EXPECT_STREQ(p.t->GetAddress(0)->Text(), "127.0.0.1");
    EXPECT_EQ(p.t->GetPeerAddress(2)->Text(), "127.0.0.1:" + port);
    EXPECT_STREQ(p.t->GetPeerAddress(0)->Text(), "127.0.0.1");
    EXPECT_STREQ(p.t->GetPeerAddress(1)->Text(), "localhost");
    // Flag 4: the text of the port string.
    EXPECT_STREQ(p.t->GetPeerAddress(4)->Text(), "127.0.0.1");
    // 6 is 4 and 2 together: the text of the port string with the port added.
    EXPECT_EQ(p.t->GetPeerAddress(6)->Text(), "127.0.0.1:" + port);
    EXPECT_FALSE(p.t->IsSockIPv6());
    EXPECT_TRUE(p.t->HasAddress());
    EXPECT_FALSE(p.t->IsAccepted());
    EXPECT_GE(p.t->GetFd(), 0);
    EXPECT_GT(p.t->GetSendBuffering(), 0);
    EXPECT_GT(p.t->GetRecvBuffering(), 0);

    // Three quarters of what the kernel holds (less the send low mark),
    // also for sizes that four does not divide.
    int fd = p.t->GetFd();
    // Linux stores twice the size asked for, here 10002, which four does not divide. That tells
    // the order of the arithmetic apart: 10002 * 3 / 4 is 7501, while dividing first would give
    // 7500.
    int odd = 5001;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &odd, sizeof(odd));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &odd, sizeof(odd));
    auto opt = [fd](int name) {
        int v = 0;
        socklen_t len = sizeof(v);
        getsockopt(fd, SOL_SOCKET, name, &v, &len);
        return v;
    };
    int snd = opt(SO_SNDBUF), rcv = opt(SO_RCVBUF);
    // Guards the premise: with a multiple of four both orders agree and the checks below would
    // prove nothing about rounding.
    ASSERT_NE(snd % 4, 0);
    ASSERT_NE(rcv % 4, 0);
    // 3LL makes the product 64 bits wide, so a large buffer size cannot overflow before the
    // division.
    EXPECT_EQ(p.t->GetSendBuffering(), static_cast<int>(snd * 3LL / 4) - opt(SO_SNDLOWAT));
    EXPECT_EQ(p.t->GetRecvBuffering(), static_cast<int>(rcv * 3LL / 4));

    StrBuf host = p.ep->GetPrintableHost();
    EXPECT_STREQ(host.Text(), "127.0.0.1");
    EXPECT_STREQ(p.ep->GetHost()->Text(), "127.0.0.1");
    EXPECT_EQ(p.ep->IsSingle(), 0);
    EXPECT_EQ(p.ep->IsSSL(), 0);

    StrBuf info;
    ASSERT_TRUE(p.t->GetInfo(&info));
    std::string s = info.Text();
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // text begins with the word.
    EXPECT_EQ(s.rfind("retransmits ", 0), 0u) << s;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 8) << s;
    EXPECT_NE(s.find("\trcv_mss "), std::string::npos) << s;
    EXPECT_NE(s.find("\nsscale "), std::string::npos) << s;
    EXPECT_NE(s.find("reordering "), std::string::npos) << s;

    // Set after the connection was made and seen at once, then gone again after Unset: DuplexReady
    // looks at the tunable on each of these calls and keeps no copy from connect time.
    Z9Tunable::Set("net.autotune=2");
    EXPECT_EQ(p.t->DuplexReady(), 0);
    Z9Tunable::Unset("net.autotune");
    EXPECT_EQ(p.t->DuplexReady(), 1);
}

TEST(NetTcp, IPv6Loopback)
{
    // Tries whether this machine has an IPv6 loopback at all; without one the test is skipped, not
    // failed.
    RawListener probe(8, true);
    if (probe.fd < 0)
        GTEST_SKIP() << "no IPv6 loopback";
    // The address itself is IPv6, so both mixed prefixes must end up with an IPv6 socket whichever
    // family they name first.
    for (const char* form : { "tcp6:[::1]:%d", "[::1]:%d", "tcp64:[::1]:%d", "tcp46:[::1]:%d" }) {
        Pair p(form, true);
        ASSERT_TRUE(p.t) << form << ": " << Fmt(p.e);
        EXPECT_TRUE(p.t->IsSockIPv6());
        EXPECT_EQ(p.t->GetPeerAddress(2)->Text(), "[::1]:" + std::to_string(p.listener.port));
        EXPECT_STREQ(p.ep->GetPrintableHost().Text(), "[::1]");
        p.t->Send("x", 1, &p.e);
        EXPECT_EQ(ReadN(p.peer, 1), "x");
    }
}

TEST(NetTcp, ConnectFailuresNameTheAddress)
{
    // A port bound but not listening refuses connections, and no other
    // test can take it while this one holds it.
    int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    // The zeroed structure leaves port 0, which lets the kernel choose a free port at bind;
    // getsockname then reads the choice back.
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<struct sockaddr*>(&sin), sizeof sin), 0);
    socklen_t sl = sizeof sin;
    ASSERT_EQ(getsockname(held, reinterpret_cast<struct sockaddr*>(&sin), &sl), 0);
    const int freePort = ntohs(sin.sin_port);
    // first is the error expected at index 0, the cause. text is the whole formatted message, and
    // an empty one skips that comparison. Among the ports, 65536 is one past the largest 16-bit
    // value and 99999999999 does not fit in 32 bits either.
    struct Case {
        std::string port;
        const ErrorId* first;
        std::string text;
    } cases[] = {
        { "127.0.0.1:" + std::to_string(freePort), &MsgOs::Sys,
            "TCP connect to 127.0.0.1:" + std::to_string(freePort) +
                " failed.\nconnect: 127.0.0.1:" + std::to_string(freePort) +
                ": Connection refused" },
        { "127.0.0.1:65536", &MsgRpc::TcpPortInvalid,
            "TCP connect to 127.0.0.1:65536 failed.\nTCP port number 65536 is out of range." },
        { "127.0.0.1:99999999999", &MsgRpc::TcpPortInvalid, "" },
        { "a,b:1666", &MsgRpc::BadZ9Port,
            "TCP connect to a,b:1666 failed.\nZ9PORT for this server is not valid: a,b:1666." },
        { "", &MsgServer::PortMissing, "" },
        // An explicit family never falls back to the other one.
        { "tcp4:[::1]:1666", &MsgRpc::NameResolve, "" },
        { "tcp6:127.0.0.1:1666", &MsgRpc::NameResolve, "" },
    };
    for (const Case& c : cases) {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(c.port.c_str(), &e));
        // Even a malformed port yields an endpoint; the failure is expected from Connect.
        ASSERT_TRUE(ep) << c.port;
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        EXPECT_FALSE(t) << c.port;
        // The cause is stored first and the connect failure is added after it, though the
        // formatted text prints them the other way round.
        EXPECT_TRUE(e.CheckIdi(0, *c.first)) << c.port << ": " << Fmt(e);
        EXPECT_TRUE(e.CheckIds(MsgRpc::TcpConnect)) << c.port << ": " << Fmt(e);
        if (!c.text.empty()) {
            EXPECT_EQ(Fmt(e), c.text);
        }
    }
    close(held);
}

TEST(NetTcp, NoShellSeesTheHostText)
{
    char dir[] = "/tmp/z9netshXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string mark = std::string(dir) + "/made";
    // Were the host part handed to a shell, the command in it would create the file that is looked
    // for below.
    std::string port = "$(touch " + mark + "):1666";
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port.c_str(), &e));
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    EXPECT_FALSE(t);
    EXPECT_TRUE(e.CheckIds(MsgRpc::TcpConnect)) << Fmt(e);
    EXPECT_NE(access(mark.c_str(), F_OK), 0);
    rmdir(dir);
}

TEST(NetTcp, MaxWaitEndsASilentReceive)
{
    // The bound comes once from SetMaxWait, in milliseconds, and once from the tunable, in
    // seconds. The false round goes first, before the tunable has been set.
    for (bool tunable : { false, true }) {
        Pair p;
        ASSERT_TRUE(p.t) << Fmt(p.e);
        if (tunable)
            Z9Tunable::Set("net.maxwait=1");
        else
            p.t->SetMaxWait(1500);
        char buf[16];
        auto t0 = Clock::now();
        int n = p.t->Receive(buf, sizeof(buf), &p.e);
        long long ms = MsSince(t0);
        Z9Tunable::Unset("net.maxwait");
        EXPECT_LT(n, 0);
        EXPECT_TRUE(p.e.CheckIds(MsgRpc::MaxWait)) << Fmt(p.e);
        // The message counts whole seconds, so 1500 ms is also told as 1. The wait itself is not
        // cut down, which the lower limit of 1450 ms checks.
        EXPECT_EQ(Fmt(p.e), "TCP receive exceeded maximum configured duration of 1 seconds.");
        EXPECT_GE(ms, tunable ? 950 : 1450);
        EXPECT_LT(ms, 30000);
    }
}

TEST(NetTcp, MaxWaitTakenFromTheTunableOnFirstUse)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    NetTcpTransport* tt = static_cast<NetTcpTransport*>(p.t.get());
    // The tunable counts seconds and GetMaxWait milliseconds, so 7 becomes 7000. The first call
    // keeps that value, and the later change to 9 goes unseen.
    Z9Tunable::Set("net.maxwait=7");
    EXPECT_EQ(tt->GetMaxWait(), 7000);
    Z9Tunable::Set("net.maxwait=9");
    EXPECT_EQ(tt->GetMaxWait(), 7000);
    // A negative value drops what was kept, so the next call reads the tunable again and gives
    // 9000. Zero is a setting of its own and does not fall back to the tunable.
    tt->SetMaxWait(-1);
    EXPECT_EQ(tt->GetMaxWait(), 9000);
    tt->SetMaxWait(0);
    EXPECT_EQ(tt->GetMaxWait(), 0);
    Z9Tunable::Unset("net.maxwait");
}

TEST(NetTcp, BreakEndsAReceiveAndASendDoesNotAsk)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    // Three answers let the wait go on and the fourth ends it, hence the count of 4 below. The
    // send must not use up any of them.
    CountingBreak k(3, 20);
    p.t->SetBreak(&k);

    p.t->Send("data", 4, &p.e);
    EXPECT_FALSE(p.e.Test());
    EXPECT_EQ(k.asked.load(), 0);
    EXPECT_EQ(ReadN(p.peer, 4), "data");

    char buf[16];
    int n = p.t->Receive(buf, sizeof(buf), &p.e);
    EXPECT_LT(n, 0);
    EXPECT_TRUE(p.e.CheckIds(MsgRpc::Break)) << Fmt(p.e);
    EXPECT_EQ(Fmt(p.e), "TCP receive interrupted by client.");
    EXPECT_EQ(k.asked.load(), 4);

    // A callback that answers below 1 gets the slice, still bounded.
    CountingBreak zero(1, 0);
    p.t->SetBreak(&zero);
    // p.e still holds the first break and would satisfy the check without a second one.
    Error e2;
    EXPECT_LT(p.t->Receive(buf, sizeof(buf), &e2), 0);
    EXPECT_TRUE(e2.CheckIds(MsgRpc::Break)) << Fmt(e2);
}

TEST(NetTcp, DataWaitingStillMeetsADeadCallback)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    // Stops at the first question. The callback is asked before waiting data is handed over, so
    // Receive fails although "late" has been written.
    CountingBreak k(0, 20);
    p.t->SetBreak(&k);
    WriteAll(p.peer, "late");
    char buf[16];
    EXPECT_LT(p.t->Receive(buf, sizeof(buf), &p.e), 0);
    EXPECT_TRUE(p.e.CheckIds(MsgRpc::Break)) << Fmt(p.e);
}

TEST(NetTcp, PeerCloseMidStream)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    WriteAll(p.peer, "abc");
    p.ClosePeer();
    // The close travels separately from the test's own steps. Waiting until it has arrived makes
    // sure that IsAlive is asked with both the bytes and the end of the stream in place.
    ASSERT_TRUE(WaitPeerClosed(p.t->GetFd()));
    EXPECT_EQ(p.t->IsAlive(), 1) << "bytes are still waiting";
    char buf[16];
    EXPECT_EQ(p.t->Receive(buf, sizeof(buf), &p.e), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(p.t->IsAlive(), 0);
    // An orderly end of the stream is 0 with no error, unlike a timeout or a break, which are
    // negative and set one.
    EXPECT_EQ(p.t->Receive(buf, sizeof(buf), &p.e), 0);
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);

    // Writing to the gone peer fails with an error, not a signal.
    Error se;
    std::string big(1 << 20, 'x');
    // The first writes after the peer has gone can still succeed, because the kernel takes the
    // data before the peer's reset comes back. The loop goes on until an error shows, for at most
    // 20 sends of 1 MiB.
    for (int i = 0; i < 20 && !se.Test(); ++i)
        p.t->Send(big.data(), static_cast<int>(big.size()), &se);
    EXPECT_TRUE(se.CheckIds(MsgRpc::TcpSend)) << Fmt(se);
}

TEST(NetTcp, ReceiveIntoNoRoomReturnsAtOnce)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    char buf[1];
    // The peer has sent nothing, so a Receive that waited for input before looking at the size
    // would be stuck here.
    EXPECT_EQ(p.t->Receive(buf, 0, &p.e), 0);
    EXPECT_FALSE(p.e.Test());
    NetIoPtrs io;
    EXPECT_EQ(p.t->SendOrReceive(io, &p.e, &p.e), 0);
}

TEST(NetTcp, SendOrReceiveMovesBothWays)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    // The peer sends first, so the exchange finds input while writing.
    WriteAll(p.peer, "incoming");
    std::string out = "outgoing";
    char in[64];
    // SendOrReceive moves sendPtr and recvPtr forward in this object as bytes pass, so calling it
    // again with the same io continues where the last call stopped.
    NetIoPtrs io;
    io.sendPtr = out.data();
    io.sendEnd = out.data() + out.size();
    io.recvPtr = in;
    io.recvEnd = in + sizeof(in);
    Error se, re;
    p.t->SetMaxWait(5000);
    // One call may move just a part, or one direction alone. The loop ends when everything is sent
    // and the 8 bytes of "incoming" are in; 20 rounds keep a stuck exchange from looping for ever.
    for (int i = 0; i < 20 && (io.sendPtr < io.sendEnd || io.recvPtr - in < 8); ++i)
        ASSERT_TRUE(p.t->SendOrReceive(io, &se, &re)) << Fmt(se) << Fmt(re);
    EXPECT_EQ(io.sendPtr, io.sendEnd);
    EXPECT_EQ(std::string(in, static_cast<size_t>(io.recvPtr - in)), "incoming");
    EXPECT_EQ(ReadN(p.peer, 8), "outgoing");
}

TEST(NetTcp, DescriptorAbove1023)
{
    rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < 2100) {
        // The soft limit may be raised without privilege as far as the hard one. If that is below
        // 2100, the duplication further down may fail, and the test is then skipped.
        rl.rlim_cur = rl.rlim_max < 2100 ? rl.rlim_max : 2100;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    RawListener l;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(l.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // Gives the lowest free descriptor from 2000 up. The fd_set of select has room for descriptors
    // up to 1023, so a wait built on it could not handle this one.
    int high = fcntl(s, F_DUPFD_CLOEXEC, 2000);
    if (high < 0)
        GTEST_SKIP() << "cannot open descriptors that high";
    // The duplicate keeps the connection open by itself.
    close(s);
    ASSERT_GE(high, 2000);
    int peer = l.Accept();
    ASSERT_GE(peer, 0);

    // Built right on the descriptor, with no endpoint, since an endpoint would open its own socket
    // with a low number.
    NetTcpTransport t(high, false);
    Error e;
    t.Send("high", 4, &e);
    EXPECT_EQ(ReadN(peer, 4), "high");
    WriteAll(peer, "back");
    char buf[8];
    t.SetMaxWait(5000);
    EXPECT_EQ(t.Receive(buf, 4, &e), 4) << Fmt(e);
    EXPECT_EQ(std::string(buf, 4), "back");
    EXPECT_EQ(t.IsAlive(), 1);

    // The bounded wait works on it too.
    t.SetMaxWait(300);
    EXPECT_LT(t.Receive(buf, 4, &e), 0);
    EXPECT_TRUE(e.CheckIds(MsgRpc::MaxWait)) << Fmt(e);
    close(peer);
}

TEST(NetTcp, CloseWaitsForThePeerOnlyAfterARead)
{
    // A minute, far above the limits checked in the next two blocks, so a close that waited out
    // the full time cannot pass for a quick one.
    Z9Tunable::Set("net.maxclosewait=60000");
    {
        // The last operation was a write: no wait at all.
        Pair p;
        ASSERT_TRUE(p.t) << Fmt(p.e);
        p.t->Send("bye", 3, &p.e);
        auto t0 = Clock::now();
        p.t->Close();
        EXPECT_LT(MsSince(t0), 5000);
        EXPECT_EQ(p.t->GetFd(), -1);
        // Asks for more than was sent: getting exactly "bye" shows that the data survived the
        // close and that the stream then ended.
        EXPECT_EQ(ReadN(p.peer, 16), "bye");
    }
    {
        // After a read the peer's close ends the wait.
        Pair p;
        ASSERT_TRUE(p.t) << Fmt(p.e);
        WriteAll(p.peer, "x");
        char c;
        EXPECT_EQ(p.t->Receive(&c, 1, &p.e), 1);
        p.ClosePeer();
        auto t0 = Clock::now();
        p.t->Close();
        // Half of net.maxclosewait, so it was the peer's close that ended the wait and not the
        // limit.
        EXPECT_LT(MsSince(t0), 30000);
    }
    Z9Tunable::Set("net.maxclosewait=200");
    {
        // A peer that never closes costs at most net.maxclosewait.
        Pair p;
        ASSERT_TRUE(p.t) << Fmt(p.e);
        WriteAll(p.peer, "x");
        char c;
        EXPECT_EQ(p.t->Receive(&c, 1, &p.e), 1);
        auto t0 = Clock::now();
        p.t->Close();
        long long ms = MsSince(t0);
        EXPECT_GE(ms, 150);
        EXPECT_LT(ms, 30000);
        // Every exchange on a closed transport fails quietly.
        EXPECT_EQ(p.t->Receive(&c, 1, &p.e), 0);
        EXPECT_EQ(p.t->IsAlive(), 0);
    }
    Z9Tunable::Unset("net.maxclosewait");
}

TEST(NetTcp, ShutdownHalfClosesTheConnectingSide)
{
    Pair p;
    ASSERT_TRUE(p.t) << Fmt(p.e);
    p.t->Send("last", 4, &p.e);
    p.t->Shutdown(&p.e, &p.e);
    // A second Shutdown must do no harm.
    p.t->Shutdown(&p.e, &p.e);
    // ReadN stops short of 100 because the half-close ended this direction. The other direction
    // stays open, as the reply below shows.
    EXPECT_EQ(ReadN(p.peer, 100), "last");
    WriteAll(p.peer, "reply");
    char buf[8];
    p.t->SetMaxWait(5000);
    EXPECT_EQ(p.t->Receive(buf, 5, &p.e), 5) << Fmt(p.e);
}

// Holds the listener's queue full, so that one more connect stays pending.
struct FullListener {
    FullListener() : l(0)
    {
        for (int i = 0; i < 4; ++i) {
            // Nothing accepts from l, so these connects fill its queue. They do not block, since
            // those that find no room would hang the constructor; for the same reason the result
            // of connect is not looked at.
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a;
            memset(&a, 0, sizeof(a));
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(l.port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            held.push_back(s);
        }
    }
    ~FullListener()
    {
        // The sockets stay open for the whole life of the object, because closing them earlier
        // could make room in the queue.
        for (int s : held)
            close(s);
    }
    RawListener l;
    std::vector<int> held;
};

TEST(NetTcp, ConnectHonoursMaxWaitAndBreak)
{
    FullListener full;
    std::string port = full.l.Port();
    {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port.c_str(), &e));
        // The bounds belong to the endpoint here, as there is no transport yet while the connect
        // is pending.
        ep->SetMaxWait(1000);
        auto t0 = Clock::now();
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        long long ms = MsSince(t0);
        EXPECT_FALSE(t);
        EXPECT_TRUE(e.CheckIds(MsgRpc::MaxWait)) << Fmt(e);
        EXPECT_EQ(Fmt(e),
            "TCP connect to " + port +
                " failed.\nTCP connect exceeded maximum configured duration of 1 seconds.");
        EXPECT_GE(ms, 950);
        EXPECT_LT(ms, 30000);
    }
    {
        Error e;
        // As in a receive, a first argument of 2 means that the third question ends the wait.
        CountingBreak k(2, 30);
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port.c_str(), &e));
        ep->SetBreak(&k);
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        EXPECT_FALSE(t);
        EXPECT_TRUE(e.CheckIds(MsgRpc::Break)) << Fmt(e);
        EXPECT_EQ(k.asked.load(), 3);
    }
    {
        // The tunable bounds the connect too.
        Z9Tunable::Set("net.maxwait=1");
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(("tcp46:" + port).c_str(), &e));
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        // Unset once Connect has returned, since the bound is needed while the connect is pending.
        Z9Tunable::Unset("net.maxwait");
        EXPECT_FALSE(t);
        EXPECT_TRUE(e.CheckIds(MsgRpc::MaxWait)) << Fmt(e);
    }
    {
        // A maximum wait of more milliseconds than an int holds still
        // bounds nothing sooner than the break.
        Z9Tunable::Set("net.maxwait=2147483647");
        Error e;
        CountingBreak k(1, 20);
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port.c_str(), &e));
        ep->SetBreak(&k);
        std::unique_ptr<NetTransport> t(ep->Connect(&e));
        Z9Tunable::Unset("net.maxwait");
        EXPECT_FALSE(t);
        // 2147483647 seconds are 2147483647000 ms; kept to 32 bits that would wrap to -1000. A
        // Break here, and not a MaxWait, shows that the bound did not run out early.
        EXPECT_TRUE(e.CheckIds(MsgRpc::Break)) << Fmt(e);
    }
}

TEST(NetTcp, EndpointBoundsPassToTheTransport)
{
    RawListener l;
    Error e;
    // Declared before ep and t, so it is destroyed after them: the transport keeps the pointer, as
    // the check on GetBreak shows, not a copy.
    CountingBreak k(1, 10);
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(l.Port().c_str(), &e));
    ep->SetBreak(&k);
    ep->SetMaxWait(4000);
    std::unique_ptr<NetTransport> t(ep->Connect(&e));
    ASSERT_TRUE(t) << Fmt(e);
    NetTcpTransport* tt = static_cast<NetTcpTransport*>(t.get());
    EXPECT_EQ(tt->GetBreak(), &k);
    EXPECT_EQ(tt->GetMaxWait(), 4000);
    EXPECT_TRUE(tt->GetPortParser() == ep->GetPortParser());
}

TEST(NetTcp, SocketOptionsFollowTheTunables)
{
    auto opt = [](int fd, int level, int name) {
        // Starts at -1 so that a failed getsockopt cannot pass for an option that is off, which
        // reads as 0.
        int v = -1;
        socklen_t len = sizeof(v);
        getsockopt(fd, level, name, &v, &len);
        return v;
    };
    {
        // The options are put on the socket while Pair connects, so the tunables have to be set
        // before it. The kernel keeps the values, and the tunables can be unset as soon as the
        // pair exists.
        Z9Tunable::Set("net.nagle=0");
        Z9Tunable::Set("net.keepalive.idle=77");
        Pair p;
        Z9Tunable::Unset("net.nagle");
        Z9Tunable::Unset("net.keepalive.idle");
        ASSERT_TRUE(p.t) << Fmt(p.e);
        int fd = p.t->GetFd();
        EXPECT_NE(opt(fd, IPPROTO_TCP, TCP_NODELAY), 0);
        EXPECT_NE(opt(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
        EXPECT_EQ(opt(fd, IPPROTO_TCP, TCP_KEEPIDLE), 77);
        // No tunable is set for the count and the interval, so 6 and 20 are what the code uses by
        // itself. With an idle time of 77 seconds, a dead peer is noticed after about 77 + 6 * 20
        // = 197 seconds.
        EXPECT_EQ(opt(fd, IPPROTO_TCP, TCP_KEEPCNT), 6);
        EXPECT_EQ(opt(fd, IPPROTO_TCP, TCP_KEEPINTVL), 20);
        EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    }
    {
        Z9Tunable::Set("net.keepalive.disable=1");
        Pair p;
        Z9Tunable::Unset("net.keepalive.disable");
        ASSERT_TRUE(p.t) << Fmt(p.e);
        EXPECT_EQ(opt(p.t->GetFd(), SOL_SOCKET, SO_KEEPALIVE), 0);
        EXPECT_EQ(opt(p.t->GetFd(), IPPROTO_TCP, TCP_NODELAY), 0);
    }
}

TEST(NetTcp, ListenAcceptAndTheServingSide)
{
    Error e;
    // Port 0 lets the system choose. The listen address then tells the real port, and the client
    // connects to that text.
    std::unique_ptr<NetEndPoint> server(NetEndPoint::Create("127.0.0.1:0", &e));
    server->Listen(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(server->IsAccepted());
    std::string addr = server->GetListenAddress(2)->Text();
    ASSERT_EQ(addr.rfind("127.0.0.1:", 0), 0u) << addr;
    StrBuf copy;
    server->GetListenAddress(2, copy);
    EXPECT_EQ(addr, copy.Text());

    std::unique_ptr<NetEndPoint> client(NetEndPoint::Create(addr.c_str(), &e));
    // This works in a single thread because the kernel completes the handshake from the listen
    // queue; Accept picks up the finished connection afterwards.
    std::unique_ptr<NetTransport> c(client->Connect(&e));
    ASSERT_TRUE(c) << Fmt(e);
    // Good for far more questions than this accept needs, so it does not end the wait.
    CountingBreak alive(1000, 20);
    std::unique_ptr<NetTransport> s(server->Accept(&alive, &e));
    ASSERT_TRUE(s) << Fmt(e);
    EXPECT_TRUE(s->IsAccepted());
    // Both ends must agree: the peer seen by the server is the client's own local address.
    EXPECT_EQ(s->GetPeerAddress(2)->Text(), std::string(c->GetAddress(2)->Text()));

    c->Send("ping", 4, &e);
    char buf[8];
    s->SetMaxWait(5000);
    EXPECT_EQ(s->Receive(buf, 4, &e), 4) << Fmt(e);
    s->Send("pong", 4, &e);
    c->SetMaxWait(5000);
    EXPECT_EQ(c->Receive(buf, 4, &e), 4) << Fmt(e);
    EXPECT_EQ(std::string(buf, 4), "pong");
    // The accepted side never half-closes.
    s->Shutdown(&e, &e);
    s->Send("more", 4, &e);
    EXPECT_EQ(c->Receive(buf, 4, &e), 4) << Fmt(e);

    // A callback that says stop ends the wait for a connection.
    CountingBreak dead(0, 20);
    Error be;
    // No client is connecting now, so the callback is what ends this wait.
    EXPECT_FALSE(server->Accept(&dead, &be));
    EXPECT_TRUE(be.CheckIds(MsgRpc::Break)) << Fmt(be);

    server->Unlisten();
    EXPECT_EQ(server->GetFd(), -1);
    // The address outlives the listening socket and can still be asked for after Unlisten.
    StrBuf kept;
    server->GetListenAddress(2, kept);
    EXPECT_EQ(addr, kept.Text());

    Error ce;
    std::unique_ptr<NetEndPoint> check(NetEndPoint::Create("127.0.0.1:0", &ce));
    check->ListenCheck(&ce);
    EXPECT_FALSE(ce.Test()) << Fmt(ce);
    // This address is reserved for documentation and does not belong to the machine, so it cannot
    // be bound. ce was checked to be empty just before, so the error comes from this endpoint.
    std::unique_ptr<NetEndPoint> bad(NetEndPoint::Create("203.0.113.9:0", &ce));
    bad->ListenCheck(&ce);
    EXPECT_TRUE(ce.Test());
}

TEST(NetTcp, ListenOnABusyPortFails)
{
    // Holds the port, so that Listen cannot have it. The failed endpoint must not keep a
    // descriptor.
    RawListener l;
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(l.Port().c_str(), &e));
    ep->Listen(&e);
    EXPECT_TRUE(e.CheckIds(MsgRpc::TcpListen)) << Fmt(e);
    EXPECT_EQ(ep->GetFd(), -1);
}

TEST(NetTcp, HandshakeCheckOnTheAcceptedSide)
{
    // Three bytes are enough to decide. After the same first two, a third byte of 1 or 4 gives
    // PeekSSL and 5 gives PeekCleartext. With two bytes the question stays open, and the result is
    // PeekTimeout.
    struct Case {
        std::string first;
        PeekResults want;
    } cases[] = {
        { std::string("\x16\x03\x01\x02", 4), PeekSSL },
        { std::string("\x16\x03\x04", 3), PeekSSL },
        { std::string("\x16\x03\x05", 3), PeekCleartext },
        { std::string("\x16\x03", 2), PeekTimeout },
        { "GET", PeekCleartext },
    };
    for (const Case& c : cases) {
        Error e;
        std::unique_ptr<NetEndPoint> server(NetEndPoint::Create("127.0.0.1:0", &e));
        server->Listen(&e);
        std::unique_ptr<NetEndPoint> client(
            NetEndPoint::Create(server->GetListenAddress(2)->Text(), &e));
        std::unique_ptr<NetTransport> ct(client->Connect(&e));
        ASSERT_TRUE(ct) << Fmt(e);
        std::unique_ptr<NetTransport> st(server->Accept(nullptr, &e));
        ASSERT_TRUE(st) << Fmt(e);
        ct->Send(c.first.data(), static_cast<int>(c.first.size()), &e);
        // Wait until the bytes are there to peek at.
        st->SetMaxWait(5000);
        pollfd pf = { st->GetFd(), POLLIN, 0 };
        ASSERT_EQ(poll(&pf, 1, 5000), 1);
        EXPECT_EQ(st->CheckForHandshake(st->GetFd()), c.want) << c.first.size();
        Error me;
        // Judges the same connection: for PeekSSL it sets an error and closes the transport, and
        // for the other results it leaves both the error and the descriptor as they were.
        st->ClientMismatch(&me);
        if (c.want == PeekSSL) {
            EXPECT_TRUE(me.CheckIds(MsgRpc::TcpPeerSsl)) << Fmt(me);
            EXPECT_EQ(st->GetFd(), -1);
        } else {
            EXPECT_FALSE(me.Test()) << Fmt(me);
            EXPECT_GE(st->GetFd(), 0);
        }
    }
}

TEST(NetTcp, LocalHostAndUnixSockets)
{
    // With no host, or just a port, the address means this machine. An rsh: port counts as local
    // as well, whatever its command.
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("", AT_CONNECT));
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("1666", AT_CONNECT));
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("rsh:anything", AT_CONNECT));
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("127.0.0.1:1666", AT_CONNECT));
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("[::1]:1666", AT_CONNECT));
    EXPECT_TRUE(NetTcpEndPoint::IsLocalHost("localhost:1666", AT_CONNECT));
    EXPECT_FALSE(NetTcpEndPoint::IsLocalHost("203.0.113.9:1666", AT_CONNECT));

    Error e;
    // The failure is told twice, by the -1 in place of a descriptor and by the error.
    EXPECT_EQ(NetTcpEndPoint::OpenUnixSocket(StrBuf(""), e), -1);
    EXPECT_EQ(Fmt(e), "Fail to setup Unix-domain socket during open with error: invalid filename.");
}

} // namespace
