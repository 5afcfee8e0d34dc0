// The connection object without a peer: its dictionary faces, the
// outgoing message, loopback, and running received functions.
#include "rpc/rpc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgs/msgrpc.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "sys/errorlog.h"
#include "sys/signaler.h"
#include "tests/net/wirevars.h"

namespace {

using wiretest::Var;

std::string Text(const StrPtr* s) { return s ? std::string(s->Text(), s->Length()) : "<none>"; }

// An Error with nothing set is expected to format to an empty string, which the tables below use
// to mean that no error was left.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

// Unlike Text, this has no null check, so it is only for buffers known to exist.
std::string Bytes(const StrPtr* s) { return std::string(s->Text(), s->Length()); }

// Four errors that differ in severity. Severity decides how a dispatch treats a handler's error:
// whether it is reported at all, and whether the operation's name is put in front of it.
const ErrorId infoId = { ErrorOf(ES_CLIENT, 980, E_INFO, EV_NONE, 0), "Just so you know." };
const ErrorId warnId = { ErrorOf(ES_CLIENT, 981, E_WARN, EV_NONE, 0), "Careful." };
const ErrorId failId = { ErrorOf(ES_CLIENT, 982, E_FAILED, EV_NONE, 0), "That failed." };
const ErrorId fatalId = { ErrorOf(ES_CLIENT, 983, E_FATAL, EV_NONE, 0), "That was fatal." };

// Dispatch functions are plain function pointers with no context argument, so what they saw is
// kept in a global that the fixture resets.
struct Seen {
    std::vector<std::string> calls;
    std::vector<std::string> handled;
};
Seen seen;

// The received "level" variable picks the error to raise. Another value, such as "none", leaves
// the error untouched, but the call is still recorded.
void setError(Rpc* r, Error* e)
{
    std::string level = Text(r->GetVar("level"));
    seen.calls.push_back("set:" + level);
    if (level == "info")
        e->Set(infoId);
    else if (level == "warn")
        e->Set(warnId);
    else if (level == "failed")
        e->Set(failId);
    else if (level == "fatal")
        e->Set(fatalId);
}
// Fails on each call, so a test can tell from the recorded errors whether the dispatch acted on
// the error or dropped it.
void clientAck(Rpc*, Error* e)
{
    seen.calls.push_back("ack");
    e->Set(failId);
}
// Writes to `handled` and not to `calls`, which keeps reported errors apart from ordinary function
// calls.
void errorHandler(Rpc*, Error* e) { seen.handled.push_back(Fmt(*e)); }
void catchAll(Rpc* r, Error*) { seen.calls.push_back("any:" + Text(r->GetVar("func"))); }

// A row of null pointers ends each table.
const RpcDispatch withErrorHandler[] = {
    { "client-Set", setError },
    { "client-Ack", clientAck },
    { "errorHandler", errorHandler },
    { nullptr, nullptr },
};
const RpcDispatch withoutErrorHandler[] = {
    { "client-Set", setError },
    { nullptr, nullptr },
};
const RpcDispatch catchAllTable[] = {
    { "funcHandler", catchAll },
    { nullptr, nullptr },
};

// The role can be changed on a live object, so one test can repeat the same dispatch under several
// roles.
class TestRpc : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return type; }
    RpcType type = RPC_CLIENT;
};

// Makes the outgoing message the received one.
void Receive(Rpc& rpc, std::initializer_list<std::pair<const char*, const char*>> vars)
{
    // These are added to whatever the outgoing message already holds, so leftovers from earlier
    // calls would be received too.
    for (auto& v : vars)
        rpc.SetVar(v.first, v.second);
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // keeps running.
    Error e;
    rpc.Loopback(&e);
    ASSERT_FALSE(e.Test());
}

class RpcLocal : public ::testing::Test {
protected:
    void SetUp() override { seen = Seen(); }
    // Each connection takes a pointer to the service. As a fixture member it outlives the
    // connections that are local to a test body.
    RpcService service;
};

TEST_F(RpcLocal, LoopbackTurnsTheOutgoingMessageIntoTheReceivedOne)
{
    TestRpc rpc(&service);
    rpc.SetVar("a", "1");
    rpc.MakeVar("data")->Append("x\0y", 3); // left open: Loopback closes it
    // An empty name makes a positional argument, which is later read by index and not counted
    // among the named variables.
    rpc.SetVar(StrRef(""), StrRef("pos"));
    rpc.SetVar("n", 42);
    // The index is joined to the name, so this one is received as "idx3".
    rpc.SetVar("idx", 3, StrRef("three"));
    Error e;
    rpc.Loopback(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(rpc.GetSendBuffer()->Length(), 0u);

    EXPECT_EQ(Text(rpc.GetVar("a")), "1");
    EXPECT_EQ(Text(rpc.GetVar("data")), std::string("x\0y", 3));
    EXPECT_EQ(Text(rpc.GetVar("n")), "42");
    EXPECT_EQ(Text(rpc.GetVar("idx3")), "three");
    EXPECT_EQ(rpc.GetVar("missing"), nullptr);
    // Named variables only: a, data, n and idx3. "pos" is counted by GetArgc instead.
    EXPECT_EQ(rpc.GetCount(), 4);
    ASSERT_EQ(rpc.GetArgc(), 1);
    EXPECT_EQ(Text(rpc.GetArgi(0)), "pos");
    EXPECT_EQ(Text(rpc.GetArgv()), "pos");
    EXPECT_EQ(rpc.GetArgi(1), nullptr);
    Error noArg;
    EXPECT_EQ(rpc.GetArgi(1, &noArg), nullptr);
    EXPECT_EQ(Fmt(noArg), "Required positional parameter missing.");
    Error noVar;
    EXPECT_EQ(rpc.GetVar("func", &noVar), nullptr);
    EXPECT_EQ(Fmt(noVar), "Required parameter 'func' not set!");

    StrRef var, val;
    // Indexes start at 0 and follow the order of sending, so 1 is "data", the variable after "a".
    ASSERT_TRUE(rpc.GetVar(1, var, val));
    EXPECT_EQ(Text(&var), "data");
    rpc.RemoveVar("a");
    EXPECT_EQ(rpc.GetVar("a"), nullptr);
    EXPECT_EQ(rpc.GetCount(), 3);

    // An undecodable outgoing message reports through the given error.
    rpc.MakeVar("v")->Append("abc");
    // Closing "v" first makes it a complete variable. The raw bytes after it have no 0x00 to end a
    // name, so decoding fails there, while "v", decoded before that point, stays readable.
    rpc.GetSendBuffer()->EndVar();
    rpc.GetSendBuffer()->GetBuffer()->Append("tail-without-nul");
    Error bad;
    rpc.Loopback(&bad);
    EXPECT_TRUE(bad.CheckId(MsgRpc::NotZ9));
    EXPECT_EQ(Text(rpc.GetVar("v")), "abc");
}

TEST_F(RpcLocal, SavedMessageComesBackAfterTheMessageWasSentOrCleared)
{
    TestRpc rpc(&service);
    rpc.RestoreSendBuffer(); // nothing saved: nothing happens
    EXPECT_EQ(rpc.GetSendBuffer()->Length(), 0u);

    rpc.SetVar("cmd", "sync");
    rpc.MakeVar("arg")->Append("//...");
    // Saved while "arg" is still open. The expected bytes include its length and its final 0x00,
    // so the variable is complete by the time the save returns.
    rpc.SaveSendBuffer();
    std::string saved = Bytes(rpc.GetSendBuffer()->GetBuffer());
    EXPECT_EQ(saved, Var("cmd", "sync") + Var("arg", "//..."));

    rpc.Clear();
    EXPECT_EQ(rpc.GetSendBuffer()->Length(), 0u);
    // This variable must be gone after the restore: the saved bytes replace the outgoing message
    // and are not appended to it.
    rpc.SetVar("other", "x");
    rpc.RestoreSendBuffer();
    EXPECT_EQ(Bytes(rpc.GetSendBuffer()->GetBuffer()), saved);
    rpc.Reset();
    EXPECT_EQ(rpc.GetSendBuffer()->Length(), 0u);
    // Restoring does not use up the saved copy, so the same message can be brought back again
    // after another Reset.
    rpc.RestoreSendBuffer();
    EXPECT_EQ(Bytes(rpc.GetSendBuffer()->GetBuffer()), saved);
}

TEST_F(RpcLocal, CopyVarsAppendsTheReceivedVariables)
{
    TestRpc rpc(&service);
    Receive(rpc, { { "fseq", "9" }, { "func", "flush1" }, { "data", "d" }, { "rseq", "1" } });
    // Set before the copy, so it stays in front. Of the received variables "func" and "data" are
    // left out, and the rest keep their order.
    rpc.SetVar("first", "0");
    rpc.CopyVars();
    EXPECT_EQ(Bytes(rpc.GetSendBuffer()->GetBuffer()),
        Var("first", "0") + Var("fseq", "9") + Var("rseq", "1"));
}

TEST_F(RpcLocal, WithoutATransportNothingIsSent)
{
    TestRpc rpc(&service);
    rpc.SetVar("x", "1");
    // Without a transport the call reports 0 and still empties the outgoing message, so "x" does
    // not leak into the next one.
    EXPECT_EQ(rpc.InvokeOne("user-info"), 0);
    EXPECT_EQ(rpc.GetSendBuffer()->Length(), 0u);
    rpc.Invoke("user-info");
    EXPECT_EQ(rpc.GetSendCount(), 0);
    EXPECT_FALSE(rpc.IsConnected());
    EXPECT_EQ(rpc.GetAddress(2), nullptr);
    EXPECT_EQ(rpc.GetPortNum(), -1);
    EXPECT_EQ(rpc.GetRecvBuffering(), 0);
    // Filled beforehand, so that an empty result shows the call cleared the buffer and did not
    // merely leave it alone.
    StrBuf fp("junk");
    rpc.GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0u);

    // Nothing outstanding: no loop runs.
    rpc.FlushDuplex();
    EXPECT_EQ(rpc.duplexFsend, 0);
    EXPECT_EQ(rpc.duplexFrecv, 0);
    EXPECT_FALSE(rpc.DispatchReady());
    EXPECT_TRUE(rpc.Active());
    // Setting endDispatch is enough to turn Active false.
    rpc.endDispatch = 1;
    EXPECT_FALSE(rpc.Active());
    EXPECT_EQ(rpc.PriorityDispatch(1), 0);
    EXPECT_EQ(rpc.PriorityDispatch(0), 1);
}

TEST_F(RpcLocal, MarksComeFromTheTunables)
{
    {
        TestRpc rpc(&service);
        EXPECT_EQ(rpc.GetLoMark(), 700);
        EXPECT_EQ(rpc.GetHiMarkFwd(), 2000);
        EXPECT_EQ(rpc.GetHiMarkRev(), 2000);
    }
    // One string carries both settings, separated by a comma. The suffix k multiplies by 1024, so
    // 3k is 3072. The connection built after this picks the values up.
    Z9Tunable::Set("rpc.lowmark=1k,rpc.himark=3k");
    {
        TestRpc rpc(&service);
        EXPECT_EQ(rpc.GetLoMark(), 1024);
        EXPECT_EQ(rpc.GetHiMarkFwd(), 3072);
        rpc.SetHiMark(100000, 100000); // no transport: nothing changes
        EXPECT_EQ(rpc.GetHiMarkRev(), 3072);
    }
    // The tunables are set through static calls and outlast this test, so they are removed to give
    // later connections the defaults again.
    Z9Tunable::Unset("rpc.lowmark");
    Z9Tunable::Unset("rpc.himark");
}

TEST_F(RpcLocal, HandlerErrorsGoToTheErrorHandlerOrStayWithTheCaller)
{
    service.Dispatcher(withErrorHandler);
    TestRpc rpc(&service);
    struct Case {
        const char* func;
        const char* level;
        // When true, the error handler is not called and the error is only left in `ue` for the
        // caller.
        bool passError;
        std::vector<std::string> handled;
        // What the connection's `ue` holds after the dispatch. For a fatal error this has the
        // operation's name in front, while `le` keeps the plain text.
        std::string ue;
        std::string le; // the handler's own error
    };
    const std::string fatal = "Operation 'client-Set' failed.\nThat was fatal.";
    const std::string unreg = "Internal function 'client-Nope' unregistered!";
    // "info" is kept in both errors but not handed to the error handler; "warn" is the lowest
    // level here that is. An unregistered name runs no function, and its error appears in both
    // `ue` and `le`.
    const Case cases[] = {
        { "client-Set", "none", false, {}, "", "" },
        { "client-Set", "info", false, {}, "Just so you know.", "Just so you know." },
        { "client-Set", "warn", false, { "Careful." }, "Careful.", "Careful." },
        { "client-Set", "failed", false, { "That failed." }, "That failed.", "That failed." },
        { "client-Set", "fatal", false, { fatal }, fatal, "That was fatal." },
        { "client-Set", "fatal", true, {}, fatal, "That was fatal." },
        { "client-Nope", "", false, { unreg }, unreg, unreg },
        { "client-Nope", "", true, {}, unreg, unreg },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.func) + " " + c.level + (c.passError ? " contained" : ""));
        seen = Seen();
        Receive(rpc, { { "level", c.level } });
        // The connection is shared by all rows, so an error left by the previous row has to be
        // cleared before the next dispatch.
        rpc.ue.Clear();
        rpc.le.Clear();
        rpc.DispatchAndRunCallback(StrRef(c.func), c.passError);
        EXPECT_EQ(seen.handled, c.handled);
        EXPECT_EQ(Fmt(rpc.ue), c.ue);
        EXPECT_EQ(Fmt(rpc.le), c.le);
    }
}

TEST_F(RpcLocal, WithoutAnErrorHandlerTheErrorLogReports)
{
    service.Dispatcher(withoutErrorHandler);
    TestRpc rpc(&service);
    struct Log {
        std::vector<std::string> reports;
        std::vector<int> flags;
        // Static, so that it can serve as a plain function pointer; the context pointer leads back
        // to the local object.
        static void Hook(void* ctx, const Error* e, int flags)
        {
            static_cast<Log*>(ctx)->reports.push_back(Fmt(*e));
            static_cast<Log*>(ctx)->flags.push_back(flags);
        }
    } log;
    AssertLog.SetHook(&log, Log::Hook);
    // The report is expected in two places, the hook and standard error, so both are watched.
    testing::internal::CaptureStderr();
    Receive(rpc, { { "level", "failed" } });
    rpc.DispatchAndRunCallback(StrRef("client-Set"), false);
    // An informational error must add no report, which is why exactly one entry is expected below
    // although two dispatches ran.
    Receive(rpc, { { "level", "info" } });
    rpc.ue.Clear();
    rpc.DispatchAndRunCallback(StrRef("client-Set"), false);
    std::string err = testing::internal::GetCapturedStderr();
    // The hook points at a local variable, so it must be removed before the test returns.
    AssertLog.UnsetHook();
    EXPECT_EQ(log.reports, std::vector<std::string> { "That failed." });
    EXPECT_EQ(log.flags, std::vector<int> { ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_HOOKED });
    EXPECT_NE(err.find("That failed."), std::string::npos);
}

TEST_F(RpcLocal, CatchAllRowTakesUnknownFunctionsAndLaterTablesWin)
{
    service.Dispatcher(withErrorHandler);
    // The "funcHandler" row takes only names that no table lists. "client-Set" still reaches its
    // own function in the table registered earlier, although the catch-all was added later.
    service.Dispatcher(catchAllTable);
    TestRpc rpc(&service);
    Receive(rpc, { { "func", "client-Whatever" } });
    rpc.DispatchAndRunCallback(StrRef("client-Whatever"), false);
    Receive(rpc, { { "level", "none" } });
    rpc.DispatchAndRunCallback(StrRef("client-Set"), false);
    EXPECT_EQ(seen.calls, (std::vector<std::string> { "any:client-Whatever", "set:none" }));
    EXPECT_TRUE(seen.handled.empty());
    EXPECT_FALSE(rpc.ue.Test());
}

TEST_F(RpcLocal, BuiltInFunctions)
{
    TestRpc rpc(&service);
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        int server;
    };
    // The rows run in order on one connection. "server2" is preferred to "server", so the first
    // gives 61 and not 5. The third row sends neither and must keep the 38 left by the second, so
    // the order matters.
    const Case protocols[] = {
        { { { "server2", "61" }, { "server", "5" } }, 61 },
        { { { "server", "38" } }, 38 },
        { { { "other", "1" } }, 38 },   // unchanged
        { { { "server2", "x9" } }, 0 }, // no leading digits
        { { { "server2", "12abc" } }, 12 },
    };
    for (const Case& c : protocols) {
        for (auto& v : c.vars)
            rpc.SetVar(v.first, v.second);
        Error e;
        rpc.Loopback(&e);
        rpc.DispatchAndRunCallback(StrRef("protocol"), false);
        EXPECT_EQ(rpc.protocolServer, c.server);
    }

    for (const char* release : { "release", "release2" }) {
        // Set back to 0 each time, so the second name has to end the dispatch by itself.
        rpc.endDispatch = 0;
        Receive(rpc, {});
        rpc.DispatchAndRunCallback(StrRef(release), false);
        EXPECT_EQ(rpc.endDispatch, 1);
    }

    // flush2 subtracts the acknowledged amounts: 1000 - 860 leaves 140, and 5 - 2 leaves 3. The
    // second message takes off 40 more, leaving 100, and has no "rseq", so the reverse count stays
    // at 3.
    rpc.duplexFrecv = 1000;
    rpc.duplexRrecv = 5;
    Receive(rpc, { { "fseq", "860" }, { "rseq", "2" } });
    rpc.DispatchAndRunCallback(StrRef("flush2"), false);
    EXPECT_EQ(rpc.duplexFrecv, 140);
    EXPECT_EQ(rpc.duplexRrecv, 3);
    Receive(rpc, { { "fseq", "40" } });
    rpc.DispatchAndRunCallback(StrRef("flush2"), false);
    EXPECT_EQ(rpc.duplexFrecv, 100);
    EXPECT_EQ(rpc.duplexRrecv, 3);

    // echo prints the "arg" variable and a newline. Without "arg" just the newline is printed,
    // which gives the second line break in the expected output.
    testing::internal::CaptureStdout();
    Receive(rpc, { { "arg", "hello" } });
    rpc.DispatchAndRunCallback(StrRef("echo"), false);
    Receive(rpc, {});
    rpc.DispatchAndRunCallback(StrRef("echo"), false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\n");
    EXPECT_FALSE(rpc.ue.Test());
}

// Both halves make the same call on the same connection; they differ only in whether an interrupt
// has been recorded.
TEST_F(RpcLocal, MaskedClientAckEndsTheDispatchOnlyAfterAnInterrupt)
{
    service.Dispatcher(withErrorHandler);
    TestRpc rpc(&service);
    Receive(rpc, {});

    // Masked, nobody asked to stop: the acknowledgement is an ordinary
    // function and its error is acted on.
    signaler.Mask();
    rpc.DispatchAndRunCallback(StrRef("client-Ack"), false);
    signaler.Unmask();
    EXPECT_EQ(rpc.endDispatch, 0);
    EXPECT_EQ(seen.handled, std::vector<std::string> { "That failed." });

    // An interrupt recorded while masked (it stays recorded for the rest of
    // the process, so this comes last): the dispatch ends there and the
    // handler's error is dropped.
    seen.handled.clear();
    rpc.ue.Clear(); // as the receive loop does before each message
    signaler.Mask();
    signaler.Intr();
    rpc.DispatchAndRunCallback(StrRef("client-Ack"), false);
    signaler.Unmask();
    EXPECT_EQ(rpc.endDispatch, 1);
    EXPECT_TRUE(seen.handled.empty());
}

struct Lines {
    std::vector<std::string> got;
    static void Hook(void* ctx, const StrPtr* line)
    {
        static_cast<Lines*>(ctx)->got.emplace_back(line->Text(), line->Length());
    }
};

TEST_F(RpcLocal, DispatchTraceCarriesTheRolePrefix)
{
    service.Dispatcher(catchAllTable);
    Lines lines;
    // Declared after `lines`, so it is destroyed first, while the object its context points to
    // still exists.
    Z9DebugConfig cfg;
    cfg.hook = Lines::Hook;
    cfg.context = &lines;
    cfg.Install();
    // Level 2 is enough for dispatch lines.
    z9debugOverride[DT_RPC] = 2;
    for (RpcType t : { RPC_CLIENT, RPC_REMOTE, RPC_DMRPC }) {
        TestRpc rpc(&service);
        // The prefix follows the role the object reports at dispatch time: none for RPC_CLIENT,
        // "rmt: " for RPC_REMOTE and "dmrpc: " for RPC_DMRPC.
        rpc.type = t;
        Receive(rpc, {});
        rpc.DispatchAndRunCallback(StrRef("client-X"), false);
    }
    // The override array is global, so the level is put back before the test ends.
    z9debugOverride[DT_RPC] = -1;
    EXPECT_EQ(lines.got,
        (std::vector<std::string> { "Rpc dispatch client-X\n", "rmt: Rpc dispatch client-X\n",
            "dmrpc: Rpc dispatch client-X\n" }));
    EXPECT_STREQ(RpcTypeNames[RPC_UNKNOWN], "ukn: ");
    EXPECT_STREQ(RpcTypeNames[RPC_RH], "");
    RpcService svc;
    // A plain Rpc, without the override in TestRpc, reports the unknown role.
    Rpc plain(&svc);
    EXPECT_EQ(plain.GetRpcType(), RPC_UNKNOWN);
}

TEST(RpcService, ProtocolVariablesAreEncodedInOrder)
{
    RpcService svc;
    svc.SetProtocol("client", StrRef("99"));
    // The text is split at its first "=". No "=" gives an empty value, "expr=a=b" gives the value
    // "a=b", and a leading "=" gives an empty name.
    svc.SetProtocolV("tag");
    svc.SetProtocolV("api=80");
    svc.SetProtocolV("expr=a=b");
    svc.SetProtocolV("=empty");
    // A repeated name is appended as a further variable and does not replace the earlier one, so
    // "client" appears twice.
    svc.SetProtocol("client", StrRef("100"));
    EXPECT_EQ(Bytes(svc.GetProtocolBuffer()->GetBuffer()),
        Var("client", "99") + Var("tag", "") + Var("api", "80") + Var("expr", "a=b") +
            Var("", "empty") + Var("client", "100"));
    EXPECT_EQ(svc.GetOpenFlag(), RPC_CONNECT);
    // The built-in table is registered first.
    ASSERT_NE(svc.GetDispatcher()->Find("release"), nullptr);
    // Counts tables, not functions: the built-in table alone holds several functions.
    EXPECT_EQ(svc.GetDispatcher()->Count(), 1);
}

TEST(RpcService, WithoutAnEndpointEverythingIsEmpty)
{
    RpcService svc;
    StrBuf b("junk");
    svc.GetMyFingerprint(b);
    EXPECT_EQ(b.Length(), 0u);
    b.Set("junk");
    svc.GetExpiration(b);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(svc.GetListenAddress(2), nullptr);
    EXPECT_EQ(svc.IsSSL(), 0);
    EXPECT_EQ(svc.IsSingle(), 0);
    svc.NotifyRestarting();
    Error e;
    StrBuf addr;
    // The missing endpoint is reported through the error argument.
    svc.GetMyQualifiedZ9Port(addr, e);
    EXPECT_EQ(Fmt(e), "Z9PORT for this server is not valid: no endpoint.");

    Error le;
    // Listening with no endpoint fails, and the open flag then reads RPC_NOOPEN, not the
    // RPC_CONNECT of a fresh service.
    svc.Listen(&le);
    EXPECT_TRUE(le.Test());
    EXPECT_EQ(svc.GetOpenFlag(), RPC_NOOPEN);
}

TEST(RpcService, HostOfAPortString)
{
    RpcService svc;
    struct Case {
        const char* port;
        const char* host;
    };
    // The host is what remains without the transport prefix, if there is one, and without the
    // port.
    const Case cases[] = {
        { "tcp:example.com:1666", "example.com" },
        { "somehost:1666", "somehost" },
    };
    for (const Case& c : cases) {
        StrBuf host;
        Error e;
        StrRef port(c.port);
        svc.GetHost(&port, host, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Text(&host), c.host) << c.port;
    }
}

} // namespace
