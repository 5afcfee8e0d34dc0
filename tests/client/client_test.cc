// The engine end to end against the stand-in server: connecting, the
// silent "discover", protocol variables, retries, rate limits, the ring of
// pending commands and Final.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "client/clientapi.h"
#include "client/clientscript.h"
#include "client/clientuser.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgrpc.h"
#include "msgs/msgscript.h"
#include "msgs/msgsupp.h"
#include "rpc/rpcdispatch.h"
#include "support/keepalive.h"
#include "support/ticket.h"
#include "sys/signaler.h"
#include "tests/client/clienttest.h"
#include "tests/net/sslcerts.h"

using namespace clienttest;

namespace {

// Codes for the scripted messages. The tests below expect the first to arrive as an ordinary
// output row, the second to leave a connect successful and the third to make it fail.
const int infoCode = 0x10002000;
const int warnCode = 0x20002001;
const int failCode = 0x30002002;
const int rateLimitCode = 0x31260c55;

// The entries of extra go in beside the code and the format, where they fill the %name% parameters
// of the format. They are assigned last, so a key named code0 or fmt0 would replace the standard
// value.
json Message(int code, const std::string& fmt, json extra = json::object())
{
    json vars = { { "code0", code }, { "fmt0", fmt } };
    for (auto& [k, v] : extra.items())
        vars[k] = v;
    return { { "send", "client-Message" }, { "vars", vars } };
}

// The fixed level of 1 is the reason the expected rows below read "1:first" and the like; a row
// sent without a level is recorded with 0.
json Info(const std::string& data)
{
    return { { "send", "client-OutputInfo" }, { "vars", { { "data", data }, { "level", "1" } } } };
}

// The name is the function as it travels, with its "user-" prefix, whereas Run() and RunTag() are
// given the bare command: Run("info") is matched by "user-info".
json Command(const std::string& name, json steps = json::array())
{
    return { { "name", name }, { "steps", steps } };
}

// googletest builds a new fixture object for every test, so settings saved in one test's home are
// not shared through this member with the next test.
class ClientTest : public ::testing::Test {
protected:
    TempHome home;
    Error e_;

    // A client for the peer, with its port set and connected.
    void Connect(ClientApi& c, Peer& peer, Error& e)
    {
        ASSERT_NE(peer.port, 0);
        c.SetPort(peer.Port().c_str());
        c.Init(&e);
    }
    // An ASSERT returns only from the function it stands in. Callers therefore wrap this helper in
    // ASSERT_NO_FATAL_FAILURE, which ends the test itself; without it the test would go on with an
    // unconnected client. Tests that examine the outcome of Init() call Connect() instead.
    void ConnectOk(ClientApi& c, Peer& peer, Error& e)
    {
        Connect(c, peer, e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }
};

TEST_F(ClientTest, ProtocolAndDiscoverVariablesInOrder)
{
    Peer peer(
        json { { "protocol", { { "server2", "60" } } }, { "commands", { Command("user-info") } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));

    RecordingUser ui;
    const char* args[] = { "a1", "a2" };
    // The arguments are set before Run() and belong to the command it sends; the peer's log must
    // show them in the same order.
    c.SetArgv(2, args);
    c.Run("info", &ui);
    EXPECT_EQ(ui.finished, 1);
    EXPECT_EQ(c.Final(&e), 0) << Fmt(e);

    auto log = peer.Finish();
    // The test asks for one command only. The discover request comes from connecting and release2
    // from Final(), so the whole conversation is four functions long.
    EXPECT_EQ(Funcs(log),
        (std::vector<std::string> { "protocol", "user-discover", "user-info", "release2" }));
    EXPECT_EQ(Names(Received(log, "protocol")),
        (std::vector<std::string> { "cmpfile", "altSync", "calculateDigest", "client", "chunking",
            "host", "port", "sndbuf", "rcvbuf", "autoTune", "func" }));
    json proto = Received(log, "protocol");
    EXPECT_EQ(proto["vars"]["client"], "101");
    EXPECT_EQ(proto["vars"]["port"], peer.Port());

    std::vector<std::string> perCommand = { "prog", "client", "cwd", "host", "os", "locale", "user",
        "charset", "utf8bom", "clientCase", "func" };
    EXPECT_EQ(Names(Received(log, "user-discover")), perCommand);
    json info = Received(log, "user-info");
    EXPECT_EQ(Names(info), perCommand);
    EXPECT_EQ(info["args"], json({ "a1", "a2" }));
    EXPECT_EQ(info["vars"]["os"], "UNIX");
    EXPECT_EQ(c.GetProtocol("server2")->Text(), std::string("60"));
    // The peer sent neither of these two names. One that is simply absent gives a null pointer,
    // while unicode still has a value, "0", so only the second may be dereferenced here.
    EXPECT_EQ(c.GetProtocol("nocase"), nullptr);
    EXPECT_EQ(c.GetProtocol("unicode")->Text(), std::string("0"));
}

// A server that does not know the discover request must not spoil the connect: no error is left in
// e, none is counted, and the next command still goes out on the same connection.
TEST_F(ClientTest, OldServerWithoutDiscoverConnects)
{
    Peer peer(json { { "discover", "unknown" } });
    ClientApi c;
    Error e;
    Connect(c, peer, e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(c.GetErrors(), 0);
    RecordingUser ui;
    c.Run("info", &ui);
    EXPECT_EQ(c.Final(&e), 0);
    EXPECT_EQ(Funcs(peer.Finish()),
        (std::vector<std::string> { "protocol", "user-discover", "user-info", "release2" }));
}

// Severity decides the outcome: this message differs from the one in the next test in its code and
// text, and here Init() must succeed with no error counted.
TEST_F(ClientTest, WarningDuringDiscoverDoesNotFailConnect)
{
    Peer peer(
        json { { "commands", { Command("user-discover", { Message(warnCode, "careful") }) } } });
    ClientApi c;
    Error e;
    Connect(c, peer, e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(c.GetErrors(), 0);
    c.Final(&e);
}

// The test itself does not call Final(). That the later Run() is refused with the "after Final()"
// text shows that the failed connect has already closed the client down.
TEST_F(ClientTest, FailedDiscoverFinalizes)
{
    Peer peer(
        json { { "commands", { Command("user-discover", { Message(failCode, "refused") }) } } });
    ClientApi c;
    Error e;
    Connect(c, peer, e);
    EXPECT_TRUE(e.Test());
    EXPECT_NE(Fmt(e).find("refused"), std::string::npos);
    RecordingUser ui;
    c.Run("info", &ui);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("Run() after Final()"), std::string::npos);
}

TEST_F(ClientTest, UnicodeServerStoresPerServerCharset)
{
    // The unicode variable is sent with an empty value: its presence is what counts, and the
    // client reads it back as "1".
    Peer peer(json { { "protocol", { { "server2", "60" }, { "unicode", "" } } },
        { "commands", { Command("user-info") } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    EXPECT_EQ(c.IsUnicode(), 1);
    EXPECT_EQ(c.GetProtocol("unicode")->Text(), std::string("1"));
    // The port is part of the variable's name, so the setting found here applies to this one
    // server and not to others used from the same home.
    std::string want = "Z9_" + peer.Port() + "_CHARSET=auto";
    EXPECT_NE(ReadFile(home.enviroFile).find(want), std::string::npos) << ReadFile(home.enviroFile);

    RecordingUser ui;
    c.Run("info", &ui);
    c.Final(&e);
    json info = Received(peer.Finish(), "user-info");
    EXPECT_TRUE(info["vars"].contains("unicode"));
    EXPECT_EQ(info["vars"]["charset"], std::to_string(CharSetApi::UTF_8));
}

// The counterpart of the test above: with no unicode variable from the server, the client writes
// down "none" instead of "auto", so the answer is remembered in this case too.
TEST_F(ClientTest, NonUnicodeServerLearnsNone)
{
    Peer peer(json::object());
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    EXPECT_EQ(c.IsUnicode(), 0);
    EXPECT_NE(ReadFile(home.enviroFile).find("_CHARSET=none"), std::string::npos);
    c.Final(&e);
}

TEST_F(ClientTest, UnknownCharsetStopsInitAtOnce)
{
    home.Save("Z9CHARSET", "no-such-set");
    ClientApi c;
    // The test counts on nothing listening here, so an attempted connect would show up as a
    // Connect error. That makes the two calls distinguishable: the first must stop before the
    // network, the second must get as far as trying it.
    c.SetPort("127.0.0.1:1");
    Error e;
    c.Init(&e);
    ASSERT_TRUE(e.Test());
    EXPECT_TRUE(e.CheckId(MsgClient::UnknownCharset));
    EXPECT_FALSE(e.CheckIds(MsgClient::Connect)) << "no connect was tried";
    // The next Init does not loop on the undecided character set either.
    Error e2;
    c.Init(&e2);
    EXPECT_TRUE(e2.CheckIds(MsgClient::Connect)) << Fmt(e2);
}

TEST_F(ClientTest, ConnectFailureNamesThePort)
{
    ClientApi c;
    c.SetPort("127.0.0.1:1");
    Error e;
    c.Init(&e);
    EXPECT_TRUE(e.CheckIds(MsgClient::Connect)) << Fmt(e);
    RecordingUser ui;
    c.Run("info", &ui);
    // The text names RunTag() although Run() was called. Only this refusal is counted: the failed
    // connect is reported through e and adds nothing to GetErrors(), hence 1 and not 2.
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("RunTag() before Init()"), std::string::npos);
    EXPECT_EQ(c.GetErrors(), 1);
}

// One command sends a row of every kind used here, and the test checks where each lands. The
// FstatPartial row is not delivered alone: its depotFile is joined to the following FstatInfo, so
// three fstat messages give two records.
TEST_F(ClientTest, OutputRowsReachTheClientUser)
{
    json steps = { Info("first"),
        { { "send", "client-OutputData" }, { "vars", { { "data", "plain" } } } },
        { { "send", "client-OutputText" }, { "vars", { { "data", "text\n" } } } },
        { { "send", "client-OutputBinary" }, { "vars", { { "data", { { "hex", "00ff" } } } } } },
        { { "send", "client-OutputError" }, { "vars", { { "data", "oops\n" } } } },
        { { "send", "client-OutputError" },
            { "vars", { { "data", "just a warning\n" }, { "warning", "" } } } },
        { { "send", "client-FstatPartial" }, { "vars", { { "depotFile", "//a" } } } },
        { { "send", "client-FstatInfo" }, { "vars", { { "headRev", "3" } } } },
        { { "send", "client-FstatInfo" }, { "vars", { { "depotFile", "//b" } } } },
        Message(infoCode, "note %name%", { { "name", "N" } }) };
    Peer peer(json { { "commands", { Command("user-fstat", steps) } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    c.Run("fstat", &ui);
    EXPECT_EQ(ui.info, (std::vector<std::string> { "1:first", "0:plain", "0:note N" }));
    EXPECT_EQ(ui.text, "text\n");
    // The length is passed because the data begins with a zero byte; without it the expected
    // string would be empty.
    EXPECT_EQ(ui.binary, std::string("\0\xff", 2));
    EXPECT_EQ(ui.outputErrors, (std::vector<std::string> { "oops\n", "just a warning\n" }));
    ASSERT_EQ(ui.stats.size(), 2u);
    EXPECT_EQ(ui.stats[0]["depotFile"], "//a");
    EXPECT_EQ(ui.stats[0]["headRev"], "3");
    EXPECT_EQ(ui.stats[1]["depotFile"], "//b");
    // The joined fields must be used up by the first record. If they were kept, headRev or the
    // older depotFile could leak into this one.
    EXPECT_EQ(ui.stats[1].count("headRev"), 0u);
    EXPECT_EQ(c.GetErrors(), 1) << "the warning is not counted";
    c.Final(&e);
}

// A message for a function with no registered handler ends the connection. The user sees a single
// error that holds both the general text and the unknown name, and it is counted as a fatal.
TEST_F(ClientTest, UnregisteredFunctionIsAFatalClientError)
{
    Peer peer(json { { "commands",
        { Command("user-x", { { { "send", "client-Nonesuch" } }, Info("not reached") }) } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    c.Run("x", &ui);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find("Fatal client error; disconnecting!"), std::string::npos);
    EXPECT_NE(ui.errors[0].find("client-Nonesuch"), std::string::npos);
    EXPECT_EQ(c.GetFatals(), 1);
}

// No retry count is set here, so the lost connection is final: one message, one Finished call for
// the user, a failing Final(), and a single connection in the peer's log.
TEST_F(ClientTest, DropWithoutRetriesIsReported)
{
    Peer peer(json { { "commands", { Command("user-info", { { { "fault", "close" } } }) } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    c.Run("info", &ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(c.Dropped());
    EXPECT_EQ(ui.finished, 1);
    EXPECT_EQ(c.Final(&e), 1);
    EXPECT_EQ(Events(peer.Finish(), "accept").size(), 1u);
}

TEST_F(ClientTest, DropIsRetriedOnAFreshConnection)
{
    // The two entries for the same command are used up in turn: the first connection is closed on
    // it, and the repeat on the second connection gets the output. The 2 matches the two
    // connections checked below.
    Peer peer(json { { "commands",
                  { Command("user-info", { { { "fault", "close" } } }),
                      Command("user-info", { Info("second time") }) } } },
        2);
    ClientApi c;
    c.SetRPCRetries(1);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    // Set once, before the only Run(). The second sending can carry it only if the client kept the
    // whole message, not just the command's name.
    c.SetVar("flag", "kept");
    c.Run("info", &ui);
    EXPECT_EQ(ui.info, (std::vector<std::string> { "1:second time" }));
    EXPECT_EQ(ui.messages.size(), 1u) << "the drop itself was reported";
    EXPECT_EQ(c.GetErrors(), 0);
    EXPECT_EQ(c.Final(&e), 0) << Fmt(e);

    auto log = peer.Finish();
    EXPECT_EQ(Events(log, "accept").size(), 2u);
    std::vector<json> infos;
    for (const json& r : Events(log, "recv"))
        if (r["func"] == "user-info")
            infos.push_back(r);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1]["vars"]["flag"], "kept") << "the saved message is sent again";
    // Comparing the names in order checks that the repeat has gained and lost no variable on the
    // way.
    EXPECT_EQ(Names(infos[0]), Names(infos[1]));
}

// A retry count of 2 means two repeats after the first attempt, so the peer sees the command 1 + 2
// = 3 times and is set up for three connections. The peer closes on every unscripted command, so
// none of the attempts can succeed.
TEST_F(ClientTest, RetriesAreBounded)
{
    Peer peer(json { { "unscripted", "close" }, { "discover", "release" } }, 3);
    ClientApi c;
    c.SetRPCRetries(2);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    c.Run("info", &ui);
    EXPECT_FALSE(ui.messages.empty());
    c.Final(&e);
    auto log = peer.Finish();
    int sent = 0;
    // The comparison yields 0 or 1, so the sum is the number of matching entries.
    for (const std::string& f : Funcs(log))
        sent += f == "user-info";
    EXPECT_EQ(sent, 3);
}

// Reports at every poll that the user wants to stop, and asks to be polled every 10 ms, so a
// waiting command is broken off almost at once.
class Breaker : public KeepAlive {
public:
    int IsAlive() override { return 0; }
    int PollMs() override { return 10; }
};

// The peer stays silent, so the break is what ends the wait. Two retries are allowed, and still
// none may be used: a command the user stopped must not be sent again.
TEST_F(ClientTest, BrokenOffCommandIsNeverRetried)
{
    Peer peer(json { { "commands", { Command("user-wait", { { { "fault", "silence" } } }) } } });
    ClientApi c;
    c.SetRPCRetries(2);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    Breaker breaker;
    c.SetBreak(&breaker);
    RecordingUser ui;
    c.Run("wait", &ui);
    EXPECT_TRUE(ui.messages.empty()) << "a break is not reported";
    EXPECT_EQ(c.GetEngine()->GetRetriesUsed(), 0);
    // The breaker is declared after the client and so is destroyed before it. Taking the pointer
    // back keeps the client from holding the address of a dead object.
    c.SetBreak(nullptr);
    c.Final(&e);
    auto log = peer.Finish();
    EXPECT_EQ(Events(log, "accept").size(), 1u);
}

TEST_F(ClientTest, RateLimitWaitsAndRetries)
{
    json limit =
        Message(rateLimitCode, "Command terminated by rate limit, try again in %seconds% seconds.",
            { { "seconds", "1" } });
    Peer peer(json { { "commands",
                  { Command("user-info", { limit }), Command("user-info", { Info("done") }) } } },
        2);
    ClientApi c;
    c.SetRPCRetries(1);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    // The steady clock is not moved by changes to the system time. Only a lower bound is checked,
    // since a busy machine may take longer than the one second asked for.
    auto start = std::chrono::steady_clock::now();
    c.Run("info", &ui);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(1));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("rate limit, try again in 1 seconds"), std::string::npos);
    EXPECT_EQ(ui.info, (std::vector<std::string> { "1:done" }));
    c.Final(&e);
    auto log = peer.Finish();
    EXPECT_EQ(Events(log, "accept").size(), 2u);
    // Index 3 follows protocol, user-discover and user-info of the first connection. A release2
    // there means that connection was closed in order before the second one began.
    EXPECT_EQ(Funcs(log)[3], "release2") << "the limited connection is released first";
}

// The first command completes at once, then c1 to c3 stay pending with counts of 1, 2 and 3.
// Sending c4 forces c1 to complete, which brings the count back to 3.
TEST_F(ClientTest, RingKeepsAtMostThreePending)
{
    json commands = json::array();
    commands.push_back(Command("user-first"));
    for (int i = 1; i <= 5; ++i)
        commands.push_back(
            Command("user-c" + std::to_string(i), { Info("out" + std::to_string(i)) }));
    Peer peer(json { { "commands", commands } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));

    RecordingUser first;
    c.RunTag("first", &first);
    EXPECT_EQ(first.finished, 1) << "before the first dispatch each command completes";
    EXPECT_EQ(c.GetEngine()->PendingCount(), 0);

    RecordingUser u[5];
    for (int i = 0; i < 3; ++i) {
        c.RunTag(("c" + std::to_string(i + 1)).c_str(), &u[i]);
        EXPECT_EQ(c.GetEngine()->PendingCount(), i + 1);
    }
    EXPECT_EQ(u[0].finished, 0);
    c.RunTag("c4", &u[3]);
    EXPECT_EQ(u[0].finished, 1) << "the fourth completes the oldest";
    EXPECT_EQ(u[1].finished, 0);
    EXPECT_EQ(c.GetEngine()->PendingCount(), 3);
    // Waiting for one user completes that user's command and leaves the newer ones pending; the
    // call without an argument below completes the rest.
    c.WaitTag(&u[1]);
    EXPECT_EQ(u[1].finished, 1);
    EXPECT_EQ(u[2].finished, 0);
    c.WaitTag();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(u[i].finished, 1);
        // Each user must hold only its own row, so output read while another command was being
        // waited for has gone to the right owner.
        EXPECT_EQ(u[i].info, (std::vector<std::string> { "1:out" + std::to_string(i + 1) }));
    }
    EXPECT_EQ(c.Final(&e), 0);
}

// The first Final() succeeds. The two calls after it are refused, reported and counted, which is
// why a second Final() on the same client returns 1 although its connection ended well.
TEST_F(ClientTest, FinalSendsRelease2AndRefusesLater)
{
    Peer peer(json::object());
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    EXPECT_EQ(c.Final(&e), 0);
    RecordingUser ui;
    c.WaitTag(&ui);
    c.Run("info", &ui);
    ASSERT_EQ(ui.errors.size(), 2u);
    EXPECT_NE(ui.errors[0].find("WaitTag() after Final()"), std::string::npos);
    EXPECT_NE(ui.errors[1].find("Run() after Final()"), std::string::npos);
    EXPECT_EQ(c.GetErrors(), 2);
    Error e2;
    EXPECT_EQ(c.Final(&e2), 1) << "counted errors make Final report failure";
    auto log = peer.Finish();
    // The last entry in the log is release2, so neither of the refused calls reached the server.
    EXPECT_EQ(Funcs(log).back(), "release2");
}

// With no user there is nowhere to show the refusal, so the test looks at the error count and at
// the peer's log, which must not contain the command.
TEST_F(ClientTest, NullClientUserIsRefused)
{
    Peer peer(json::object());
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    c.Run("info");
    c.RunTag("info", nullptr);
    EXPECT_EQ(c.GetErrors(), 2);
    c.Final(&e);
    auto log = peer.Finish();
    for (const std::string& f : Funcs(log))
        EXPECT_NE(f, "user-info");
}

TEST_F(ClientTest, UnconvertibleArgumentFailsTheCommand)
{
    home.Save("Z9CHARSET", "shiftjis");
    Peer peer(json { { "protocol", { { "unicode", "" } } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    ASSERT_EQ(c.IsUnicode(), 1);
    RecordingUser ui;
    // In Shift JIS 0x81 opens a two-byte character and 0x20 cannot be its second byte, so the
    // middle argument has no translation while its neighbours do.
    const char* args[] = { "good", "\x81\x20", "also-good" };
    c.SetArgv(3, args);
    c.Run("files", &ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("No Translation for parameter"), std::string::npos);
    EXPECT_EQ(c.GetErrors(), 1);
    // Arguments are numbered from 0, so this is the bad one; a "?" now stands in its place.
    EXPECT_EQ(std::string(c.GetEngine()->GetSendArgv(1)->Text()), "?");

    // The next command goes out whole.
    const char* fine[] = { "one" };
    c.SetArgv(1, fine);
    c.Run("files", &ui);
    c.Final(&e);
    auto log = peer.Finish();
    std::vector<json> files;
    for (const json& r : Events(log, "recv"))
        if (r["func"] == "user-files")
            files.push_back(r);
    // Two commands were run and one arrived: the one with the bad argument was held back
    // altogether, not sent with the replacement.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["args"], json({ "one" }));
}

// The acknowledgement handler of a later layer, standing in here.
int acks = 0;
void testAck(Rpc*, Error*) { ++acks; }
// The null entry marks the end of the table, which is passed without a length.
const RpcDispatch ackTable[] = { { "client-Ack", testAck }, { nullptr, nullptr } };

TEST_F(ClientTest, MaskedSyncRunsPastAcknowledgements)
{
    json steps = { { { "send", "client-Ack" } }, Info("after ack"), { { "send", "client-Ack" } },
        Info("end") };
    Peer peer(json { { "commands", { Command("user-sync", steps) } } });
    ClientApi c;
    c.GetEngine()->GetService()->Dispatcher(ackTable);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    // The counter lives outside the fixture, so it must be cleared here for the test to hold when
    // it is repeated in one process.
    acks = 0;
    c.Run("sync", &ui);
    EXPECT_EQ(acks, 2);
    EXPECT_EQ(ui.info, (std::vector<std::string> { "1:after ack", "1:end" }));
    // IsMasked() is true while the signaler's mask count is above zero, so this shows that the
    // command has left no Mask() outstanding. One left behind would make later interrupts only be
    // recorded.
    EXPECT_FALSE(signaler.IsMasked());
    c.Final(&e);
}

// A handler that runs a command of its own while the outer one runs.
void testNested(Rpc* r, Error*)
{
    // The cast is not checked at run time. It is valid because the table below is installed on a
    // Client, so the Rpc handed in is that object.
    Client* c = static_cast<Client*>(r);
    c->Run("inner", c->GetUi());
}
const RpcDispatch nestedTable[] = { { "client-Nested", testNested }, { nullptr, nullptr } };

TEST_F(ClientTest, NestedRunLeavesTheOuterRetryStateAlone)
{
    // Zero seconds keeps the test quick: the retry is still due, but there is nothing to wait for.
    json limit =
        Message(rateLimitCode, "Command terminated by rate limit, try again in %seconds% seconds.",
            { { "seconds", "0" } });
    // The order is the point: the limit arrives first, then the nested command is started and
    // received, and only then does the connection end. The outer retry state therefore has to
    // survive a complete inner Run().
    json first = { limit, { { "send", "client-Nested" } }, { { "expect", "user-inner" } },
        { { "send", "release" } } };
    Peer peer(json { { "commands",
                  { Command("user-start"), Command("user-outer", first),
                      Command("user-outer", { Info("second") }) } } },
        2);
    ClientApi c;
    c.GetEngine()->GetService()->Dispatcher(nestedTable);
    c.SetRPCRetries(1);
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e_));
    RecordingUser ui;
    c.Run("start", &ui);
    // Marks the outer command's message. If the nested Run() replaced the saved message, the
    // second sending would lack this variable.
    c.SetVar("flag", "outer");
    c.Run("outer", &ui);
    // The rate limit seen before the nested command still makes the outer
    // one run again, with its own saved message.
    ASSERT_EQ(ui.info, (std::vector<std::string> { "1:second" }));
    EXPECT_EQ(c.GetEngine()->GetRetriesUsed(), 1);
    c.Final(&e_);
    auto log = peer.Finish();
    std::vector<json> outer;
    for (const json& r : Events(log, "recv"))
        if (r["func"] == "user-outer")
            outer.push_back(r);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[1]["vars"]["flag"], "outer");
    // The repeat must arrive over the second connection, not on the one that was limited.
    EXPECT_EQ(outer[1]["conn"], 2);
}

TEST_F(ClientTest, ProtocolSettersKeepOneValuePerName)
{
    Peer peer(json::object());
    ClientApi c;
    // Setting a name twice must not send it twice. The server gets the last value for both api and
    // tag, and each keeps the place of its first setting, between the client's own variables.
    c.SetProtocol("api", "79");
    c.SetProtocol("api", "80");
    c.SetProtocolV("tag=1");
    c.SetProtocolV("tag=2");
    // There is no "=" here, so the whole text is the variable's name; it is expected in the list
    // of names below.
    c.SetProtocolV("enableStreams");
    // The client's own level stays at the first value set, 79, while the server is sent the later
    // one, 80.
    EXPECT_EQ(c.GetAPI(), 79);
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    c.Final(&e);
    json proto = Received(peer.Finish(), "protocol");
    EXPECT_EQ(Names(proto),
        (std::vector<std::string> { "cmpfile", "altSync", "calculateDigest", "client", "api", "tag",
            "enableStreams", "chunking", "host", "port", "sndbuf", "rcvbuf", "autoTune", "func" }));
    EXPECT_FALSE(proto.contains("dups")) << proto.dump();
    EXPECT_EQ(proto["vars"]["api"], "80");
    EXPECT_EQ(proto["vars"]["tag"], "2");
}

// Two peers use the same certificate. The first client has no record of the key and is refused at
// its first command, not at Init(); the second starts after the key has been recorded and runs
// normally.
TEST_F(ClientTest, FirstCommandChecksTheServersKey)
{
    ssltest::CertDir certs;
    ASSERT_TRUE(certs.SelfSigned("srv", "localhost"));
    std::vector<std::string> tls = { "--mode", "ssl", "--cert", certs.Path("srv.pem"), "--key",
        certs.Path("srv.key") };
    std::string fingerprint;
    std::string address;
    {
        Peer peer(json::object(), 1, tls);
        ASSERT_NE(peer.port, 0);
        address = peer.Port();
        ClientApi c;
        c.SetPort(("ssl:" + address).c_str());
        Error e;
        c.Init(&e);
        EXPECT_FALSE(e.Test()) << "an unknown key leaves Init successful: " << Fmt(e);
        EXPECT_EQ(c.GetErrors(), 0);
        StrBuf fp;
        c.GetEngine()->GetPeerFingerprint(fp);
        // Copied out of the block, because the first peer and client are gone when the second pair
        // needs it.
        fingerprint = fp.Text();
        ASSERT_FALSE(fingerprint.empty());

        RecordingUser ui;
        c.Run("info", &ui);
        ASSERT_EQ(ui.messages.size(), 1u);
        // The quoted address lacks the "ssl:" prefix that was given to SetPort().
        EXPECT_NE(ui.messages[0].find("The authenticity of '" + address + "' can't be established"),
            std::string::npos)
            << ui.messages[0];
        EXPECT_NE(ui.messages[0].find(fingerprint), std::string::npos);
        EXPECT_NE(ui.messages[0].find("To allow connection use the 'z9 trust' command."),
            std::string::npos);
        EXPECT_EQ(c.GetErrors(), 1);
        c.Run("info", &ui);
        EXPECT_EQ(ui.messages.size(), 2u) << "each command checks again";
        c.Final(&e);
        auto log = peer.Finish();
        // rfind() with position 0 can match only at the start, so this tests the prefix. It covers
        // user-discover as well: with an unknown key not even that request may be sent, unlike in
        // the trusted case below.
        for (const std::string& f : Funcs(log))
            EXPECT_EQ(f.rfind("user-", 0), std::string::npos) << f << " reached the server";
    }

    // Trusted: the same key for the same address.
    Peer peer(json::object(), 1, tls);
    ASSERT_NE(peer.port, 0);
    StrBuf trustPath((home.dir + "/.z9trust").c_str());
    Ticket trust(&trustPath);
    Error te;
    // The record is filed under this second peer's port, with the fingerprint read from the first,
    // and is written before the client connects.
    trust.UpdateTicket(StrRef(peer.Port().c_str()), StrRef(Ticket::trustedUser),
        StrRef(fingerprint.c_str()), 0, &te);
    ASSERT_FALSE(te.Test()) << Fmt(te);
    ClientApi c;
    c.SetPort(("ssl:" + peer.Port()).c_str());
    Error e;
    c.Init(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    RecordingUser ui;
    c.Run("info", &ui);
    // The streamed operand is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    EXPECT_EQ(c.Final(&e), 0) << Fmt(e);
    auto log = peer.Finish();
    EXPECT_EQ(Funcs(log),
        (std::vector<std::string> { "protocol", "user-discover", "user-info", "release2" }));
}

// The wait is held between 0 and 300 seconds, so -5 becomes 0 and 1000 becomes 300. A wait of 0
// still counts as pending, which means the flag cannot be derived from the seconds.
TEST(ClientState, RateLimitSecondsAreClamped)
{
    Client c;
    struct Case {
        int given, want;
    } cases[] = { { -5, 0 }, { 0, 0 }, { 17, 17 }, { 300, 300 }, { 1000, 300 } };
    for (const Case& k : cases) {
        c.SetRateLimitPending(k.given);
        EXPECT_TRUE(c.RateLimitPending());
        EXPECT_EQ(c.RateLimitSeconds(), k.want) << k.given;
    }
}

TEST(ClientState, TranslationSwitchesOnAndOff)
{
    Client c;
    c.SetTrans(CharSetApi::SHIFTJIS, -2, -2, -2);
    EXPECT_EQ(c.IsUnicode(), 1);
    EXPECT_EQ(c.GetTrans(), CharSetApi::SHIFTJIS);
    // While translation is on, Translated() is a separate dictionary; once it is off, it is the
    // client itself. The cast gives the address of the StrDict part, the type being compared.
    EXPECT_NE(c.Translated(), static_cast<StrDict*>(&c));
    EXPECT_EQ(c.TransFname(), c.Translated());
    EXPECT_NE(c.FromTransDialog(), nullptr);
    EXPECT_EQ(c.UnknownUnicode(), 0);
    c.SetTrans(0, 0, 0, 0);
    EXPECT_EQ(c.IsUnicode(), 0);
    EXPECT_EQ(c.Translated(), static_cast<StrDict*>(&c));
    EXPECT_EQ(c.FromTransDialog(), nullptr);
}

// Answers BuildCheck as told and counts its own destruction.
class CheckedScript : public ClientScript {
public:
    CheckedScript(Client* c, bool built, int* gone) : ClientScript(c), built(built), gone(gone) { }
    // Increments the caller's counter, not the pointer.
    ~CheckedScript() override { ++*gone; }
    bool BuildCheck() override { return built; }
    bool built;
    int* gone;
};

// A loader whose BuildCheck() says no is refused with an error and does not become the current
// one. It can therefore live on the stack, where the test destroys it.
TEST(ClientState, SetExtensionAsksTheNewLoaderWhetherScriptingIsBuiltIn)
{
    Client c;
    int gone = 0;
    CheckedScript without(&c, false, &gone);
    Error e;
    c.SetExtension(&without, &e, true);
    EXPECT_TRUE(e.CheckIds(MsgScript::ExtScriptNotInBuild)) << Fmt(e);
    EXPECT_FALSE(c.ExtensionsEnabled());
    EXPECT_NE(c.GetExtension(), &without);

    // Emptied so that the check after the next call does not see the refusal from the first.
    e.Clear();
    CheckedScript* with = new CheckedScript(&c, true, &gone);
    c.SetExtension(with, &e, false);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(c.ExtensionsEnabled());
    EXPECT_EQ(c.GetExtension(), with);
    // Installing the same loader again keeps it.
    c.SetExtension(with, &e, false);
    // Still 0, so installing the current loader over itself did not destroy the very object that
    // stays in use.
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(c.GetExtension(), with);
    // A refused loader leaves the installed one in place.
    c.SetExtension(&without, &e, true);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(c.GetExtension(), with);
    EXPECT_TRUE(c.ExtensionsEnabled());
}

// The server names the function for statistics in its protocol reply. The first command is
// followed by one such message and clears the counters; the second has nothing to report, so none
// follows it.
TEST_F(ClientTest, StatsGoToTheServersFunctionOnlyWhenCounted)
{
    Peer peer(json { { "protocol", { { "clientStatsFunc", "dm-Stats" } } } });
    ClientApi c;
    Error e;
    ASSERT_NO_FATAL_FAILURE(ConnectOk(c, peer, e));
    RecordingUser ui;
    // The counters are set by hand because the test transfers no files.
    c.GetEngine()->sendClientTotal = 3;
    c.GetEngine()->recvClientBytes = 4096;
    c.Run("one", &ui);
    c.Run("two", &ui);
    EXPECT_EQ(c.GetEngine()->sendClientTotal, 0);
    c.Final(&e);
    auto log = peer.Finish();
    std::vector<std::string> want = { "protocol", "user-discover", "user-one", "dm-Stats",
        "user-two", "release2" };
    EXPECT_EQ(Funcs(log), want);
    json stats = Received(log, "dm-Stats");
    // Only the two counters given a value appear.
    EXPECT_EQ(
        Names(stats), (std::vector<std::string> { "sendFileCount", "recvFileBytes", "func" }));
    EXPECT_EQ(stats["vars"]["sendFileCount"], "3");
}

} // namespace
