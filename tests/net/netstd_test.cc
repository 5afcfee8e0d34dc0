/*
 * Tests the transports that talk to a child process over its standard streams, through endpoints
 * whose port text starts with rsh: or jsh:. Each test builds a Stdio, which creates the endpoint
 * and connects, and then checks the bytes, errors or exit status that come back. One test uses
 * this same binary as the child: a static initializer sees an environment variable, serves a
 * single exchange and exits before any test starts. A child that reads until the end of its input
 * has to lose the transport first and be waited for second, or the wait would not end.
 */
#include "net/netstd.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "msgs/msgrpc.h"
#include "msgs/msgsupp.h"
#include "net/netbuffer.h"
#include "net/netendpoint.h"
#include "support/error.h"
#include "sys/runcommand.h"
#include "tests/net/netpeer.h"

namespace {

using namespace nettest;

// This program is also the serving side of its own stdio transports: run
// with Z9_NETSTD_SERVE=rsh:N or jsh:N it serves one connection on its
// standard streams, sending N pattern bytes before it reads N, and exits.
int ServeStdio(const char* how)
{
    // Both prefixes are four characters long, so the count starts at how + 4 either way:
    // "rsh:716800" gives false and 716800. Anything that does not start with "jsh:" is served as
    // rsh.
    bool jsh = strncmp(how, "jsh:", 4) == 0;
    size_t n = strtoul(how + 4, nullptr, 10);
    Error e;
    NetStdioEndPoint ep(jsh, &e);
    ep.Listen(&e);
    NetTransport* t = ep.Accept(nullptr, &e);
    // The exit status is all the parent gets to see, so each failure has its own: 4 for no
    // accepted transport, 5 for a short receive, 3 for wrong bytes or an error left in e.
    if (!t || !t->IsAccepted())
        return 4;
    t->SetMaxWait(30000);
    NetBuffer b(t);
    std::string data = Pattern(n);
    b.Send(data.data(), static_cast<int>(n), &e);
    std::string got(n, '\0');
    if (b.Receive(got.data(), static_cast<int>(n), &e) != static_cast<int>(n))
        return 5;
    // Flushed before the result is worked out, so that a failure while writing out the rest still
    // turns the status into 3.
    b.Flush(&e, &e);
    return got == data && !e.Test() ? 0 : 3;
}

// Runs during static initialization, ahead of main, so a serving child never reaches the test
// runner. _exit leaves without running static destructors or exit handlers. In an ordinary run the
// variable is not set and this is just 0.
const int serving = [] {
    const char* how = getenv("Z9_NETSTD_SERVE");
    if (how)
        _exit(ServeStdio(how));
    return 0;
}();

std::string SelfExe()
{
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string.
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// One connection to a child. When Create gives no endpoint, or Connect no transport, t stays null
// and e holds the reason, so tests check t before they use it.
struct Stdio {
    explicit Stdio(const std::string& port)
    {
        ep.reset(NetEndPoint::Create(port.c_str(), &e));
        if (ep)
            t.reset(ep->Connect(&e));
    }
    ~Stdio()
    {
        // The child sees the end of its input and goes; then it is reaped.
        t.reset();
        ep.reset();
    }
    // Drops the transport first so that the child can see the end of its input, then waits. A test
    // that has released t must close its buffer itself before calling this. Gives -1 when there is
    // no stdio endpoint or no child.
    int ChildExit()
    {
        t.reset();
        NetStdioEndPoint* s = dynamic_cast<NetStdioEndPoint*>(ep.get());
        return s && s->GetChild() ? s->GetChild()->WaitChild() : -1;
    }
    Error e;
    std::unique_ptr<NetEndPoint> ep;
    std::unique_ptr<NetTransport> t;
};

// The parameter is the prefix without its colon; each test puts mode + ":" in front of a command
// to make the port text.
class StdioKinds : public ::testing::TestWithParam<const char*> { };

TEST_P(StdioKinds, EchoesThroughABuffer)
{
    std::string mode = GetParam();
    Stdio s(mode + ":" + StdioCommand(mode, "echo"));
    ASSERT_TRUE(s.t) << Fmt(s.e);
    EXPECT_FALSE(s.t->HasAddress());
    EXPECT_FALSE(s.t->IsAccepted());
    EXPECT_EQ(s.t->GetSendBuffering(), 2048);
    EXPECT_EQ(s.t->GetRecvBuffering(), 2048);
    EXPECT_STREQ(s.t->GetAddress(2)->Text(), "unknown");
    EXPECT_EQ(s.ep->IsSingle(), 1);
    EXPECT_EQ(s.t->IsAlive(), 1);

    // After release() s.t is null, so ~Stdio does not delete the pointer that the buffer now works
    // with.
    NetTransport* raw = s.t.release();
    raw->SetMaxWait(30000);
    NetBuffer b(raw);
    // 3000 is more than the 2048 of buffering checked above, and 200000 more than the 65536 bytes
    // a Linux pipe holds by default. Nothing is flushed by hand, so Receive has to push out what
    // Send left behind, or the echo would have nothing to answer.
    for (size_t n : { 1u, 5u, 3000u, 200000u }) {
        std::string data = Pattern(n);
        b.Send(data.data(), static_cast<int>(n), &s.e);
        std::string got(n, '\0');
        ASSERT_EQ(b.Receive(got.data(), static_cast<int>(n), &s.e), static_cast<int>(n))
            << Fmt(s.e);
        EXPECT_EQ(got, data) << n;
    }
    // Ends the child's input; the echoing child would otherwise go on reading and the wait below
    // would hang.
    b.Close();
    NetStdioEndPoint* ep = dynamic_cast<NetStdioEndPoint*>(s.ep.get());
    ASSERT_TRUE(ep);
    EXPECT_EQ(ep->GetChild()->WaitChild(), 0);
}

TEST_P(StdioKinds, BothSidesSendMoreThanAPipeHolds)
{
    std::string mode = GetParam();
    // 524288 bytes, eight times the default capacity of a Linux pipe. With both sides writing
    // first, a sender that did not read meanwhile could stall with both pipes full.
    const size_t n = 512 * 1024;
    Stdio s(mode + ":" + StdioCommand(mode, "blast", std::to_string(n)));
    ASSERT_TRUE(s.t) << Fmt(s.e);
    NetTransport* raw = s.t.release();
    raw->SetMaxWait(30000);
    NetBuffer b(raw);
    std::string data = Pattern(n);
    b.Send(data.data(), static_cast<int>(n), &s.e);
    ASSERT_FALSE(s.e.Test()) << Fmt(s.e);
    std::string got(n, '\0');
    ASSERT_EQ(b.Receive(got.data(), static_cast<int>(n), &s.e), static_cast<int>(n)) << Fmt(s.e);
    EXPECT_EQ(got, data);
    b.Flush(&s.e, &s.e);
    b.Close();
    EXPECT_EQ(s.ChildExit(), 0);
}

TEST_P(StdioKinds, BothSidesOfOurOwn)
{
    std::string mode = GetParam();
    const size_t n = 700 * 1024;
    std::string how = mode + ":" + std::to_string(n);
    // The child takes its environment when it is started, inside the Stdio constructor, so the
    // variable is set just around that line. For rsh the value is "rsh:716800". Left in place, it
    // would turn later runs of this binary into servers too.
    setenv("Z9_NETSTD_SERVE", how.c_str(), 1);
    Stdio s(mode + ":" + SelfExe());
    unsetenv("Z9_NETSTD_SERVE");
    ASSERT_TRUE(s.t) << Fmt(s.e);
    NetTransport* raw = s.t.release();
    raw->SetMaxWait(30000);
    NetBuffer b(raw);
    std::string data = Pattern(n);
    b.Send(data.data(), static_cast<int>(n), &s.e);
    std::string got(n, '\0');
    ASSERT_EQ(b.Receive(got.data(), static_cast<int>(n), &s.e), static_cast<int>(n)) << Fmt(s.e);
    EXPECT_EQ(got, data);
    b.Flush(&s.e, &s.e);
    EXPECT_FALSE(s.e.Test()) << Fmt(s.e);
    b.Close();
    EXPECT_EQ(s.ChildExit(), 0);
}

TEST_P(StdioKinds, ShortWritesAreResumed)
{
    std::string mode = GetParam();
    const size_t n = 4 * 1024 * 1024;
    Stdio s(mode + ":" + StdioCommand(mode, "count", std::to_string(n)));
    ASSERT_TRUE(s.t) << Fmt(s.e);
    s.t->SetMaxWait(30000);
    std::string data = Pattern(n);
    // Goes straight to the transport, without a NetBuffer, so this one call has to carry on after
    // each partial write until all 4194304 bytes are out. The child then answers with the count it
    // read.
    s.t->Send(data.data(), static_cast<int>(n), &s.e);
    ASSERT_FALSE(s.e.Test()) << Fmt(s.e);
    std::string reply;
    char buf[32];
    // The reply may arrive in pieces, so it is collected up to its newline.
    while (reply.find('\n') == std::string::npos) {
        int got = s.t->Receive(buf, sizeof(buf), &s.e);
        ASSERT_GT(got, 0) << Fmt(s.e);
        reply.append(buf, static_cast<size_t>(got));
    }
    EXPECT_EQ(reply, std::to_string(n) + "\n");
}

TEST_P(StdioKinds, BreakAndMaxWaitEndASilentReceive)
{
    std::string mode = GetParam();
    Stdio s(mode + ":" + StdioCommand(mode, "silent"));
    ASSERT_TRUE(s.t) << Fmt(s.e);
    // With 2 as the first argument the callback is asked three times: two answers let the wait go
    // on and the third ends it.
    CountingBreak k(2, 20);
    s.t->SetBreak(&k);
    char buf[8];
    // The break ends the wait with 0, the error telling why.
    EXPECT_EQ(s.t->Receive(buf, sizeof(buf), &s.e), 0);
    EXPECT_TRUE(s.e.CheckIds(MsgRpc::Break)) << Fmt(s.e);
    EXPECT_EQ(Fmt(s.e), "TCP receive interrupted by client.");
    EXPECT_EQ(k.asked.load(), 3);

    // A send does not ask the callback.
    s.t->Send("x", 1, &s.e);
    EXPECT_EQ(k.asked.load(), 3);

    s.t->SetBreak(nullptr);
    s.t->SetMaxWait(400);
    // A fresh Error, because s.e still holds the break from above.
    Error e;
    EXPECT_EQ(s.t->Receive(buf, sizeof(buf), &e), 0);
    EXPECT_TRUE(e.CheckIds(MsgRpc::MaxWait)) << Fmt(e);
}

TEST_P(StdioKinds, PeerEndsAfterItsLastWords)
{
    std::string mode = GetParam();
    Stdio s(mode + ":" + StdioCommand(mode, "sendclose", "hi"));
    ASSERT_TRUE(s.t) << Fmt(s.e);
    NetStdioEndPoint* ep = dynamic_cast<NetStdioEndPoint*>(s.ep.get());
    ASSERT_TRUE(ep);
    // Waiting with the transport still open works here because this child ends by itself and its
    // two bytes fit in the pipe, where they outlive it.
    EXPECT_EQ(ep->GetChild()->WaitChild(), 0);
    EXPECT_EQ(s.t->IsAlive(), 1) << "its bytes are still waiting";
    char buf[8];
    EXPECT_EQ(s.t->Receive(buf, sizeof(buf), &s.e), 2);
    EXPECT_EQ(std::string(buf, 2), "hi");
    EXPECT_EQ(s.t->IsAlive(), 0);
    EXPECT_EQ(s.t->Receive(buf, sizeof(buf), &s.e), 0);
    EXPECT_FALSE(s.e.Test()) << Fmt(s.e);

    // Writing to the ended child fails with an error; the process lives.
    Error se;
    std::string big(1 << 20, 'x');
    s.t->Send(big.data(), static_cast<int>(big.size()), &se);
    EXPECT_TRUE(se.CheckIds(MsgRpc::TcpSend)) << Fmt(se);
}

INSTANTIATE_TEST_SUITE_P(RshAndJsh, StdioKinds, ::testing::Values("rsh", "jsh"));

TEST(NetStdio, CommandsThatCannotRun)
{
    struct Case {
        const char* port;
        // Null means that any error will do.
        const ErrorId* err;
    } cases[] = {
        { "rsh:/nonexistent/program -x", nullptr },
        { "jsh:/nonexistent/program", nullptr },
        { "rsh:", &MsgSupp::MissingCmd },
    };
    for (const Case& c : cases) {
        Stdio s(c.port);
        EXPECT_FALSE(s.t) << c.port;
        EXPECT_TRUE(s.e.Test()) << c.port;
        if (c.err) {
            EXPECT_TRUE(s.e.CheckIds(*c.err)) << c.port << ": " << Fmt(s.e);
        }
    }
}

TEST(NetStdio, TheCommandNeverPassesThroughAShell)
{
    char dir[] = "/tmp/z9netstdXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string d = dir;
    // Four ways to make a shell run touch: backquotes, a semicolon, $( ) and a pipe. Without a
    // shell they are plain words for echo, which prints them back joined by single spaces, just as
    // they are written here.
    std::string args =
        "`touch " + d + "/a`;touch " + d + "/b $(touch " + d + "/c) | touch " + d + "/e";
    Stdio s("rsh:/bin/echo " + args);
    ASSERT_TRUE(s.t) << Fmt(s.e);
    s.t->SetMaxWait(10000);
    std::string out;
    char buf[256];
    int n;
    // Receive gives 0 once echo has exited and its output is used up.
    while ((n = s.t->Receive(buf, sizeof(buf), &s.e)) > 0)
        out.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(out, args + "\n");
    EXPECT_EQ(s.ChildExit(), 0);
    for (const char* f : { "a", "b", "c", "e" })
        EXPECT_NE(access((d + "/" + f).c_str(), F_OK), 0) << f;
    rmdir(dir);
}

} // namespace
