// The parallel receive: the request as an installed transfer sees it, and
// the built-in worker threads against the stand-in server, which serves
// every extra connection at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/clientapi.h"
#include "client/clientscript.h"
#include "client/clienttransfer.h"
#include "client/threadedtransfer.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strdict.h"
#include "sys/enviro.h"
#include "sys/signaler.h"
#include "tests/client/clienttest.h"

namespace {

namespace fs = std::filesystem;
using clienttest::Events;
using json = nlohmann::ordered_json;

// Takes the length from the StrPtr, so text with an embedded null byte is copied whole.
std::string S(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test, not as an error here.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Keeps each event as its whole JSON text, so the failed comparison in Play prints everything the
// server noted about it.
std::vector<std::string> Mismatches(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : Events(log, "mismatch"))
        got.push_back(e.dump());
    return got;
}

// The "user-" commands each connection received, by connection.
std::map<int, std::vector<std::string>> Commands(const std::vector<json>& log)
{
    std::map<int, std::vector<std::string>> got;
    for (const json& e : Events(log, "recv")) {
        std::string f = e["func"];
        if (f.rfind("user-", 0) == 0)
            got[e["conn"].get<int>()].push_back(f);
    }
    return got;
}

// What the main connection answered, past the RPC layer's own functions.
std::vector<std::string> Replies(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : Events(log, "recv")) {
        std::string f = e["func"];
        // Connection 1 is the one that ran "user-sync". A "dm-" reply sent on a worker's
        // connection is left out here, so tests that care about one search the log themselves.
        if (e["conn"] == 1 && f.rfind("dm-", 0) == 0)
            got.push_back(f);
    }
    return got;
}

// Builds the step that asks the client for a parallel transfer. A request without a confirm
// function gets "dm-TransferFailed", so a failure is visible through Replies; a caller that wants
// none has to erase it from the result.
json ReceiveFiles(json vars)
{
    if (!vars.contains("confirm"))
        vars["confirm"] = "dm-TransferFailed";
    return { { "send", "client-ReceiveFiles" }, { "vars", vars } };
}

// Records what the request hands to an installed transfer.
class Recorder : public ClientTransfer {
public:
    int Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args, StrDict& vars,
        int threads, Error* e) override
    {
        // Set independently of `answer`, so a test can have a count of 0 together with a failure
        // in the error.
        if (failInError)
            e->Set(failure);
        ++calls;
        seenClient = client != nullptr;
        seenUi = ui;
        // The parameters hide the members of the same name, hence `this->`. Everything is copied
        // into strings here, so the test can compare it after the client and its request are gone.
        this->cmd = cmd;
        this->args.clear();
        for (int i = 0; i < args.Count(); ++i)
            this->args.push_back(S(*args.Get(i)));
        this->vars.clear();
        StrRef var, val;
        // Stops at the first index GetVar refuses and keeps the dictionary's own order, which the
        // tests compare along with the contents.
        for (int i = 0; vars.GetVar(i, var, val); ++i)
            this->vars.push_back(S(var) + "=" + S(val));
        this->threads = threads;
        return answer;
    }
    int answer = 0;
    bool failInError = false;
    static constexpr ErrorId failure = { ErrorOf(ES_CLIENT, 999, E_FAILED, 0, 0), "no extensions" };
    int calls = 0;
    bool seenClient = false;
    ClientUser* seenUi = nullptr;
    std::string cmd;
    std::vector<std::string> args, vars;
    int threads = 0;
};

// Each Play call runs one client against one scripted server. W is the client path for that run,
// and `errors` is overwritten with the run's count, but `ui` keeps collecting from one call to the
// next. A test that loops over cases and checks the messages therefore has to clear `ui.errors` or
// `ui.info` itself.
class ReceiveTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/clientreceive.XXXXXX";
        W = mkdtemp(tmpl);
        home.Save("TEMP", W.c_str());
        home.Save("TMP", W.c_str());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(W, ec);
    }

    // "user-sync" plays the steps; each further entry is one "user-transmit".
    // `setup` runs before Init, `connected` after it; `user` replaces ui.
    std::vector<json> Play(const std::vector<json>& steps,
        const std::vector<std::vector<json>>& transmits = {}, bool charset = true,
        std::function<void(Client&)> setup = {}, std::function<void(Client&)> connected = {},
        ClientUser* user = nullptr)
    {
        json commands = json::array();
        commands.push_back({ { "name", "user-sync" }, { "steps", steps } });
        for (const auto& t : transmits)
            commands.push_back({ { "name", "user-transmit" }, { "steps", t } });
        json script = { { "protocol", { { "server2", "60" } } }, { "commands", commands } };
        // One connection for "user-sync" and one for each transmit entry: two entries make 3. With
        // no entries the server expects the main connection alone.
        clienttest::Peer peer(script, 1 + static_cast<int>(transmits.size()));
        EXPECT_GT(peer.port, 0);
        Client c;
        c.SetPort(peer.Port().c_str());
        // When false, the test either names a character set in `setup` or leaves the client to
        // learn it from the server.
        if (charset)
            c.SetCharset("none");
        c.SetUser("alice");
        c.SetClient("ws1");
        // Confines the client's writes to W. The tests place their downloads below it, and the
        // workspace test checks that a path next to it is refused.
        c.GetEnviro()->Update("Z9CLIENTPATH", W.c_str());
        if (setup)
            setup(c);
        Error e;
        c.Init(&e);
        EXPECT_FALSE(e.Test());
        // The main connection is already open here, so a port or a default thread attribute
        // changed in `connected` affects just the workers that start later.
        if (connected)
            connected(c);
        c.Run("sync", user ? user : &ui);
        errors = c.GetErrors();
        c.Final(&e);
        // Read after Final, when the client has ended its connection. Checking for mismatches here
        // means that every test going through Play also checks that the server got the answers its
        // script expected.
        std::vector<json> log = peer.Finish();
        EXPECT_EQ(Mismatches(log), std::vector<std::string> {});
        return log;
    }

    clienttest::TempHome home;
    std::string W;
    clienttest::RecordingUser ui;
    int errors = 0;
};

// ---- an installed transfer gets the request ----

TEST_F(ReceiveTest, InstalledTransferGetsArgumentsVariablesAndCount)
{
    struct Case {
        const char* name;
        json vars;
        std::vector<std::string> args;
        std::vector<std::string> protocol;
        int threads;
    };
    // The expected lists are in the client's order, not the request's: the second case sends the
    // token last, yet "-tabc" comes first. "-n" repeats the peer count and appears with fileCount
    // only, so fileSize 99 alone adds nothing while fileCount 5 with peer 2 gives "-n2" and "-c5".
    // The proxy variables are passed on with their values emptied: "yes" and "x" both become "".
    const Case cases[] = {
        { "token and peer only", { { "token", "tk" }, { "peer", "3" } }, { "-ttk" }, {}, 3 },
        { "every flag, fileCount enabling -n -c -z",
            { { "fileSize", "4096" }, { "fileCount", "12" }, { "doPublish", "1" },
                { "clientSend", "" }, { "scanSize", "64" }, { "blockCount", "7" }, { "peer", "4" },
                { "token", "abc" } },
            { "-tabc", "-b7", "-s64", "-r", "-p", "-n4", "-c12", "-z4096" }, {}, 4 },
        { "fileSize without fileCount passes nothing",
            { { "token", "t" }, { "peer", "2" }, { "fileSize", "99" } }, { "-tt" }, {}, 2 },
        { "fileCount without fileSize", { { "token", "t" }, { "peer", "2" }, { "fileCount", "5" } },
            { "-tt", "-n2", "-c5" }, {}, 2 },
        { "protocol variables, proxy ones empty",
            { { "token", "t" }, { "peer", "1" }, { "app", "myapp" }, { "proxyverbose", "yes" },
                { "proxyload", "x" } },
            { "-tt" }, { "proxyload=", "proxyverbose=", "app=myapp" }, 1 },
        { "count as sent, beyond the built-in bound", { { "token", "t" }, { "peer", "250" } },
            { "-tt" }, {}, 250 },
        { "negative count as sent", { { "token", "t" }, { "peer", "-3" } }, { "-tt" }, {}, -3 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Recorder* r = new Recorder;
        ui.SetTransfer(r);
        ui.errors.clear();
        std::vector<json> log = Play({ ReceiveFiles(k.vars) });
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(r->seenClient);
        EXPECT_EQ(r->seenUi, &ui);
        EXPECT_EQ(r->cmd, "transmit");
        EXPECT_EQ(r->args, k.args);
        EXPECT_EQ(r->vars, k.protocol);
        EXPECT_EQ(r->threads, k.threads);
        EXPECT_EQ(Replies(log), std::vector<std::string> {});
        EXPECT_EQ(errors, 0);
        // `ui` outlives the loop, so it is detached before the delete and never holds a pointer to
        // a freed transfer.
        ui.SetTransfer(nullptr);
        delete r;
    }
}

TEST_F(ReceiveTest, FailureCountsOnceAndRepliesOnlyWithConfirm)
{
    // The count it answers, and whether it leaves a failure in its error
    // (as re-enabling extensions may).
    const std::pair<int, bool> outcomes[] = { { 0, false }, { 2, false }, { 0, true } };
    for (auto [count, inError] : outcomes) {
        // Either sign is enough for a failure, and the size of the count does not matter: an
        // answer of 2 still has to raise the client's error count by just 1.
        bool failed = count || inError;
        for (bool confirm : { true, false }) {
            SCOPED_TRACE(std::to_string(count) + (inError ? " and an error" : "") +
                (confirm ? " confirm" : " no confirm"));
            Recorder* r = new Recorder;
            r->answer = count;
            r->failInError = inError;
            ui.SetTransfer(r);
            json vars = { { "token", "t" }, { "peer", "2" } };
            json step = ReceiveFiles(vars);
            // ReceiveFiles has put in the default confirm, so the case without one takes it out
            // again.
            if (!confirm)
                step["vars"].erase("confirm");
            std::vector<json> log = Play({ step });
            EXPECT_EQ(errors, failed ? 1 : 0);
            std::vector<std::string> want;
            if (failed && confirm)
                want.push_back("dm-TransferFailed");
            EXPECT_EQ(Replies(log), want);
            if (failed && confirm) {
                // The reply carries the request's variables back.
                json got;
                for (const json& e : Events(log, "recv"))
                    if (e["func"] == "dm-TransferFailed")
                        got = e;
                EXPECT_EQ(got["vars"]["token"], "t");
            }
            ui.SetTransfer(nullptr);
            delete r;
        }
    }
}

// An incomplete request must not reach the transfer at all, and no confirmation is sent for it
// although one was named. The message scripted after it has to arrive, which shows that the
// command was not abandoned.
TEST_F(ReceiveTest, MissingTokenOrPeerIsReportedAndTheCommandGoesOn)
{
    for (const char* missing : { "token", "peer" }) {
        SCOPED_TRACE(missing);
        Recorder* r = new Recorder;
        ui.SetTransfer(r);
        ui.errors.clear();
        ui.info.clear();
        json vars = { { "token", "t" }, { "peer", "2" } };
        vars.erase(missing);
        std::vector<json> log = Play({ ReceiveFiles(vars),
            { { "send", "client-Message" },
                { "vars", { { "code0", 285220869 }, { "fmt0", "after" } } } } });
        EXPECT_EQ(r->calls, 0);
        // ASSERT, because the next line indexes the vector and must not run when it is empty.
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_NE(ui.errors[0].find(missing), std::string::npos);
        EXPECT_EQ(ui.info, std::vector<std::string> { "0:after" });
        EXPECT_EQ(Replies(log), std::vector<std::string> {});
        EXPECT_EQ(errors, 1);
        ui.SetTransfer(nullptr);
        delete r;
    }
}

// ---- the built-in worker threads ----

json Download(const std::string& path, const std::string& content)
{
    // Callers may add further keys under "download" before playing the step, as the diff test does
    // with "kind" and "close" and the progress test with "open".
    return { { "download", { { "path", path }, { "content", content }, { "pieces", 2 } } } };
}

json Failure(const std::string& text)
{
    // A failed-severity message, as a command's error.
    return { { "send", "client-Message" },
        { "vars", { { "code0", 805306369 }, { "fmt0", text } } } };
}

// The "protocol" message each worker connection sent, by connection.
std::map<int, json> WorkerProtocols(const std::vector<json>& log)
{
    std::map<int, json> got;
    for (const json& e : Events(log, "recv"))
        if (e["func"] == "protocol" && e["conn"] != 1)
            got[e["conn"].get<int>()] = e["vars"];
    return got;
}

// For n workers the log must show n + 1 connections, so 5 for n = 4. Which worker gets which
// scripted entry is not fixed, so the files are checked by name and the messages through a
// multiset, without tying either to a connection number.
TEST_F(ReceiveTest, WorkersOpenOneConnectionEachAndWriteTheirFiles)
{
    for (int n : { 2, 4 }) {
        SCOPED_TRACE(n);
        std::vector<std::vector<json>> transmits;
        for (int i = 0; i < n; ++i)
            transmits.push_back({ Download(W + "/d" + std::to_string(i) + "/f",
                                      "body " + std::to_string(i)),
                { { "send", "client-Message" },
                    { "vars",
                        { { "code0", 285220869 }, { "fmt0", "sent " + std::to_string(i) } } } } });
        std::vector<json> log =
            Play({ ReceiveFiles({ { "token", "tk" }, { "peer", std::to_string(n) },
                     { "app", "myapp" }, { "proxyload", "" } }) },
                transmits, true, [](Client& c) {
                    c.SetProg("myprog");
                    c.SetVersion("v9");
                });
        std::map<int, std::vector<std::string>> commands = Commands(log);
        ASSERT_EQ(commands.size(), static_cast<size_t>(n + 1));
        // Only the last command is compared. With "none" set on the parent alone, a worker sends
        // "user-discover" before its "user-transmit", as the character set test further down
        // shows.
        for (auto& [conn, funcs] : commands)
            EXPECT_EQ(funcs.back(), conn == 1 ? "user-sync" : "user-transmit");
        for (const json& e : Events(log, "recv")) {
            if (e["func"] == "user-transmit") {
                EXPECT_EQ(e["args"], json::array({ "-ttk" })) << e.dump();
            }
        }
        std::map<int, json> protocols = WorkerProtocols(log);
        ASSERT_EQ(protocols.size(), static_cast<size_t>(n));
        for (auto& [conn, vars] : protocols) {
            SCOPED_TRACE(conn);
            EXPECT_EQ(vars["api"], "99999");
            EXPECT_EQ(vars["app"], "myapp");
            for (const char* empty :
                { "enableStreams", "enableGraph", "expandAndmaps", "proxyload" })
                EXPECT_EQ(vars[empty], "") << empty;
            // The request carried an empty "proxyload" and no "proxyverbose". The first must be
            // sent on even though it is empty, the second must not be made up.
            EXPECT_FALSE(vars.contains("proxyverbose"));
        }
        for (const json& e : Events(log, "recv"))
            if (e["func"] == "user-transmit") {
                // User and client are set in Play, program and version in this test's `setup`; the
                // workers have to present themselves to the server exactly as the parent would.
                EXPECT_EQ(e["vars"]["user"], "alice");
                EXPECT_EQ(e["vars"]["client"], "ws1");
                EXPECT_EQ(e["vars"]["prog"], "myprog");
                EXPECT_EQ(e["vars"]["version"], "v9");
            }
        std::multiset<std::string> info(ui.info.begin(), ui.info.end());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ReadAll(W + "/d" + std::to_string(i) + "/f"), "body " + std::to_string(i));
            EXPECT_EQ(info.count("0:sent " + std::to_string(i)), 1u);
        }
        EXPECT_EQ(ui.info.size(), static_cast<size_t>(n));
        EXPECT_EQ(ui.errors, std::vector<std::string> {});
        EXPECT_EQ(Replies(log), std::vector<std::string> {});
        EXPECT_EQ(errors, 0);
        // `ui` is shared by both rounds. Without this the second round would find 2 + 4 = 6
        // messages where it expects 4.
        ui.info.clear();
    }
}

TEST_F(ReceiveTest, FailingWorkersCountOnceEachAndTheRequestOnce)
{
    // One worker reports two errors, one loses its connection, one is fine.
    std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", "3" } }) },
        { { Failure("first"), Failure("second") }, { { { "fault", "close" } } },
            { Download(W + "/ok", "fine") } });
    // The main connection and three workers: a failing worker does not keep the others from
    // connecting or from finishing their files.
    EXPECT_EQ(Commands(log).size(), 4u);
    EXPECT_EQ(ReadAll(W + "/ok"), "fine");
    // Two messages from the first worker, one for the lost connection.
    EXPECT_EQ(ui.errors.size(), 3u) << testing::PrintToString(ui.errors);
    // The workers report in no fixed order, so the texts are joined and searched, not compared by
    // position.
    std::string all;
    for (const std::string& e : ui.errors)
        all += e;
    EXPECT_NE(all.find("first"), std::string::npos);
    EXPECT_NE(all.find("second"), std::string::npos);
    // Two of the three workers failed with three messages between them, yet the parent sends a
    // single reply and counts a single error for the whole request.
    EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-TransferFailed" });
    EXPECT_EQ(errors, 1);
}

// 101 is the first count past the limit of 100 and is refused with a message that names both
// numbers. 0 and -1 are no failure: nothing starts, nothing is reported and no reply is sent. A
// single connection in the log shows that no worker reached the server in either case.
TEST_F(ReceiveTest, CountsBeyondTheBoundOrBelowOneStartNothing)
{
    struct Case {
        const char* peer;
        bool fails;
    };
    for (const Case& k : { Case { "101", true }, Case { "100000", true }, Case { "0", false },
             Case { "-1", false } }) {
        SCOPED_TRACE(k.peer);
        ui.errors.clear();
        std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", k.peer } }) });
        EXPECT_EQ(Commands(log).size(), 1u);
        if (k.fails) {
            ASSERT_EQ(ui.errors.size(), 1u);
            EXPECT_NE(ui.errors[0].find(k.peer), std::string::npos) << ui.errors[0];
            EXPECT_NE(ui.errors[0].find("100 are allowed"), std::string::npos) << ui.errors[0];
            EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-TransferFailed" });
            EXPECT_EQ(errors, 1);
        } else {
            EXPECT_EQ(ui.errors, std::vector<std::string> {});
            EXPECT_EQ(Replies(log), std::vector<std::string> {});
            EXPECT_EQ(errors, 0);
        }
    }
}

// Threads are a resource the machine may run out of: the workers that
// cannot start fail the request, they do not end the process.
TEST_F(ReceiveTest, WorkersThatCannotStartFailTheRequest)
{
    // The default attributes belong to the whole process, so they are saved here and put back
    // right after Play. Otherwise every later thread created with default attributes would fail as
    // well.
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // More stack than the address space holds: every new thread fails.
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t(1) << 47), 0);
    // The oversized stack becomes the default in `connected`, when the main connection is already
    // up, so it is the worker threads that meet it. No transmit entries are scripted, since no
    // worker gets as far as connecting.
    std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", "3" } }) }, {}, true,
        {}, [&](Client&) { ASSERT_EQ(pthread_setattr_default_np(&huge), 0); });
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_EQ(Commands(log).size(), 1u);
    ASSERT_EQ(ui.errors.size(), 1u) << testing::PrintToString(ui.errors);
    EXPECT_NE(ui.errors[0].find("Only 0 of 3 parallel transfer connections"), std::string::npos)
        << ui.errors[0];
    EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-TransferFailed" });
    EXPECT_EQ(errors, 1);
    // The transfer masks interrupts while it runs, and the mask has to be lifted on this path too,
    // where not one worker started.
    EXPECT_FALSE(signaler.IsMasked());
}

// What the parent looked like from the workers' forwarded output.
class WatchingUser : public clienttest::RecordingUser {
public:
    void OutputInfo(char level, const char* data) override
    {
        // Sampled at the moment a worker's message is handed over, which is while the transfer is
        // still running.
        seenMasked.push_back(signaler.IsMasked());
        RecordingUser::OutputInfo(level, data);
    }
    std::vector<bool> seenMasked;
};

TEST_F(ReceiveTest, InterruptsMaskedWhileWorkersRunAndRestoredAfter)
{
    WatchingUser watch;
    std::vector<std::vector<json>> transmits(2,
        { { { "send", "client-Message" },
            { "vars", { { "code0", 285220869 }, { "fmt0", "w" } } } } });
    for (bool disabled : { false, true }) {
        SCOPED_TRACE(disabled ? "clean-up disabled" : "clean-up enabled");
        watch.seenMasked.clear();
        if (disabled)
            signaler.Disable();
        else
            signaler.Enable();
        // Written out instead of using Play, because the mask has to be read before Init and again
        // between Run and Final.
        json commands = json::array();
        commands.push_back({ { "name", "user-sync" },
            { "steps", { ReceiveFiles({ { "token", "t" }, { "peer", "2" } }) } } });
        for (const auto& t : transmits)
            commands.push_back({ { "name", "user-transmit" }, { "steps", t } });
        clienttest::Peer peer(
            { { "protocol", { { "server2", "60" } } }, { "commands", commands } }, 3);
        Client c;
        c.SetPort(peer.Port().c_str());
        c.SetCharset("none");
        Error e;
        bool maskedBefore = signaler.IsMasked();
        c.Init(&e);
        ASSERT_FALSE(e.Test());
        c.Run("sync", &watch);
        // Compared with the earlier state and not with false: the transfer has to put back what it
        // found.
        EXPECT_EQ(signaler.IsMasked(), maskedBefore);
        EXPECT_EQ(c.GetErrors(), 0);
        c.Final(&e);
        peer.Finish();
        // One entry for each of the two workers' messages, both handed over under the mask.
        EXPECT_EQ(watch.seenMasked, (std::vector<bool> { true, true }));
        // The transfer must not switch clean-up back on when it was off before, nor leave it off
        // when it was on.
        EXPECT_EQ(signaler.GetState(), disabled);
    }
    // The signaler is shared by the whole process, and the last round leaves it disabled.
    signaler.Enable();
}

// An extension loader that says scripting is built in and loads nothing.
class BuiltInScript : public ClientScript {
public:
    using ClientScript::ClientScript;
    bool BuildCheck() override { return true; }
};

// Notes, at each message it is given, whether the parent's extensions are on.
class ExtensionWatch : public clienttest::RecordingUser {
public:
    void OutputInfo(char level, const char* data) override
    {
        seen.push_back(parent->ExtensionsEnabled());
        RecordingUser::OutputInfo(level, data);
    }
    // OutputInfo dereferences this, so it has to be set before Run produces any output; the test
    // does so in `connected`.
    Client* parent = nullptr;
    std::vector<bool> seen;
};

// The recording user notes such a message with its level in front, so Info("w") turns up in `info`
// as "0:w".
json Info(const std::string& text)
{
    return { { "send", "client-Message" },
        { "vars", { { "code0", 285220869 }, { "fmt0", text } } } };
}

TEST_F(ReceiveTest, ExtensionsOffWhileWorkersRunAndOnAgainAfter)
{
    for (bool enabled : { true, false }) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ExtensionWatch watch;
        // Two messages from the workers, then one from the parent after the join.
        Play(
            { ReceiveFiles({ { "token", "t" }, { "peer", "2" } }), Info("after") },
            { { Info("w") }, { Info("w") } }, true, {},
            [&](Client& c) {
                watch.parent = &c;
                Error e;
                c.SetExtension(new BuiltInScript(&c), &e, false);
                EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
                EXPECT_TRUE(c.ExtensionsEnabled());
                // Turned off only after SetExtension has switched them on, so this round checks
                // that the transfer does not enable what the parent had disabled.
                if (!enabled)
                    c.DisableExtensions();
            },
            &watch);
        EXPECT_EQ(watch.info, (std::vector<std::string> { "0:w", "0:w", "0:after" }));
        // Off during both worker messages in either round. The third entry belongs to the parent's
        // own "after" and shows the restored state: true in the first round, false in the second.
        EXPECT_EQ(watch.seen, (std::vector<bool> { false, false, enabled }));
        EXPECT_EQ(watch.errors, std::vector<std::string> {});
        EXPECT_EQ(errors, 0);
    }
}

// A worker starts from a copy of the parent's settings and its translation.
// When neither says which character set to use (none given by a Set call
// on the parent alone), the worker has to ask the server first.
TEST_F(ReceiveTest, WorkersDiscoverFirstWhenTheParentsCharsetDoesNotTravel)
{
    struct Case {
        const char* name;
        const char* charset; // null: learned by the parent's own discover
        bool discovers;
    };
    // Only the first case costs the workers an extra command: each is expected to send
    // "user-discover" and then "user-transmit". In the other two the setting reaches them and
    // "user-transmit" is all they send.
    const Case cases[] = {
        { "untranslated, set on the parent only", "none", true },
        { "learned from the server and stored", nullptr, false },
        { "translated", "utf8", false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui.info.clear();
        std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", "3" } }) },
            { { Info("w") }, { Info("w") }, { Info("w") } }, false, [&](Client& c) {
                // For the null case nothing is set, which makes the parent ask the server itself.
                if (k.charset)
                    c.SetCharset(k.charset);
            });
        std::map<int, std::vector<std::string>> commands = Commands(log);
        ASSERT_EQ(commands.size(), 4u);
        std::vector<std::string> worker = { "user-transmit" };
        if (k.discovers)
            worker.insert(worker.begin(), "user-discover");
        // The main connection ran "user-sync", so it is taken out before the rest are compared
        // with a worker's list.
        commands.erase(1);
        for (auto& [conn, funcs] : commands)
            EXPECT_EQ(funcs, worker) << conn;
        EXPECT_EQ(ui.info.size(), 3u);
        EXPECT_EQ(errors, 0);
    }
}

// A signal-handler stand-in: the interrupt arrives while a worker's output
// is being handed over.
class Interrupter : public clienttest::RecordingUser {
public:
    void OutputInfo(char level, const char* data) override
    {
        // Fires on the first message only, whichever worker it comes from. The later messages then
        // show that the workers carry on after the interrupt.
        if (!fired) {
            fired = true;
            // Masked by the transfer, so only recorded: the process goes on.
            signaler.Intr();
            // Both halves matter: the interrupt must have been noted as a masked one, and must not
            // yet count as one to act on.
            recordedOnly = signaler.IsMaskedIntr() && !signaler.IsIntr();
        }
        RecordingUser::OutputInfo(level, data);
    }
    bool fired = false;
    bool recordedOnly = false;
};

// This leaves the process with an interrupt recorded; CTest runs each test
// in its own process, and no other test here ends at an acknowledgement.
TEST_F(ReceiveTest, InterruptDuringTheTransferIsActedOnAfterTheJoin)
{
    Interrupter watch;
    std::vector<std::vector<json>> transmits;
    for (int i = 0; i < 2; ++i)
        transmits.push_back({ Info("w"), Download(W + "/f" + std::to_string(i), "x"), Info("w") });
    // The masked sync stops at its next acknowledgement, after the workers.
    Play({ ReceiveFiles({ { "token", "t" }, { "peer", "2" } }), { { "send", "client-Ack" } },
             Info("never") },
        transmits, true, {}, {}, &watch);
    EXPECT_TRUE(watch.recordedOnly);
    // Two messages from each of the two workers, before and after its download, make four. "never"
    // is missing because the parent stops at the acknowledgement scripted ahead of it.
    EXPECT_EQ(watch.info, (std::vector<std::string>(4, "0:w")));
    // Both files are complete although the interrupt came with the first message, before at least
    // one download was done.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadAll(W + "/f" + std::to_string(i)), "x");
    EXPECT_EQ(watch.errors, std::vector<std::string> {});
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(signaler.IsMasked());
}

TEST_F(ReceiveTest, WorkerThatCannotConnectIsReportedOnce)
{
    // A bound port nobody listens on refuses at once.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // The port in `a` was 0, so bind let the kernel choose one; this reads back which.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    std::string dead = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    // The dead port is set after Init, so the parent stays connected to the real server and only
    // the workers try the dead one.
    std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", "2" } }) }, {}, true,
        {}, [&](Client& c) { c.SetPort(dead.c_str()); });
    // The socket stays bound until the run is over, so that no other process can take the port and
    // start answering on it.
    close(s);
    // Two workers, one message each: a failed connection must not be reported again by the parent.
    ASSERT_EQ(ui.errors.size(), 2u) << testing::PrintToString(ui.errors);
    for (const std::string& e : ui.errors)
        EXPECT_NE(e.find("Connect to server failed"), std::string::npos) << e;
    EXPECT_EQ(Commands(log).size(), 1u);
    EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-TransferFailed" });
    EXPECT_EQ(errors, 1);
}

TEST_F(ReceiveTest, WorkersKeepToTheWorkspaceAndStartNoWorkersOfTheirOwn)
{
    // Lies next to W, not below it: for W "/tmp/x" it is "/tmp/x-outside". The name begins with
    // the text of W, so a check that compared bare prefixes without looking for the separator
    // would let it through.
    std::string outside = W + "-outside";
    // One worker writes outside the client path, one asks for a transfer
    // of its own, one is fine.
    std::vector<json> log = Play({ ReceiveFiles({ { "token", "t" }, { "peer", "3" } }) },
        { { Download(outside, "stray") },
            { ReceiveFiles(
                { { "token", "u" }, { "peer", "2" }, { "confirm", "dm-NestedFailed" } }) },
            { Download(W + "/ok", "fine") } });
    EXPECT_FALSE(fs::exists(outside));
    // TearDown removes W only, so a file that was written here after all has to be removed
    // separately.
    fs::remove(outside);
    EXPECT_EQ(ReadAll(W + "/ok"), "fine");
    EXPECT_EQ(Commands(log).size(), 4u);
    ASSERT_EQ(ui.errors.size(), 2u) << testing::PrintToString(ui.errors);
    std::string all = ui.errors[0] + ui.errors[1];
    EXPECT_NE(all.find(outside), std::string::npos) << all;
    // The limit a worker works under is 0, not 100, so even a request for 2 is refused and
    // transfers cannot nest.
    EXPECT_NE(all.find("asked for 2 parallel transfer connections; at most 0"), std::string::npos)
        << all;
    // The worker's request failed on its own connection, the parent's on the
    // main one.
    std::vector<int> nested;
    for (const json& e : Events(log, "recv"))
        if (e["func"] == "dm-NestedFailed")
            nested.push_back(e["conn"]);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_NE(nested[0], 1);
    // Replies looks at connection 1 alone, so "dm-NestedFailed" does not appear here. Two failed
    // workers again make one reply and one error.
    EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-TransferFailed" });
    EXPECT_EQ(errors, 1);
}

// Two workers, "one" and "two", each comparing a received file with the
// diff program `script` (a shell script given the server's name for the
// file) while the other is running too; answers the names the program
// appended to `W/names`.
std::multiset<std::string> DiffInTwoWorkers(ReceiveTest& t, const std::string& script)
{
    std::string names = t.W + "/names";
    std::string prog = t.W + "/recname";
    // The interrupt handler test calls this six times with the same W, and names left over from an
    // earlier round would be counted again.
    fs::remove(names);
    {
        std::ofstream f(prog);
        // `script` runs ahead of the echo, so a program that waits in it records its name only
        // after the wait is over.
        f << "#!/bin/sh\n" << script << "echo \"$1\" >> '" << names << "'\n";
    }
    chmod(prog.c_str(), 0755);
    auto diff = [&](const std::string& name) {
        std::string path = t.W + "/" + name;
        // The local text differs from the "server" text sent, so there is something to compare.
        std::ofstream(path) << "local\n";
        json d = Download(path, "server\n");
        d["download"]["kind"] = "Diff";
        // The client fills this into the %leftName% of Z9DIFF, so the worker given "one" runs the
        // program with "one" as its first argument.
        d["download"]["close"] = { { "leftName", name } };
        // Both workers are running before either compares, and neither
        // ends before both have.
        return std::vector<json> { { { "gather", "started" }, { "count", 2 } }, d,
            { { "gather", "compared" }, { "count", 2 } } };
    };
    t.Play({ ReceiveFiles({ { "token", "t" }, { "peer", "2" } }) }, { diff("one"), diff("two") },
        true, [&](Client& c) { c.GetEnviro()->Update("Z9DIFF", (prog + " %leftName%").c_str()); });
    // Either worker may finish first, so the names are compared without regard to order;
    // duplicates are kept, because a name seen twice is the very thing to catch.
    std::multiset<std::string> got;
    std::istringstream lines(ReadAll(names));
    for (std::string line; std::getline(lines, line);)
        got.insert(line);
    return got;
}

// The callbacks a worker does not forward (here the diff program's
// template) read that worker's own request, even while another worker is
// in the middle of its own.
TEST_F(ReceiveTest, EachWorkersOwnCallbacksSeeItsOwnRequest)
{
    // A worker that read the other's request would show up as "one" twice or "two" twice.
    EXPECT_EQ(DiffInTwoWorkers(*this, ""), (std::multiset<std::string> { "one", "two" }));
    EXPECT_EQ(ui.errors, std::vector<std::string> {});
    EXPECT_EQ(errors, 0);
}

// Each child program sets the interrupt handler aside while it runs; two
// running at once must leave it as it was, not as one of them found it.
TEST_F(ReceiveTest, WorkersChildProgramsAtOnceLeaveTheInterruptHandlerAsItWas)
{
    // Opening a FIFO blocks until its other end is opened as well. Program "one" opens it for
    // reading and "two" for writing, so neither gets past that point alone; the timeout of 120
    // seconds ends the wait if the partner never comes.
    std::string meet = W + "/meet";
    ASSERT_EQ(mkfifo(meet.c_str(), 0600), 0);
    // Neither program ends before the other has started.
    std::string script = "if [ \"$1\" = one ]; then timeout 120 sh -c \"read x < '" + meet +
        "'\"; else timeout 120 sh -c \"echo x > '" + meet + "'\"; fi\n";
    struct sigaction before { };
    sigaction(SIGINT, nullptr, &before);
    // Which of the two finishes last varies; several rounds cover both.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(DiffInTwoWorkers(*this, script), (std::multiset<std::string> { "one", "two" }));
        struct sigaction after { };
        // With a null new action sigaction changes nothing and just reports the handler in place,
        // which is compared with the one found before the first round.
        sigaction(SIGINT, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
        EXPECT_EQ(errors, 0);
    }
    EXPECT_EQ(ui.errors, std::vector<std::string> {});
}

// Progress objects for the workers only when the user says they may be used
// from other threads; each is finished by the worker that made it.
class ProgressUser : public clienttest::RecordingUser {
public:
    class Meter : public ClientProgress {
    public:
        explicit Meter(ProgressUser* u) : user(u) { }
        void Description(const StrPtr* desc, int) override
        {
            std::lock_guard<std::mutex> g(user->lock);
            // Only the last path component is kept, so the test can expect "a" without knowing the
            // temporary directory.
            user->described.push_back(fs::path(desc->Text()).filename());
        }
        void Total(long) override { }
        int Update(long) override { return 0; }
        void Done(int fail) override
        {
            std::lock_guard<std::mutex> g(user->lock);
            // Records the outcome as passed, where 0 stands for a file that did not fail.
            user->done.push_back(fail);
        }
        ProgressUser* user;
    };
    using ClientUser::CreateProgress;
    // Notes the type asked for and hands out a new Meter each time. The using line above keeps the
    // base class's other overloads visible, which this override would hide.
    ClientProgress* CreateProgress(int type) override
    {
        std::lock_guard<std::mutex> g(lock);
        types.push_back(type);
        return new Meter(this);
    }
    int CanParallelProgress() override { return parallel; }

    // Set by the test before Play and left alone while the workers run, since it is read without
    // the lock.
    int parallel = 0;
    // Guards the three lists below, which workers append to from their own threads. The test reads
    // them without it, after Play has returned and the workers are joined.
    std::mutex lock;
    std::vector<int> types;
    std::vector<std::string> described;
    std::vector<int> done;
};

TEST_F(ReceiveTest, WorkersGetProgressOnlyWhenTheUserAllowsItFromOtherThreads)
{
    std::string big(4096, 'b');
    auto sized = [&](const std::string& name) {
        json d = Download(W + "/" + name, big);
        // Announces the file's size ahead of its content, as text: "4096" here.
        d["download"]["open"] = { { "serverSize", std::to_string(big.size()) } };
        return d;
    };
    for (int parallel : { 0, 1 }) {
        SCOPED_TRACE(parallel);
        ProgressUser user;
        user.parallel = parallel;
        Play({ ReceiveFiles({ { "token", "t" }, { "peer", "2" } }) },
            { { sized("a"), sized("b") }, { sized("c") } }, true, {}, {}, &user);
        std::multiset<std::string> files(user.described.begin(), user.described.end());
        if (parallel) {
            // Two workers but three files, so three objects: progress is made per file, not per
            // worker.
            EXPECT_EQ(user.types, std::vector<int>(3, 2));
            EXPECT_EQ(files, (std::multiset<std::string> { "a", "b", "c" }));
            EXPECT_EQ(user.done, std::vector<int>(3, 0));
        } else {
            // Without permission no progress object is created at all, yet the loop below still
            // expects every file in full and no error.
            EXPECT_EQ(user.types, std::vector<int> {});
            EXPECT_EQ(files, std::multiset<std::string> {});
        }
        for (const char* f : { "a", "b", "c" })
            EXPECT_EQ(ReadAll(W + "/" + f), big) << f;
        EXPECT_EQ(errors, 0);
    }
}

} // namespace
