// The RPC connection against the stand-in server peer (tests/peers), over
// TCP and over a child process's standard streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "msgs/msgrpc.h"
#include "msgs/msgsupp.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "sys/signaler.h"
#include "tests/net/wirevars.h"

// Handed to posix_spawn so that the peer runs with the environment of the test.
extern char** environ;

namespace {

using wiretest::Frame;
using wiretest::Var;

using json = nlohmann::ordered_json;

const char* const python = "/usr/bin/python3";

std::string PeerPath() { return std::string(Z9_SOURCE_DIR) + "/tests/peers/z9peer.py"; }

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a signed char of 0xff would give a negative index into digits.
    // Byte 0x0a becomes digits[0] and digits[10], "0a".
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The body encoding, written out here on its own so that a fault shared
// with the library's encoder would not hide.
std::string Text(const StrPtr* s) { return s ? std::string(s->Text(), s->Length()) : "<none>"; }

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

// One run of the peer: its script and log in a directory of their own.
class Peer {
public:
    Peer()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/rpcpeer.XXXXXX";
        dir = mkdtemp(tmpl);
        logPath = dir + "/peer.log";
    }
    ~Peer()
    {
        // pid is positive only while a spawned peer has not been waited for. The test matters,
        // since kill with -1 would signal every process this user may signal. The peer is reaped
        // before its directory is removed below.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            fclose(out);
        std::filesystem::remove_all(dir);
    }
    // A copy would signal the same process, close the same stream and remove the same directory a
    // second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Listens on 127.0.0.1 with a port the kernel chose; serves one
    // connection and exits when it ends.
    bool StartTcp(const json& script, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = Args("tcp", script, extra);
        args.push_back("--connections");
        args.push_back("1");

        int fds[2];
        if (pipe(fds))
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The write end becomes the child's standard output, on which the peer reports its port.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        // argv borrows the characters held by args, so args must stay alive and unchanged until
        // the spawn has returned.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, python, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // With the parent's copy of the write end closed, a peer that dies before printing its
        // port gives end of file below; otherwise fgets would wait forever.
        close(fds[1]);
        if (rc) {
            // After a failed spawn the value of pid is unspecified, and the destructor must not
            // signal it.
            pid = -1;
            close(fds[0]);
            return false;
        }
        // The stream takes over fds[0], and the destructor closes it.
        out = fdopen(fds[0], "r");
        char line[64];
        // Blocks until the peer prints its first line, for example "port 40123", which sets port
        // to 40123. An early end of file or another text fails the start.
        if (!fgets(line, sizeof line, out) || sscanf(line, "port %d", &port) != 1)
            return false;
        return port > 0;
    }

    std::string TcpPort() const { return "127.0.0.1:" + std::to_string(port); }

    // An "rsh:" or "jsh:" port string that runs the peer as the command.
    std::string StdioPort(const char* kind, const json& script, std::vector<std::string> extra = {})
    {
        std::string port = std::string(kind) + ":";
        // The first argument follows the colon directly and the others get a space in front,
        // giving "rsh:/usr/bin/python3 <script> --mode rsh" and so on.
        for (const std::string& a : Args(kind, script, extra))
            port += (port.back() == ':' ? "" : " ") + a;
        return port;
    }

    // The log, once the peer has ended (a tcp peer is waited for; a stdio
    // peer ends with its connection).
    std::vector<json> Finish()
    {
        // A tcp peer ends after its one connection, so disconnect the client before calling this
        // or the wait lasts until the peer gives up. Setting pid to -1 keeps the destructor from
        // signalling a process that is already reaped, and lets a second call just read the log
        // again.
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<json> log;
        std::ifstream f(logPath);
        // The log holds one JSON object a line; a line that does not parse throws and fails the
        // test.
        for (std::string line; std::getline(f, line);)
            log.push_back(json::parse(line));
        return log;
    }

private:
    std::vector<std::string> Args(
        const char* mode, const json& script, const std::vector<std::string>& extra)
    {
        std::string scriptPath = dir + "/script.json";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before a peer can be started with it.
        std::ofstream(scriptPath) << script.dump();
        std::vector<std::string> args = { python, PeerPath(), "--mode", mode, "--script",
            scriptPath, "--log", logPath, "--timeout", "15", "--log-bodies" };
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::string dir;
    std::string logPath;
    pid_t pid = -1;
    FILE* out = nullptr;
    int port = 0;
};

// Picks the log entries of one kind and keeps their order, which the tests rely on when they index
// the result.
std::vector<json> Events(const std::vector<json>& log, const char* kind)
{
    std::vector<json> got;
    for (const json& e : log)
        if (e["event"] == kind)
            got.push_back(e);
    return got;
}

// The names are seen from the peer: "recv" lists what the client sent, "send" what the peer sent.
std::vector<std::string> Funcs(const std::vector<json>& log, const char* kind = "recv")
{
    std::vector<std::string> got;
    for (const json& e : Events(log, kind))
        got.push_back(e["func"]);
    return got;
}

// ---- the client side under test ----

const ErrorId testFatal = { ErrorOf(ES_CLIENT, 990, E_FATAL, EV_NONE, 0), "Handler gave up." };
// Differs from testFatal in severity. A test expects the warning to reach errorHandler as it is
// and the fatal one to arrive with an "Operation ... failed." line in front.
const ErrorId testWarn = { ErrorOf(ES_CLIENT, 991, E_WARN, EV_NONE, 0), "Handler warns." };

// A connection that records what its handlers saw, so that a test can compare the whole run after
// Dispatch has returned.
class TestClient : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }

    std::vector<std::string> calls;
    std::vector<std::string> handled; // errors seen by "errorHandler"
    std::string data;
    std::vector<int> depths;
    std::string afterNested;
};

// The cast is valid because the tables with these handlers are used here with TestClient
// connections only.
TestClient* Of(Rpc* r) { return static_cast<TestClient*>(r); }

void clientMessage(Rpc* r, Error*)
{
    TestClient* c = Of(r);
    std::string call = "client-Message:" + Text(c->GetVar("fmt0"));
    for (int i = 0; i < c->GetArgc(); ++i)
        call += "," + Text(c->GetArgi(i));
    c->calls.push_back(call);
    // A message with "confirm" names the function to answer with. The answer carries fmt0 back, so
    // for fmt0 "hello" and confirm "dm-Ack" the peer can expect dm-Ack with "hello".
    if (StrPtr* confirm = c->GetVar("confirm")) {
        StrBuf func(*confirm);
        if (StrPtr* fmt0 = c->GetVar("fmt0"))
            c->SetVar("fmt0", fmt0);
        c->Invoke(func.Text());
    }
}

void clientData(Rpc* r, Error*)
{
    TestClient* c = Of(r);
    c->data = Text(c->GetVar("data"));
    c->calls.push_back("client-Data:" + std::to_string(c->data.size()));
    c->SetVar("got", static_cast<int>(c->data.size()));
    // The data may hold zero bytes, so it goes back with its length rather than as a C string.
    c->SetVar("echo", StrRef(c->data.data(), static_cast<unsigned>(c->data.size())));
    c->Invoke("client-Done");
}

void clientOuter(Rpc* r, Error*)
{
    TestClient* c = Of(r);
    c->calls.push_back("client-Outer");
    c->depths.push_back(c->GetDispatchDepth());
    // Dispatching from inside a handler starts a second loop at depth 2, which handles
    // client-Inner while this handler is still running at depth 1.
    c->Invoke("dm-Inner");
    c->Dispatch();
    // The nested loop read into a buffer of its own.
    c->afterNested = Text(c->GetVar("tag"));
}

void clientInner(Rpc* r, Error*)
{
    TestClient* c = Of(r);
    c->calls.push_back("client-Inner");
    c->depths.push_back(c->GetDispatchDepth());
    c->Dispatch(); // a third level returns at once
    c->depths.push_back(c->GetDispatchDepth());
}

void clientFail(Rpc* r, Error* e)
{
    Of(r)->calls.push_back("client-Fail");
    // Any level other than "fatal", a missing one included, gives the warning.
    e->Set(Text(r->GetVar("level")) == "fatal" ? testFatal : testWarn);
}

void errorHandler(Rpc* r, Error* e) { Of(r)->handled.push_back(Fmt(*e)); }

// Called for a name without a row of its own; the "func" variable still holds the name the peer
// asked for.
void funcHandler(Rpc* r, Error*)
{
    Of(r)->calls.push_back("funcHandler:" + Text(r->GetVar("func")));
}

const RpcDispatch clientTable[] = {
    { "client-Message", clientMessage },
    { "client-Data", clientData },
    { "client-Outer", clientOuter },
    { "client-Inner", clientInner },
    { "client-Fail", clientFail },
    { "errorHandler", errorHandler },
    { nullptr, nullptr },
};
// Kept apart from clientTable because a catch-all row would replace the "unregistered" error that
// another test expects.
const RpcDispatch catchAllTable[] = {
    { "funcHandler", funcHandler },
    { nullptr, nullptr },
};

class RpcPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing after a read waits this long for the peer to close
        // first; the peer waits for us.
        Z9Tunable::Set("net.maxclosewait=20");
        service.Dispatcher(clientTable);
        client = new TestClient(&service);
    }
    void TearDown() override
    {
        // The client was built on the service, a member of the fixture, so it has to go first;
        // members are destroyed after TearDown.
        delete client;
        // Tunables are shared by the whole process and would otherwise carry over into the next
        // test.
        Z9Tunable::Unset("net.autotune");
        Z9Tunable::Unset("net.maxclosewait");
    }

    // Connects to a tcp peer playing `script`.
    void Connect(Peer& peer, const json& script, std::vector<std::string> extra = {})
    {
        // A failed assertion here leaves this helper, so no connection to an unset port is tried.
        ASSERT_TRUE(peer.StartTcp(script, extra));
        ConnectTo(peer.TcpPort());
    }
    void ConnectTo(const std::string& port)
    {
        Error e;
        service.SetEndpoint(port.c_str(), &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        client->Connect(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    RpcService service;
    TestClient* client = nullptr;
};

// Builds one entry of the peer's script: the function to wait for, the steps to play and the
// message that ends the command. Passing false for release sends none, for steps that send their
// own or for a command that nobody dispatches.
json Command(const char* name, json steps, json release = "release")
{
    return { { "name", name }, { "steps", std::move(steps) }, { "release", std::move(release) } };
}

// ---- the "protocol" message ----

TEST_F(RpcPeer, ProtocolMessageGoesAheadOfTheFirstFunctionByteForByte)
{
    for (int autotune : { 1, 0 }) {
        SCOPED_TRACE(autotune);
        Z9Tunable::Set(autotune ? "net.autotune=1" : "net.autotune=0");
        RpcService svc;
        svc.Dispatcher(clientTable);
        svc.SetProtocol("client", StrRef("99"));
        svc.SetProtocol("api", StrRef("79"));
        svc.SetProtocolV("tag");
        svc.SetProtocolV("enableStreams=1=2");
        svc.SetProtocol("api", StrRef("80")); // a name set twice is sent twice
        TestClient c(&svc);
        c.SetProtocolDynamic("host", StrRef("h1"));
        c.SetProtocolDynamic("port", StrRef("1666"));
        c.SetProtocolDynamic("host", StrRef("h2")); // replaces, keeps its place
        c.SetProtocolDynamic("gone", StrRef("x"));
        c.ClearProtocolDynamic("gone");

        Peer peer;
        ASSERT_TRUE(peer.StartTcp({ { "protocol", { { "server2", "60" } } },
            { "commands", json::array({ Command("user-info", json::array()) }) } }));
        Error e;
        svc.SetEndpoint(peer.TcpPort().c_str(), &e);
        c.Connect(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);

        c.SetVar("arg", "x");
        // An argument without a name; it must keep its place between "arg" and "func".
        c.SetVar(StrRef(""), StrRef("pos"));
        c.Invoke("user-info");
        c.Dispatch();
        EXPECT_FALSE(c.re.Test()) << Fmt(c.re);
        // The peer's script sends "server2" as 60 in its own protocol message, and this is where
        // the client stores it.
        EXPECT_EQ(c.protocolServer, 60);
        // The system decides the buffer sizes, so the expected bytes are built from what the
        // connection reports. They are read before Disconnect, while the connection is open.
        std::string sndbuf = std::to_string(c.GetSendBuffering());
        std::string rcvbuf = std::to_string(c.GetRecvBuffering());
        EXPECT_GT(c.GetSendBuffering(), 0);
        c.Disconnect();

        std::vector<json> log = peer.Finish();
        ASSERT_EQ(Funcs(log), (std::vector<std::string> { "protocol", "user-info" }));
        std::vector<json> recv = Events(log, "recv");
        // The order is part of the check: the service's variables as they were set, then the
        // connection's own, the buffer sizes, autoTune when it is on, and func last. "host" has
        // its second value in its first place, and "gone" does not appear.
        std::string proto = Var("client", "99") + Var("api", "79") + Var("tag", "") +
            Var("enableStreams", "1=2") + Var("api", "80") + Var("host", "h2") +
            Var("port", "1666") + Var("sndbuf", sndbuf) + Var("rcvbuf", rcvbuf) +
            (autotune ? Var("autoTune", "1") : "") + Var("func", "protocol");
        EXPECT_EQ(recv[0]["hex"], Hex(proto));
        EXPECT_EQ(recv[1]["hex"], Hex(Var("arg", "x") + Var("", "pos") + Var("func", "user-info")));
        // The frames the peer was sent, in sizes: the "protocol" message is
        // not counted.
        EXPECT_EQ(c.GetSendCount(), 1);
        // The logged size is that of the body; the frame header adds 5 bytes.
        EXPECT_EQ(c.GetSendBytes(), static_cast<long long>(recv[1]["size"]) + 5);
    }
}

// When the caller's first call is "protocol" itself, no automatic message goes ahead of it. The
// frame then holds just the caller's variables, so the "client" value set on the service is
// missing from the expected bytes.
TEST_F(RpcPeer, ExplicitProtocolAsFirstCallIsTheOnlyProtocolFrame)
{
    service.SetProtocol("client", StrRef("99"));
    Peer peer;
    Connect(peer, { { "commands", json::array({ Command("user-a", json::array()) }) } });
    client->SetVar("mine", "1");
    client->Invoke("protocol");
    client->Invoke("user-a");
    client->Dispatch();
    client->Disconnect();
    std::vector<json> recv = Events(peer.Finish(), "recv");
    ASSERT_EQ(recv.size(), 2u);
    EXPECT_EQ(recv[0]["hex"], Hex(Var("mine", "1") + Var("func", "protocol")));
    EXPECT_EQ(recv[1]["hex"], Hex(Var("func", "user-a")));
}

// ---- invoking and dispatching ----

TEST_F(RpcPeer, InvokeAndDispatchAnswersThroughTheTable)
{
    json steps = json::array({
        { { "send", "client-Message" },
            { "vars", { { "fmt0", "hello" }, { "confirm", "dm-Ack" } } },
            { "args", { "p1", "p2" } } },
        { { "expect", "dm-Ack" }, { "vars", { { "fmt0", "hello" } } } },
        { { "send", "client-Data" }, { "vars", { { "data", { { "hex", "00ff00410a" } } } } } },
        { { "expect", "client-Done" },
            { "vars", { { "got", "5" }, { "echo", { { "hex", "00ff00410a" } } } } } },
        { { "send", "client-Fail" }, { "vars", { { "level", "warn" } } } },
        { { "send", "client-Fail" }, { "vars", { { "level", "fatal" } } } },
        { { "send", "client-Nope" } },
        { { "send", "echo" }, { "vars", { { "arg", "echoed" } } } },
    });
    Peer peer;
    Connect(peer, { { "commands", json::array({ Command("user-info", steps) }) } });

    // The "echo" step is answered by a function that prints its argument, so the output is
    // captured to be compared below.
    testing::internal::CaptureStdout();
    client->Invoke("user-info");
    client->Dispatch();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(client->re.Test()) << Fmt(client->re);
    // client-Nope has no row and "echo" is not one of this file's handlers, so neither leaves an
    // entry. The fatal error of the second client-Fail does not end the loop, as the later steps
    // still run.
    EXPECT_EQ(client->calls,
        (std::vector<std::string> {
            "client-Message:hello,p1,p2", "client-Data:5", "client-Fail", "client-Fail" }));
    // The literal is split because "\x00A" would be read as a single hex escape, and the length is
    // given because the value starts with a zero byte.
    EXPECT_EQ(client->data,
        std::string("\x00\xff\x00"
                    "A\n",
            5));
    EXPECT_EQ(client->handled,
        (std::vector<std::string> { "Handler warns.",
            "Operation 'client-Fail' failed.\nHandler gave up.",
            "Internal function 'client-Nope' unregistered!" }));
    EXPECT_EQ(out, "echoed\n");
    EXPECT_EQ(client->GetDispatchDepth(), 0);
    EXPECT_EQ(client->endDispatch, 0);
    // protocol, 6 functions and the release.
    EXPECT_EQ(client->GetRecvCount(), 8);
    client->Disconnect();

    std::vector<json> log = peer.Finish();
    // The text after << is evaluated only when the assertion fails, so the index is not applied to
    // an empty list.
    EXPECT_TRUE(Events(log, "mismatch").empty()) << Events(log, "mismatch")[0].dump();
    EXPECT_EQ(Funcs(log),
        (std::vector<std::string> { "protocol", "user-info", "dm-Ack", "client-Done" }));
}

TEST_F(RpcPeer, UnknownFunctionGoesToTheCatchAllRow)
{
    // Adds a second table to the one from SetUp. The unknown name now ends in the funcHandler row,
    // so errorHandler gets nothing.
    service.Dispatcher(catchAllTable);
    json steps = json::array({ { { "send", "client-Whatever" } } });
    Peer peer;
    Connect(peer, { { "commands", json::array({ Command("user-x", steps) }) } });
    client->Invoke("user-x");
    client->Dispatch();
    EXPECT_EQ(client->calls, (std::vector<std::string> { "funcHandler:client-Whatever" }));
    EXPECT_TRUE(client->handled.empty());
    client->Disconnect();
    peer.Finish();
}

TEST_F(RpcPeer, NestedDispatchKeepsTheOuterMessageAndOneReleaseEndsBoth)
{
    // The script sends one release for two open loops. It arrives while the inner loop reads and
    // must end the outer one too; "user-after" is then sent with no loop running.
    json steps = json::array({
        { { "send", "client-Outer" }, { "vars", { { "tag", "outer" } } } },
        { { "expect", "dm-Inner" } },
        { { "send", "client-Inner" }, { "vars", { { "tag", "inner" } } } },
        { { "send", "release" } },
        { { "expect", "user-after" } },
    });
    json script = { { "commands", json::array({ Command("user-n", steps, false) }) } };
    Peer peer;
    Connect(peer, script);
    client->Invoke("user-n");
    client->Dispatch();
    EXPECT_EQ(client->calls, (std::vector<std::string> { "client-Outer", "client-Inner" }));
    // Outer handler at 1, inner handler at 2, and still 2 after its own Dispatch, which opened no
    // third level.
    EXPECT_EQ(client->depths, (std::vector<int> { 1, 2, 2 }));
    EXPECT_EQ(client->afterNested, "outer");
    EXPECT_EQ(client->GetDispatchDepth(), 0);
    EXPECT_EQ(client->endDispatch, 0);
    client->Invoke("user-after");
    client->Disconnect();
    std::vector<json> log = peer.Finish();
    EXPECT_TRUE(Events(log, "mismatch").empty());
    EXPECT_EQ(
        Funcs(log), (std::vector<std::string> { "protocol", "user-n", "dm-Inner", "user-after" }));
}

TEST_F(RpcPeer, StdioTransportsRunThePeerAsTheCommand)
{
    json steps = json::array({
        { { "send", "client-Message" }, { "vars", { { "fmt0", "hi" }, { "confirm", "dm-Ack" } } } },
        { { "expect", "dm-Ack" }, { "vars", { { "fmt0", "hi" } } } },
    });
    json script = { { "protocol", { { "server", "33" } } },
        { "commands", json::array({ Command("user-s", steps, "release2") }) } };
    for (const char* kind : { "rsh", "jsh" }) {
        SCOPED_TRACE(kind);
        Peer peer;
        {
            RpcService svc;
            svc.Dispatcher(clientTable);
            TestClient c(&svc);
            Error e;
            svc.SetEndpoint(peer.StdioPort(kind, script).c_str(), &e);
            c.Connect(&e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            // A fixed size on these transports, unlike TCP, so the peer's log can be compared with
            // a plain "2048" below.
            EXPECT_EQ(c.GetSendBuffering(), 2048);
            c.Invoke("user-s");
            c.Dispatch();
            EXPECT_FALSE(c.re.Test()) << Fmt(c.re);
            EXPECT_EQ(c.calls, (std::vector<std::string> { "client-Message:hi" }));
            EXPECT_EQ(c.protocolServer, 33);
            c.Disconnect();
        }
        std::vector<json> log = peer.Finish();
        EXPECT_EQ(Funcs(log), (std::vector<std::string> { "protocol", "user-s", "dm-Ack" }));
        EXPECT_EQ(Events(log, "recv")[0]["vars"]["sndbuf"], "2048");
        EXPECT_TRUE(Events(log, "mismatch").empty());
    }
}

// ---- flow control ----

TEST_F(RpcPeer, PipelinedInvocationsAreAcknowledgedByFlush2)
{
    Peer peer;
    Connect(peer, json::object());
    std::string chunk(450, 'c');
    long long total = 0;
    for (int i = 0; i < 40; ++i) {
        client->SetVar("data", StrRef(chunk.data(), static_cast<unsigned>(chunk.size())));
        client->InvokeDuplex("dm-Chunk");
        // Counts what the connection should count for one invocation: its two variables and the 5
        // bytes of frame header.
        total += Var("data", chunk).size() + Var("func", "dm-Chunk").size() + 5;
        // Never more than the high mark and one invocation outstanding.
        EXPECT_LE(client->duplexFrecv, client->GetHiMarkFwd());
        EXPECT_LE(client->duplexFsend, client->GetLoMark());
    }
    // Something must still be outstanding here, or the flush below would have nothing to wait for.
    EXPECT_GT(client->duplexFrecv, 0);
    client->FlushDuplex();
    EXPECT_EQ(client->duplexFrecv, 0);
    EXPECT_EQ(client->duplexFsend, 0);
    EXPECT_FALSE(client->re.Test()) << Fmt(client->re);
    client->Disconnect();

    std::vector<json> log = peer.Finish();
    std::vector<json> flushes;
    long long acknowledged = 0;
    int chunks = 0;
    for (const json& e : Events(log, "recv")) {
        if (e["func"] == "flush1") {
            flushes.push_back(e);
            // fseq tells how many bytes a request covers, so the sum over the requests must equal
            // what was sent, with no byte counted twice or left out.
            acknowledged += std::stoll(e["vars"]["fseq"].get<std::string>());
        } else if (e["func"] == "dm-Chunk") {
            ++chunks;
        }
    }
    EXPECT_EQ(chunks, 40);
    ASSERT_GE(flushes.size(), 2u);
    // Each request counts its own 60 bytes, the last one the flush's 1.
    EXPECT_EQ(acknowledged, total + 60 * static_cast<long long>(flushes.size()) + 1);
    // Requests made along the way carry the current high mark. The last one comes from FlushDuplex
    // and differs: himark 0 and an empty flushHard.
    for (size_t i = 0; i + 1 < flushes.size(); ++i) {
        EXPECT_EQ(flushes[i]["vars"]["himark"], std::to_string(client->GetHiMarkFwd()));
        EXPECT_FALSE(flushes[i]["vars"].contains("flushHard"));
    }
    EXPECT_EQ(flushes.back()["vars"]["himark"], "0");
    EXPECT_EQ(flushes.back()["vars"]["flushHard"], "");
    // The peer answers one flush2 for one flush1, after its own protocol message.
    std::vector<std::string> answers(flushes.size(), "flush2");
    answers.insert(answers.begin(), "protocol");
    EXPECT_EQ(Funcs(log, "send"), answers);
}

TEST_F(RpcPeer, FlowControlRequestOverTheLowMark)
{
    Peer peer;
    Connect(peer, json::object());
    client->Invoke("dm-Start"); // "protocol" goes out first
    // As if 800 bytes had been pipelined.
    client->duplexFsend = 800;
    client->duplexFrecv = 800;
    client->duplexRsend = 3;
    // The loop sees 800 bytes sent since the last request and sends flush1, which adds its own 60:
    // 800 + 60 = 860 outstanding. The two send counters start again at 0, and the loop returns
    // without waiting for the answer.
    client->Dispatch(DfDuplex, service.GetDispatcher());
    EXPECT_EQ(client->duplexFrecv, 860);
    EXPECT_EQ(client->duplexFsend, 0);
    EXPECT_EQ(client->duplexRsend, 0);

    // InvokeOver asks without reading; FlushDuplex then waits for both.
    client->InvokeOver("dm-Over");
    int outstanding = client->duplexFrecv;
    // More than 920: the 860 from before, the 60 of a second request and the bytes of dm-Over
    // itself.
    EXPECT_GT(outstanding, 860 + 60);
    client->FlushDuplex();
    EXPECT_EQ(client->duplexFrecv, 0);
    // Nothing outstanding: nothing is sent.
    client->FlushDuplex();
    client->Disconnect();

    std::vector<json> log = peer.Finish();
    std::vector<json> recv = Events(log, "recv");
    ASSERT_GE(recv.size(), 3u);
    EXPECT_EQ(recv[2]["func"], "flush1");
    EXPECT_EQ(recv[2]["hex"],
        Hex(Var("himark", std::to_string(client->GetHiMarkFwd())) + Var("fseq", "860") +
            Var("rseq", "3") + Var("func", "flush1")));
    std::vector<std::string> funcs = Funcs(log);
    // Three requests: from Dispatch, from InvokeOver and from the first FlushDuplex. The second
    // FlushDuplex leaves no trace.
    EXPECT_EQ(funcs,
        (std::vector<std::string> {
            "protocol", "dm-Start", "flush1", "dm-Over", "flush1", "flush1" }));
    EXPECT_EQ(recv.back()["vars"]["flushHard"], "");
}

TEST_F(RpcPeer, PeerFlush1IsAnsweredWithItsVariables)
{
    // The variables are given as a list of pairs because their order counts and one has an empty
    // name. The answer must return fseq, rseq and himark and drop "data" and the nameless value.
    json steps = json::array({
        { { "send", "flush1" },
            { "vars",
                json::array({ json::array({ "fseq", "123" }), json::array({ "data", "no" }),
                    json::array({ "", "pos" }), json::array({ "rseq", "4" }),
                    json::array({ "himark", "2000" }) }) } },
        { { "expect", "flush2" }, { "vars", { { "fseq", "123" }, { "rseq", "4" } } } },
    });
    Peer peer;
    Connect(peer, { { "commands", json::array({ Command("user-f", steps) }) } });
    client->Invoke("user-f");
    client->Dispatch();
    client->Disconnect();
    std::vector<json> log = peer.Finish();
    EXPECT_TRUE(Events(log, "mismatch").empty());
    std::vector<json> recv = Events(log, "recv");
    // protocol, user-f and the flush2 answer, so the answer is at index 2.
    ASSERT_EQ(recv.size(), 3u);
    EXPECT_EQ(recv[2]["hex"],
        Hex(Var("fseq", "123") + Var("rseq", "4") + Var("himark", "2000") + Var("func", "flush2")));
}

TEST_F(RpcPeer, HighMarkFollowsThePeersBuffers)
{
    Peer peer;
    Connect(peer, json::object());
    int own = client->GetRecvBuffering();
    client->SetHiMark(4096, own + 100000);
    // The mark is a buffer size less 700, but at least 2000. With own at 65536 the forward mark
    // would be 64836 and the reverse one 164836; with own at 2048 the forward mark would stay at
    // 2000.
    EXPECT_EQ(client->GetHiMarkFwd(), std::max(own - 700, 2000));
    EXPECT_EQ(client->GetHiMarkRev(), own + 100000 - 700);
    client->SetHiMark(4096, 1000); // below rpc.himark: raised to it
    // 1000 less 700 is 300, which the lower limit raises to 2000.
    EXPECT_EQ(client->GetHiMarkRev(), 2000);

    // With the tunable set by hand SetHiMark leaves the marks alone: the reverse mark neither
    // follows the large buffer nor becomes 3000.
    Z9Tunable::Set("rpc.himark=3000");
    client->SetHiMark(4096, own + 100000);
    EXPECT_EQ(client->GetHiMarkRev(), 2000); // set explicitly: kept
    Z9Tunable::Unset("rpc.himark");
    client->Disconnect();
    peer.Finish();
}

// ---- compression ----

TEST_F(RpcPeer, CompressionSwitchesBothWaysAtAMessageBoundary)
{
    std::string big(200000, 'z');
    // Every 97th byte changes, as in 'a' at 0 and 'f' at 97 (97 % 23 is 5). The text still
    // compresses well, but a piece lost or moved would show in the comparison.
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = static_cast<char>('a' + i % 23);
    json dataStep = { { "send", "client-Data" }, { "vars", { { "data", big } } } };
    json doneStep = { { "expect", "client-Done" },
        { "vars", { { "got", std::to_string(big.size()) } } } };

    for (bool clientStarts : { true, false }) {
        SCOPED_TRACE(clientStarts);
        RpcService svc;
        svc.Dispatcher(clientTable);
        TestClient c(&svc);
        json steps = json::array();
        if (!clientStarts)
            steps.push_back({ { "compress", true } });
        steps.push_back(dataStep);
        steps.push_back(doneStep);
        Peer peer;
        ASSERT_TRUE(peer.StartTcp({ { "commands", json::array({ Command("user-z", steps) }) } }));
        Error e;
        svc.SetEndpoint(peer.TcpPort().c_str(), &e);
        c.Connect(&e);
        ASSERT_FALSE(e.Test());
        // StartCompression comes before the first Invoke, yet "protocol" must still go out ahead
        // of "compress1", as the expected list below shows. In the other run the peer's first step
        // asks for compression and the client answers "compress2".
        if (clientStarts) {
            c.StartCompression(&e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
        }
        c.SetVar("payload", StrRef(big.data(), static_cast<unsigned>(big.size())));
        c.Invoke("user-z");
        c.Dispatch();
        EXPECT_FALSE(c.re.Test()) << Fmt(c.re);
        EXPECT_EQ(c.data, big);
        c.Disconnect();

        std::vector<json> log = peer.Finish();
        EXPECT_TRUE(Events(log, "mismatch").empty());
        std::vector<std::string> dirs;
        for (const json& ev : Events(log, "compress"))
            dirs.push_back(ev["dir"]);
        // Directions are the peer's. When the client starts, the peer's receiving side switches
        // first and its sending side follows; when the peer starts, the order is reversed.
        std::vector<std::string> wantDirs = { "recv", "send" };
        if (!clientStarts)
            std::swap(wantDirs[0], wantDirs[1]);
        EXPECT_EQ(dirs, wantDirs);
        std::vector<std::string> want = clientStarts
            ? std::vector<std::string> { "protocol", "compress1", "user-z", "client-Done" }
            : std::vector<std::string> { "protocol", "user-z", "compress2", "client-Done" };
        EXPECT_EQ(Funcs(log), want);
        for (const json& ev : Events(log, "recv")) {
            if (ev["func"] == "user-z") {
                // The payload went out compressed when the client started and in clear when the
                // peer did, since user-z then leaves before the request arrives. It must be whole
                // in both runs.
                EXPECT_EQ(ev["vars"]["payload"], big);
            }
        }
    }
}

// ---- faults: each refused stream ends the connection with its error ----

class CountingAlive : public KeepAlive {
public:
    // Says yes to the first two polls and no from the third on. At 50 ms a poll, a silent
    // connection is given up after a fraction of a second.
    int IsAlive() override { return ++polls < 3; }
    int PollMs() override { return 50; }
    int polls = 0;
};

TEST_F(RpcPeer, FaultsEndTheConnectionWithTheirError)
{
    std::string release = Var("func", "release");
    // A valid frame placed behind a broken one. If the client read on after the fault,
    // "client-Message:after" would show up in its calls.
    std::string after = Frame(Var("func", "client-Message") + Var("fmt0", "after"));
    std::string badCheck = Frame(release);
    // Inverts the check byte, the first of the header, and leaves the rest valid. The frame holds
    // a release, so a client that accepted it would end its loop without an error.
    badCheck[0] ^= 0xff;
    // The body decodes without trouble but names no function, so its error differs from that of a
    // broken frame.
    std::string noFunc = Frame(Var("fmt0", "x") + Var("y", "1"));
    std::string undecodable =
        Frame(Var("func", "client-Message") + std::string("v\0\x09\0\0\0ab\0", 10));
    struct Case {
        const char* what;
        json steps;
        std::string want;
        // The peer asked for compression: the client answers "compress2".
        bool compressed = false;
    };
    const std::string notZ9 = "RpcTransport: partner is not a Tarnwick client/server.";
    const std::string partial = "RpcTransport: partial message read";
    // Wraps the bytes as a script of one "raw" step; hex carries them through JSON, which cannot
    // hold arbitrary bytes.
    auto raw = [](const std::string& bytes) { return json::array({ { { "raw", Hex(bytes) } } }); };
    auto compressThenRaw = [](const std::string& bytes) {
        return json::array({ { { "compress", true } }, { { "raw", Hex(bytes) } } });
    };
    const Case cases[] = {
        { "bad check byte", json::parse(R"([{"fault": "bad-check"}])"), notZ9 },
        { "length 10", json::parse(R"([{"fault": "short-length"}])"), notZ9 },
        { "length 0", json::parse(R"([{"fault": "short-length", "length": 0}])"), notZ9 },
        { "length 0x1fffffff", json::parse(R"([{"fault": "long-length"}])"), notZ9 },
        { "length 0xffffffff", json::parse(R"([{"fault": "long-length", "length": 4294967295}])"),
            notZ9 },
        { "truncated body", json::parse(R"([{"fault": "truncated"}])"), partial },
        { "truncated at the header", json::parse(R"([{"fault": "truncated", "keep": 0}])"),
            partial },
        { "close", json::parse(R"([{"fault": "close"}])"), "Partner exited unexpectedly." },
        { "corrupt deflate", json::parse(R"([{"fault": "corrupt-deflate"}])"), "Inflate failed!",
            true },
        { "bad frame, then a good one", raw(badCheck + after), notZ9 },
        { "bad header right before a good frame", raw(badCheck.substr(0, 5) + after), notZ9 },
        { "undecodable body, then a good frame", raw(undecodable + after), notZ9 },
        { "no func, then a good frame", raw(noFunc + after), "Required parameter 'func' not set!" },
        { "bad frame compressed", compressThenRaw(badCheck + after), notZ9, true },
        { "truncated compressed", json::parse(R"([{"compress": true}, {"fault": "truncated"}])"),
            partial, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RpcService svc;
        svc.Dispatcher(clientTable);
        TestClient cl(&svc);
        json steps = c.steps;
        // A good message goes ahead of the fault, to show that the connection worked until then
        // and that its handler still ran.
        steps.insert(steps.begin(),
            json::parse(R"({"send": "client-Message", "vars": {"fmt0": "before"}})"));
        Peer peer;
        ASSERT_TRUE(peer.StartTcp({ { "commands", json::array({ Command("user-f", steps) }) } }));
        Error e;
        svc.SetEndpoint(peer.TcpPort().c_str(), &e);
        cl.Connect(&e);
        ASSERT_FALSE(e.Test());
        cl.Invoke("user-f");
        cl.Dispatch();

        EXPECT_EQ(Fmt(cl.re), c.want);
        // Only the message ahead of the fault ran.
        EXPECT_EQ(cl.calls, (std::vector<std::string> { "client-Message:before" }));
        EXPECT_FALSE(cl.Active());
        // The error stays: nothing more is sent or read.
        EXPECT_EQ(cl.InvokeOne("user-more"), 0);
        cl.Dispatch();
        EXPECT_EQ(cl.calls.size(), 1u);
        cl.Disconnect();

        std::vector<json> log = peer.Finish();
        // The answer to "compress1" may still be pending when the peer's
        // end of stream arrives, and is then never written.
        std::vector<std::string> got = Funcs(log);
        if (c.compressed && got.size() == 3 && got[2] == "compress2")
            got.pop_back();
        // The peer must see nothing beyond the first call, so neither "user-more" nor an answer to
        // the broken data was sent.
        EXPECT_EQ(got, (std::vector<std::string> { "protocol", "user-f" }));
    }
}

TEST_F(RpcPeer, SilentPeerIsBrokenOffByTheKeepAlive)
{
    CountingAlive alive;
    Peer peer;
    Connect(peer,
        { { "commands",
            json::array({ Command("user-s", json::parse(R"([{"fault": "silence"}])")) }) } });
    client->SetBreak(&alive);
    EXPECT_EQ(client->GetBreak(), &alive);
    client->Invoke("user-s");
    client->Dispatch();
    EXPECT_EQ(Fmt(client->re), "TCP receive interrupted by client.");
    EXPECT_GE(alive.polls, 3);
    client->Disconnect();
    peer.Finish();
}

TEST_F(RpcPeer, ConnectRefusesASecondConnectionAndAMissingEndpoint)
{
    Error e;
    // No endpoint has been set yet. The error is both returned and kept in se, and with se set
    // InvokeOne sends nothing and returns 0.
    client->Connect(&e);
    EXPECT_EQ(Fmt(e), "Connection attempt on unopened rpc!");
    EXPECT_TRUE(client->se.Test());
    EXPECT_EQ(client->InvokeOne("user-x"), 0);

    Peer peer;
    Connect(peer, json::object());
    EXPECT_FALSE(client->se.Test()); // Connect cleared the old errors
    Error again;
    // The refusal goes to the caller's error and leaves the open connection usable, as the check
    // below shows.
    client->Connect(&again);
    EXPECT_EQ(Fmt(again), "Can't connect an existing connection!");
    EXPECT_TRUE(client->IsConnected());
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    peer.Finish();
}

} // namespace

namespace {

// ---- performance tracking ----

TEST_F(RpcPeer, TrackReportShowsTheCountersAndErrors)
{
    Peer peer;
    Connect(peer,
        { { "commands",
            json::array({ Command("user-t",
                json::parse(R"([{"send": "client-Message"}, {"fault": "close"}])")) }) } });
    client->TrackStart();
    client->SetVar("x", "1");
    client->Invoke("user-t");
    StrBuf out;
    // Returns 1 when it wrote a report. At level -1 it returns 0, so out still holds just the
    // first one.
    EXPECT_EQ(client->TrackReport(0, out), 1);
    EXPECT_EQ(client->TrackReport(-1, out), 0);
    std::string text(out.Text(), out.Length());
    // Cut off at " snd/rcv " because the text after it is timing that changes from run to run. The
    // counts are 0 received and 1 sent: the protocol message the client sent is not counted.
    EXPECT_EQ(text.substr(0, text.find(" snd/rcv ")),
        "--- rpc msgs/size in+out 0+1/0mb+0mb himarks 2000/2000");
    EXPECT_NE(
        text.find("s\n--- filetotals (svr) send/recv files+bytes 0+0mb/0+0mb\n"), std::string::npos)
        << text;

    client->Dispatch(); // the peer closes: a receive error
    ASSERT_TRUE(client->re.Test());
    // Set by hand to give the file totals something to print: 5 * 1048576 bytes appears as 5mb.
    client->sendDirectTotal = 3;
    client->sendDirectBytes = 5 * 1048576LL;
    out.Clear();
    EXPECT_EQ(client->TrackReport(2, out), 1); // errors count at any level
    text.assign(out.Text(), out.Length());
    // Two messages received, the peer's protocol and client-Message; the close that follows is an
    // error and adds none.
    EXPECT_NE(text.find("--- rpc msgs/size in+out 2+1/0mb+0mb himarks 2000/2000 snd/rcv "),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("--- filetotals (svr) send/recv files+bytes 3+5mb/0+0mb\n"), std::string::npos);
    EXPECT_NE(text.find("--- rpc receive errors, duplexing F/R 0/0\n"), std::string::npos) << text;

    RpcTrack t;
    EXPECT_EQ(client->GetTrack(-1, &t), 0);
    EXPECT_EQ(client->GetTrack(0, &t), 1);
    EXPECT_EQ(t.recvCount, 2);
    EXPECT_EQ(t.sendCount, 1);
    EXPECT_TRUE(t.recvError.Test());
    EXPECT_FALSE(t.sendError.Test());
    // Adds the connection's counters onto the copy taken from it, so each one doubles: 2 received
    // become 4, 1 sent becomes 2 and 3 files become 6.
    client->AddTrack(&t);
    EXPECT_EQ(t.recvCount, 4);
    EXPECT_EQ(t.sendDirectTotal, 6);
    out.Clear();
    EXPECT_EQ(client->TrackReport(0, "peer", &t, out), 1);
    text.assign(out.Text(), out.Length());
    // rfind with position 0 can match at the start only, so this checks how the text begins.
    EXPECT_EQ(text.rfind("--- rpc (peer) msgs/size in+out 4+2/0mb+0mb ", 0), 0u) << text;
    client->Disconnect();
    peer.Finish();
}

} // namespace

namespace {

// ---- the interrupt clean-up ----

TEST_F(RpcPeer, InterruptFlushesWhatWasInvokedAndShutsTheStreamDown)
{
    Peer peer;
    ASSERT_TRUE(peer.StartTcp(
        { { "commands", json::array({ Command("user-late", json::array(), false) }) } }));
    // Output still buffered at the fork would be copied into the child and could be written twice.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The interrupt ends its process, so it runs in a child that reports by exit status: 3 when
    // connecting failed, 4 when Intr returned, 255 when it worked. Leaving by _exit also skips the
    // child's copy of the Peer destructor, which would stop the peer and remove its directory
    // under the parent.
    if (child == 0) {
        RpcService svc;
        TestClient c(&svc);
        Error e;
        svc.SetEndpoint(peer.TcpPort().c_str(), &e);
        c.Connect(&e);
        if (e.Test())
            _exit(3);
        // Small enough to stay in the stream's buffer until something
        // flushes it.
        c.SetVar("x", "1");
        c.Invoke("user-late");
        signaler.Intr(); // runs the clean-ups and ends the process
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);

    std::vector<json> log = peer.Finish();
    // "user-late" was never flushed by the test, so its arrival shows that the clean-up wrote out
    // the buffer before the process ended.
    EXPECT_EQ(Funcs(log), (std::vector<std::string> { "protocol", "user-late" }));
    EXPECT_FALSE(Events(log, "eof").empty());
}

TEST_F(RpcPeer, DisconnectRemovesTheInterruptCleanUp)
{
    // A connection that is gone must not be reached by an interrupt.
    Peer peer;
    ASSERT_TRUE(peer.StartTcp(json::object()));
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            RpcService svc;
            TestClient c(&svc);
            Error e;
            svc.SetEndpoint(peer.TcpPort().c_str(), &e);
            c.Connect(&e);
            if (e.Test())
                _exit(3);
            c.Disconnect();
        }
        signaler.Intr();
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    peer.Finish();
}

} // namespace

namespace {

// ---- debug traces of the connection ----

struct Lines {
    std::vector<std::string> got;
    // Static so that it fits a plain function pointer; the object that collects the lines comes in
    // through ctx.
    static void Hook(void* ctx, const StrPtr* line)
    {
        std::string l(line->Text(), line->Length());
        // The connection's own lines, not the variables or the stream's.
        if (l.rfind("Rpc ", 0) == 0 || l.rfind(">>>", 0) == 0 || l.rfind("<<<", 0) == 0 ||
            l.rfind("Delaying", 0) == 0)
            static_cast<Lines*>(ctx)->got.push_back(l);
    }
};

TEST_F(RpcPeer, TracesOfInvocationsLoopsAndFlowControl)
{
    Peer peer;
    Connect(peer, json::object());
    // Declared before cfg and so destroyed after it, since the hook writes into this object.
    Lines lines;
    Z9DebugConfig cfg;
    cfg.hook = Lines::Hook;
    cfg.context = &lines;
    cfg.Install();
    // The override applies to the whole process, so it is put back to -1 before the results are
    // compared and a failed comparison cannot leave it on.
    z9debugOverride[DT_RPC] = 5;
    // A delay of 1 ms barely slows the test but adds a trace line to each send, which shows where
    // in the sequence the sends happen.
    Z9Tunable::Set("rpc.delay=1");

    client->Invoke("dm-Start");
    client->duplexFsend = 800;
    client->duplexFrecv = 800;
    client->Dispatch(DfDuplex, service.GetDispatcher());
    client->SetHiMark(4096, 1000);

    Z9Tunable::Unset("rpc.delay");
    z9debugOverride[DT_RPC] = -1;
    // Depends on the system's buffer sizes, so it is taken from the connection. The reverse mark
    // can be written as 2000, because 1000 less 700 is raised to that limit.
    std::string mark = std::to_string(client->GetHiMarkFwd());
    std::vector<std::string> want = {
        "Rpc invoking protocol\n",
        "Delaying RPC send by 1ms configured with 'rpc.delay'\n",
        "Rpc invoking dm-Start\n",
        "Delaying RPC send by 1ms configured with 'rpc.delay'\n",
        ">>> Dispatch(1) 800/800 0/0 1\n",
        "Rpc flush 800 bytes\n",
        "Rpc invoking flush1\n",
        "Delaying RPC send by 1ms configured with 'rpc.delay'\n",
        "<<< Dispatch(1) 0/860 0/0 1\n",
        "Rpc himark: snd+rcv server " + std::to_string(client->GetSendBuffering()) + "+" +
            std::to_string(client->GetRecvBuffering()) + " client 4096+1000 = " + mark + "/2000\n",
    };
    EXPECT_EQ(lines.got, want);
    client->Disconnect();
    peer.Finish();
}

} // namespace
