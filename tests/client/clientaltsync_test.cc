// The alt-sync agent against the stand-in server and the stand-in agent
// (tests/peers/altsyncagent.py), which logs every line it receives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientaltsync.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/strbuftree.h"
#include "sys/enviro.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::json;
namespace fs = std::filesystem;

// Built on the Z9_SOURCE_DIR macro rather than a relative path, so the tests can be run from any
// working directory.
const std::string agentPy = std::string(Z9_SOURCE_DIR) + "/tests/peers/altsyncagent.py";

// Reads two hex digits per byte, so "2f61" gives "/a". The loop condition drops a last unpaired
// digit, and text that is not hex makes std::stoi throw.
std::string Unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

using clienttest::Hex;

std::vector<std::string> Strip(const std::vector<std::string>& in)
{
    return clienttest::Stripped(in);
}

// One step of the peer's script: the server calls client-AltSync with these variables. A "confirm"
// variable names the function the client calls back, which is why each test picks its own "dm-"
// names.
json Send(const json& vars) { return { { "send", "client-AltSync" }, { "vars", vars } }; }
// The matching step: the peer waits for the client to call f, and the variables listed must agree.
// A test that needs a variable to be absent reads the reply out of the log instead.
json Expect(const std::string& f, const json& vars = json::object())
{
    return { { "expect", f }, { "vars", vars } };
}

// The check that switches batching on at the given protocol level.
std::vector<json> Check()
{
    // The protocol level itself comes from the agent, so a test that uses this must make
    // CheckAnswer() the first scripted answer. Waiting for "dm-Checked" here means the level is
    // known before the next request is sent.
    return { Send({ { "altSync", "check" }, { "clientRoot", "/ws" }, { "confirm", "dm-Checked" } }),
        Expect("dm-Checked", { { "status", "pass" } }) };
}

// The text in "more" is spliced in before the closing brace as it stands, so it has to begin with
// its own comma, as in ",\"altSyncMaxBatchBytes\":4096".
std::string CheckAnswer(int protocol, const std::string& more = "")
{
    return "{\"result\":true,\"altSyncProtocol\":" + std::to_string(protocol) + more + "}";
}

// Test stand-in for the reconcile edit pass: the agent may answer, else
// the client answers "client".
void TestReconcileEdit(Rpc* rpc, Error* e)
{
    // The cast holds because testTable is registered only on the service of a Client, in Play().
    Client* c = static_cast<Client*>(rpc);
    StrPtr* confirm = c->GetVar("confirm");
    // A true return means the reply has already gone out through "confirm", so answering again
    // below would send a second one. "exists" is the status used when the agent's answer is not a
    // known one, and "text" is returned as the type.
    if (AltSyncCheckFile(c, confirm, "exists", "text", e) || e->Test())
        return;
    c->SetVar("status", "client");
    c->Confirm(confirm);
}

// The null entry ends the table; the dispatcher is given no length.
const RpcDispatch testTable[] = {
    { "client-ReconcileEdit", TestReconcileEdit },
    { nullptr, nullptr },
};

// Each test scripts both sides of the client: Play() gives the peer the server's steps, and
// Trigger() builds the command that starts the agent with its list of answers. The client runs
// between them, then the test compares what the peer logged, what the agent logged and what the
// user interface recorded. Scripts and the agent's log live in a temporary directory made anew for
// each test.
class ClientAltSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/clientaltsync.XXXXXX";
        base = mkdtemp(tmpl);
        // Only the path is set here. The file appears when an agent starts, so tests use its
        // absence as proof that none was started.
        agentLog = base + "/agent.log";
    }
    void TearDown() override
    {
        // With an error code, remove_all reports failure without throwing, so cleanup cannot end
        // the test run from TearDown.
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    std::string Trigger(const json& answers, const std::string& extra = "")
    {
        // The counter gives each call its own script file, so a test that plays several rounds
        // does not overwrite an earlier one. The log file is shared by all of them.
        std::string script = base + "/agent" + std::to_string(++scripts) + ".json";
        // Trigger({}) arrives as a JSON null, which would be written as "null"; it is turned into
        // an empty list, meaning no scripted answers.
        std::ofstream(script) << (answers.is_null() ? json::array() : answers).dump();
        return "/usr/bin/python3 " + agentPy + " --log " + agentLog + " --script " + script + extra;
    }

    // One command "sync" per list of steps, on one client that is then
    // destroyed; the peer's log.
    std::vector<json> Play(const std::vector<std::vector<json>>& commands,
        const std::string& trigger, json protocol = { { "server2", "58" } },
        std::function<void(Client&)> setup = {})
    {
        json cmds = json::array();
        for (const auto& steps : commands) {
            // Check() puts a whole array among single steps, so the list is flattened into one
            // level. The peer knows the command as "user-sync" while the client runs it as "sync".
            cmds.push_back({ { "name", "user-sync" }, { "steps", clienttest::Flatten(steps) } });
        }
        // The peer has to exist before the client, because its port is only known once it runs.
        clienttest::Peer peer({ { "protocol", protocol }, { "commands", cmds } });
        EXPECT_GT(peer.port, 0);
        {
            // The inner scope destroys the client before peer.Finish() is called, so the log is
            // collected after the connection and the agent have been let go.
            Client c;
            c.SetPort(peer.Port().c_str());
            c.SetCharset("none");
            c.SetClient("cl");
            c.SetUser("u1");
            // An empty trigger leaves the variable untouched, which is how the unset case is
            // tested.
            if (!trigger.empty())
                c.GetEnviro()->Update("Z9ALTSYNC", trigger.c_str());
            c.GetService()->Dispatcher(testTable);
            // Runs after the defaults and before Init(), so a test can replace the user or read
            // the port before anything is sent.
            if (setup)
                setup(c);
            Error e;
            c.Init(&e);
            EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
            // All commands run on the same client, so a test can see what is carried from one
            // command to the next and what is dropped between them.
            for (size_t i = 0; i < commands.size(); ++i)
                c.Run("sync", &ui);
            c.Final(&e);
        }
        // Steps that did not go as scripted are turned into test failures here, so the Expect()
        // steps count even where a test ignores the returned log.
        std::vector<json> log = peer.Finish();
        for (const json& m : clienttest::Events(log, "mismatch"))
            ADD_FAILURE() << m.dump();
        return log;
    }

    // The lines the agent received, and its argument vectors, in order.
    std::vector<std::string> AgentLines()
    {
        // The log holds one JSON object per line, and received lines are stored in hex because
        // they may contain bytes that are not valid UTF-8. If no agent ran, the file cannot be
        // opened and the result is empty.
        std::vector<std::string> got;
        std::ifstream f(agentLog);
        for (std::string line; std::getline(f, line);) {
            json j = json::parse(line);
            if (j.contains("recv"))
                got.push_back(Unhex(j["recv"]));
        }
        return got;
    }
    std::vector<std::vector<std::string>> AgentArgvs()
    {
        // The agent logs its arguments once per start, so the size of this list is also the number
        // of times an agent was started.
        std::vector<std::vector<std::string>> got;
        std::ifstream f(agentLog);
        for (std::string line; std::getline(f, line);) {
            json j = json::parse(line);
            if (!j.contains("argv"))
                continue;
            std::vector<std::string> a;
            for (auto& h : j["argv"])
                a.push_back(Unhex(h));
            got.push_back(a);
        }
        return got;
    }
    std::vector<json> AgentRequests()
    {
        // Exceptions are off in the parse, so a line that is not valid JSON becomes a discarded
        // value rather than ending the test; callers that index into requests of unknown form test
        // is_object() first. The quit line is included, as the last request of a client that ended
        // normally.
        std::vector<json> got;
        for (const std::string& l : AgentLines())
            got.push_back(json::parse(l, nullptr, false));
        return got;
    }

    std::string base, agentLog;
    int scripts = 0;
    clienttest::TempHome home;
    // Messages and errors pile up over all Play() calls of a test, so a test that loops and
    // inspects them has to clear them in each round.
    clienttest::RecordingUser ui;
};

// Picks the client's confirmations and its flush answer out of the log, in the order they were
// sent. Comparing the whole list also catches a reply that should not have been sent, which an
// Expect() step alone would not show.
std::vector<std::string> Replies(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const std::string& f : clienttest::Funcs(log))
        if (f.rfind("dm-", 0) == 0 || f == "flush2")
            got.push_back(f);
    return got;
}

// ---- the setting, the request line, the values ----

TEST_F(ClientAltSyncTest, UnsetDeclinesElseConfirmsAndAnnouncesSupport)
{
    // With no setting, the request goes to "decline" when the server names one and otherwise to
    // "confirm"; both carry the status "unset".
    auto log =
        Play({ { Send({ { "altSync", "add" }, { "confirm", "dm-Yes" }, { "decline", "dm-No" } }),
                 Expect("dm-No", { { "status", "unset" } }),
                 Send({ { "altSync", "add" }, { "confirm", "dm-Yes" } }),
                 Expect("dm-Yes", { { "status", "unset" } }) } },
            "");
    // The empty value tells the server that this client knows the feature even though no agent is
    // configured.
    json proto = clienttest::Received(log, "protocol");
    EXPECT_TRUE(proto["vars"].contains("altSync"));
    EXPECT_EQ(proto["vars"]["altSync"], "");
    EXPECT_FALSE(fs::exists(agentLog));
}

TEST_F(ClientAltSyncTest, FirstRequestLineAndQuitLine)
{
    // The peer's port differs from run to run, so it is picked up in the setup hook and put into
    // the expected line.
    std::string port;
    auto log = Play({ { Check() } }, Trigger({ CheckAnswer(1) }), { { "server2", "58" } },
        [&](Client& c) { port = c.GetPort().Text(); });
    std::vector<std::string> lines = AgentLines();
    ASSERT_EQ(lines.size(), 2u);
    // The whole line is compared as text: members sorted by name and no spaces. The server level
    // is a number, but the port stays a string although it is made of digits.
    EXPECT_EQ(lines[0],
        "{\"altSync\":\"check\",\"client\":\"cl\",\"clientRoot\":\"/ws\",\"port\":\"" + port +
            "\",\"server\":58,\"user\":\"u1\"}");
    // Written at the client's end, 19 bytes with its newline.
    EXPECT_EQ(lines[1] + "\n", "{\"altSync\":\"quit\"}\n");
    EXPECT_EQ((lines[1] + "\n").size(), 19u);
    EXPECT_EQ(Replies(log), std::vector<std::string> { "dm-Checked" });
}

TEST_F(ClientAltSyncTest, ValueConversion)
{
    // Only text that is exactly how a signed 64-bit integer is printed becomes a number. A leading
    // zero, a plus sign, "-0" or a space keeps it a string, since the number would not give the
    // same text back, and so does 9223372036854775808, one above the largest value. Booleans have
    // to be lower case.
    struct {
        const char* value;
        json want;
    } cases[] = {
        { "0", 0 },
        { "42", 42 },
        { "-5", -5 },
        { "9223372036854775807", 9223372036854775807LL },
        { "-9223372036854775808", json(LLONG_MIN) },
        { "007", "007" },
        { "00", "00" },
        { "-0", "-0" },
        { "true", true },
        { "false", false },
        { "True", "True" },
        { "x", "x" },
        { "+5", "+5" },
        { " 12", " 12" },
        { "12 ", "12 " },
        { "", "" },
        { "-", "-" },
        { "123456789012345678901", "123456789012345678901" },
        { "9223372036854775808", "9223372036854775808" },
    };
    json vars = { { "altSync", "probe" }, { "confirm", "dm-Done" } };
    // The cases travel as v0, v1 and so on in one request, so a single exchange covers the table.
    for (size_t i = 0; i < std::size(cases); ++i)
        vars["v" + std::to_string(i)] = cases[i].value;
    // A numeric user is sent as an integer in a single request.
    Play({ { Send(vars), Expect("dm-Done") } }, Trigger({ "{\"result\":true}" }),
        { { "server2", "58" } }, [](Client& c) { c.SetUser("123"); });
    std::vector<json> req = AgentRequests();
    ASSERT_GE(req.size(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const json& got = req[0]["v" + std::to_string(i)];
        // nlohmann compares numbers by value, so a parsed unsigned 42 equals the signed 42 in the
        // table, while 42 and "42" differ. The two type checks below make a failure easier to
        // read.
        EXPECT_EQ(got, cases[i].want) << cases[i].value;
        EXPECT_EQ(got.is_string(), cases[i].want.is_string()) << cases[i].value;
        EXPECT_EQ(got.is_boolean(), cases[i].want.is_boolean()) << cases[i].value;
    }
    EXPECT_EQ(req[0]["user"], 123);
    EXPECT_EQ(req[0]["server"], 58);
    // The connection's own variables are never sent.
    EXPECT_FALSE(req[0].contains("confirm"));
    EXPECT_FALSE(req[0].contains("func"));
}

TEST_F(ClientAltSyncTest, AltSyncVarsChoosesTheMembers)
{
    // The first request has no "altSyncVars" and shows the default choice; the second names its
    // members. Neither needs a scripted answer.
    Play({ { Send({ { "altSync", "probe" }, { "path", "/p" }, { "keep", "1" }, { "drop", "2" },
                 { "fooRec", "3" }, { "state", "4" }, { "confirm", "dm-A" } }),
             Expect("dm-A"),
             Send({ { "altSync", "probe" }, { "path", "/p" }, { "drop", "2" },
                 { "confirm", "dm-B" }, { "altSyncVars", "path,absent,confirm" } }),
             Expect("dm-B") } },
        Trigger({}));
    std::vector<json> req = AgentRequests();
    ASSERT_GE(req.size(), 2u);
    // A JSON object iterates in order of its keys, so the names can be compared as a sorted list.
    std::vector<std::string> names;
    for (auto& [k, v] : req[0].items())
        names.push_back(k);
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "altSync", "client", "drop", "keep", "path", "port", "server", "user" }));
    names.clear();
    for (auto& [k, v] : req[1].items())
        names.push_back(k);
    // The list replaces the default choice. "drop" and even "altSync" are left out because they
    // are not named, "confirm" is sent because it is, and "absent" is skipped as there is no such
    // variable. The client, port, server and user are added regardless.
    EXPECT_EQ(names,
        (std::vector<std::string> { "client", "confirm", "path", "port", "server", "user" }));
}

// ---- answers ----

TEST_F(ClientAltSyncTest, EveryAnswerKindWithItsMessage)
{
    // A failed request gets no reply to the server; the user sees a message only if the agent gave
    // an error text or its answer could not be understood. A fraction counts as a missing result,
    // while an unknown word counts as an invalid one.
    struct {
        const char* answer;
        bool replied;
        const char* message;
    } cases[] = {
        { "{\"result\":\"success\"}", true, nullptr },
        { "{\"result\":true}", true, nullptr },
        { "{\"result\":0}", true, nullptr },
        { "{\"result\":\"error\",\"error\":\"disk full\"}", false, "AltSync Error: disk full" },
        { "{\"result\":false}", false, nullptr },
        { "{\"result\":3,\"error\":\"code three\"}", false, "AltSync Error: code three" },
        // Beyond an int: still a failure, never wrapped to 0.
        { "{\"result\":4294967296}", false, nullptr },
        { "{\"result\":18446744073709551615}", false, nullptr },
        { "not json", false, "AltSync Error: Invalid JSON response: not json" },
        { "[1,2]", false, "AltSync Error: JSON response missing 'result' key: [1,2]" },
        { "{\"ok\":1}", false, "AltSync Error: JSON response missing 'result' key: {\"ok\":1}" },
        { "{\"result\":1.5}", false,
            "AltSync Error: JSON response missing 'result' key: {\"result\":1.5}" },
        { "{\"result\":\"maybe\"}", false,
            "AltSync Error: JSON response contains invalid 'result' value: "
            "{\"result\":\"maybe\"}" },
    };
    std::vector<json> steps;
    json answers = json::array();
    std::vector<std::string> want, messages;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case has its own reply name, so a wrong or extra reply can be traced to its answer.
        std::string reply = "dm-R" + std::to_string(i);
        steps.push_back(Send({ { "altSync", "edit" }, { "path", "/p" }, { "confirm", reply } }));
        answers.push_back(cases[i].answer);
        // A case that must stay silent gets no Expect() step; the comparison of the full reply
        // list below is what proves the silence.
        if (cases[i].replied) {
            want.push_back(reply);
            steps.push_back(Expect(reply, { { "status", "pass" } }));
        }
        if (cases[i].message)
            messages.push_back(cases[i].message);
    }
    // This request lies beyond the scripted answers and succeeds, which shows that the command and
    // the agent carry on after all the failures before it.
    steps.push_back(Send({ { "altSync", "edit" }, { "confirm", "dm-End" } }));
    steps.push_back(Expect("dm-End"));
    want.push_back("dm-End");
    auto log = Play({ steps }, Trigger(answers));
    EXPECT_EQ(Replies(log), want);
    EXPECT_EQ(Strip(ui.messages), messages);
}

TEST_F(ClientAltSyncTest, ResultsNamedAndIndexed)
{
    // Only members named in "altSyncResults" go back, as text: 7 becomes "7" and false becomes
    // "false". "x*" collects x0, x1 and onwards up to the first gap, so x3 is left out because
    // there is no x2.
    auto log = Play({ { Send({ { "altSync", "digest" }, { "confirm", "dm-D" },
                            { "altSyncResults", "digest,n,flag,obj,missing,x*" } }),
                        Expect("dm-D",
                            { { "digest", "abc" }, { "n", "7" }, { "flag", "false" }, { "x0", "a" },
                                { "x1", "b" }, { "status", "pass" } }) } },
        Trigger(
            { "{\"result\":true,\"digest\":\"abc\",\"n\":7,\"flag\":false,\"obj\":{},\"x0\":\"a\","
              "\"x1\":\"b\",\"x3\":\"d\",\"other\":\"o\"}" }));
    // An object has no plain text form, so "obj" is dropped although it was asked for; "other" was
    // in the answer but not asked for.
    json reply = clienttest::Received(log, "dm-D");
    EXPECT_FALSE(reply["vars"].contains("obj"));
    EXPECT_FALSE(reply["vars"].contains("x3"));
    EXPECT_FALSE(reply["vars"].contains("other"));
    EXPECT_FALSE(reply["vars"].contains("missing"));
}

TEST_F(ClientAltSyncTest, PassWithAndWithoutPassFunc)
{
    // A real file, so that the deletion by the client can be seen on disk.
    std::string victim = base + "/victim";
    std::ofstream(victim) << "x";
    // The first answer hands the work back, but the request names no "passFunc", so the user gets
    // an error and the server the status "fail". The second succeeds as a whole but says "pass"
    // under "delete", and the client then runs client-DeleteFile with the same variables.
    auto log = Play({ { Send({ { "altSync", "add" }, { "path", "/p" }, { "confirm", "dm-P" } }),
                        Expect("dm-P", { { "status", "fail" } }),
                        Send({ { "altSync", "delete" }, { "path", victim }, { "confirm", "dm-Del" },
                            { "passFunc", "client-DeleteFile" } }),
                        Expect("dm-Del") } },
        Trigger({ "{\"result\":\"pass\"}", "{\"result\":true,\"delete\":\"pass\"}" }));
    EXPECT_EQ(Strip(ui.errors),
        std::vector<std::string> { "AltSync Error: Cannot passthrough AltSync command: add" });
    // The client did the deletion itself.
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-P", "dm-Del" }));
}

TEST_F(ClientAltSyncTest, UnknownOrSelfNamingPassFuncEndsTheCommand)
{
    // A request that names client-AltSync as its own fallback would come straight back here, so it
    // is refused with the same text as a name nobody registered.
    for (const char* fn : { "client-Nope", "client-AltSync" }) {
        ui.errors.clear();
        ui.messages.clear();
        auto log =
            Play({ { Send({ { "altSync", "add" }, { "confirm", "dm-P" }, { "passFunc", fn } }) } },
                Trigger({ "{\"result\":\"pass\"}", "{\"result\":\"pass\"}" }));
        EXPECT_EQ(Replies(log), std::vector<std::string> {}) << fn;
        std::vector<std::string> errs = Strip(ui.errors);
        // Stops the test before errs[0] is read from an empty list.
        ASSERT_FALSE(errs.empty()) << fn;
        EXPECT_NE(errs[0].find(std::string("Internal function '") + fn + "' unregistered!"),
            std::string::npos)
            << errs[0];
        // The agent was never asked.
        EXPECT_FALSE(fs::exists(agentLog)) << fn;
    }
}

// ---- batches ----

json Add(const std::string& path, const std::string& reply = "dm-Added")
{
    // No Expect() is included, because a batched add is answered only after its batch has been
    // sent.
    return Send({ { "altSync", "add" }, { "path", path }, { "confirm", reply } });
}
json Flush()
{
    // The server's flush request. The client sends what is queued and confirms those adds before
    // it answers with flush2.
    return { { "send", "flush1" }, { "vars", { { "fseq", "1" }, { "flushHard", "1" } } } };
}

TEST_F(ClientAltSyncTest, BatchQueuedThenFlushedBeforeFlush2)
{
    auto log = Play({ { Check(), Add("/a", "dm-A"), Add("/b", "dm-B"), Add("/c", "dm-C"), Flush(),
                        Expect("dm-A"), Expect("dm-B"), Expect("dm-C"), Expect("flush2") } },
        Trigger({ CheckAnswer(2) }), { { "server2", "58" } }, [](Client& c) { c.SetUser("123"); });
    EXPECT_EQ(Replies(log),
        (std::vector<std::string> { "dm-Checked", "dm-A", "dm-B", "dm-C", "flush2" }));
    std::vector<json> req = AgentRequests();
    ASSERT_EQ(req.size(), 3u); // check, one batch, quit
    EXPECT_EQ(req[1]["altSync"], "syncBatch");
    ASSERT_EQ(req[1]["files"].size(), 3u);
    // Each file entry repeats the members a single request would have, its own "altSync" command
    // included, so the agent can treat entries separately.
    const json& f = req[1]["files"][1];
    EXPECT_EQ(f["path"], "/b");
    EXPECT_EQ(f["altSync"], "add");
    // In a batch the user stays a string.
    EXPECT_EQ(f["user"], "123");
    EXPECT_EQ(f["client"], "cl");
    EXPECT_EQ(f["server"], 58);
    EXPECT_FALSE(f.contains("confirm"));
    EXPECT_EQ(ui.errors, std::vector<std::string> {});
}

TEST_F(ClientAltSyncTest, BatchingNeedsProtocol2AndServer58)
{
    // Agent level 1: each add is its own exchange and is answered at once.
    Play({ { Check(), Add("/a", "dm-A"), Expect("dm-A") } }, Trigger({ CheckAnswer(1) }));
    // Request 0 is the check, so an unbatched add is request 1. The reply expected right after the
    // add would not come if the add were queued.
    EXPECT_EQ(AgentRequests().at(1)["altSync"], "add");
    // Server level 57: the same with an agent of level 2.
    fs::remove(agentLog);
    // The log was removed first, because index 1 would otherwise still point at the add of the
    // earlier round.
    Play({ { Check(), Add("/a", "dm-A"), Expect("dm-A") } }, Trigger({ CheckAnswer(2) }),
        { { "server2", "57" } });
    EXPECT_EQ(AgentRequests().at(1)["altSync"], "add");
}

TEST_F(ClientAltSyncTest, BatchResultsMissingDuplicatedOutOfRange)
{
    // For file 0 the first entry succeeds and the later failure is ignored; for file 1 the first
    // entry fails and the later success is ignored. Indexes 5 and -1 are out of range, "2" is a
    // string and 7 is not an object, so file 2 ends up with no result at all.
    std::string answer =
        "{\"result\":true,\"results\":[{\"index\":0,\"result\":true},"
        "{\"index\":0,\"result\":false},{\"index\":1,\"result\":false,\"error\":\"no space\"},"
        "{\"index\":1,\"result\":true},{\"index\":5,\"result\":true},"
        "{\"index\":-1,\"result\":true},{\"index\":\"2\",\"result\":true},7]}";
    // The third add has no path, which brings out the "(unknown path)" wording in its error.
    auto log = Play({ { Check(), Add("/a", "dm-A"), Add("/b", "dm-B"),
                        Send({ { "altSync", "add" }, { "confirm", "dm-C" } }), Flush(),
                        Expect("dm-A"), Expect("flush2") } },
        Trigger({ CheckAnswer(2), answer }));
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-Checked", "dm-A", "flush2" }));
    EXPECT_EQ(Strip(ui.errors),
        (std::vector<std::string> { "AltSync Error: /b: no space",
            "AltSync Error: (unknown path): no result returned by the AltSync agent" }));
}

TEST_F(ClientAltSyncTest, BatchFailedAsAWhole)
{
    // A failure of the whole batch is reported once, without a path, and neither add is confirmed.
    // The flush is still answered, so the server does not wait.
    auto log =
        Play({ { Check(), Add("/a", "dm-A"), Add("/b", "dm-B"), Flush(), Expect("flush2") } },
            Trigger({ CheckAnswer(2), "{\"result\":false,\"error\":\"agent busy\"}" }));
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-Checked", "flush2" }));
    EXPECT_EQ(Strip(ui.errors), std::vector<std::string> { "AltSync Error: agent busy" });
}

// Paths long enough that a 4096-byte limit takes three per batch.
TEST_F(ClientAltSyncTest, BatchSizeLimit)
{
    // Each path is 1002 bytes long. Three files come to 3006 bytes plus their other members and
    // fit into 4096; four paths alone take 4008, and the other members of four entries need more
    // than the 88 bytes left.
    std::string p(1000, 'p');
    auto adds = [&] {
        std::vector<json> s;
        for (int i = 0; i < 5; ++i)
            s.push_back(Add("/" + std::to_string(i) + p, "dm-" + std::to_string(i)));
        return s;
    };
    // Counts only the batches, so the check and the quit line do not disturb the comparison.
    auto batchSizes = [&] {
        std::vector<size_t> sizes;
        for (const json& r : AgentRequests())
            if (r.is_object() && r["altSync"] == "syncBatch")
                sizes.push_back(r["files"].size());
        return sizes;
    };
    // The limit is spliced into the answer as written, so both a JSON number and a quoted one are
    // tried. 4294971392 is 2^32 + 4096, which would look like 4096 if cut to 32 bits.
    struct {
        const char* max;
        std::vector<size_t> want;
    } cases[] = {
        { "4096", { 3, 2 } },
        // Not above 4095: the default limit, everything in one batch.
        { "4095", { 5 } },
        { "\"4096\"", { 3, 2 } },
        // Past an int: pinned to the largest, never wrapped to 4096.
        { "4294971392", { 5 } },
        { "\"4294971392\"", { 5 } },
    };
    for (const auto& c : cases) {
        // Starts a new log, so that the sizes counted belong to this limit alone.
        fs::remove(agentLog);
        std::vector<json> steps = Check();
        for (const json& a : adds())
            steps.push_back(a);
        steps.push_back(Flush());
        for (int i = 0; i < 5; ++i)
            steps.push_back(Expect("dm-" + std::to_string(i)));
        steps.push_back(Expect("flush2"));
        Play({ steps },
            Trigger({ CheckAnswer(2, std::string(",\"altSyncMaxBatchBytes\":") + c.max) }));
        EXPECT_EQ(batchSizes(), c.want) << c.max;
    }
}

TEST_F(ClientAltSyncTest, QueuedAddsDroppedAtRelease)
{
    // The first command ends with two adds still queued and no flush. The queue does not outlive
    // its command, so the flush in the second finds nothing to send.
    auto log =
        Play({ { Check(), Add("/a", "dm-A"), Add("/b", "dm-B") }, { Flush(), Expect("flush2") } },
            Trigger({ CheckAnswer(2) }));
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-Checked", "flush2" }));
    for (const json& r : AgentRequests())
        EXPECT_NE(r["altSync"], "syncBatch");
}

// ---- the agent's life ----

TEST_F(ClientAltSyncTest, AgentThatExitsIsShownAndStartedAgain)
{
    // The request after a cut-short line is left out: whether it finds that
    // agent gone or still ending is a race with its exit.
    auto log = Play({ { Send({ { "altSync", "edit" }, { "confirm", "dm-1" } }),
                        Send({ { "altSync", "edit" }, { "confirm", "dm-2" } }), Expect("dm-2"),
                        Send({ { "altSync", "edit" }, { "confirm", "dm-3" } }) } },
        Trigger({ json { { "exit", 3 } }, "{\"result\":true}",
            json { { "partial", "{\"result\":tr" } } }));
    // The first agent exits without an answer, so "dm-1" is not sent. The next request starts a
    // new agent, which goes on with the second scripted answer.
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-2" }));
    std::vector<std::string> msgs = Strip(ui.messages);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "AltSync Error: the AltSync agent ended without answering (exit status 3)");
    // A line cut short by the agent's exit is read as it is, and is not JSON.
    EXPECT_EQ(msgs[1], "AltSync Error: Invalid JSON response: {\"result\":tr");
    // Two starts for three requests: the agent that answered the second also received the third.
    EXPECT_EQ(AgentArgvs().size(), 2u);
}

TEST_F(ClientAltSyncTest, ServerValuesStayOneArgumentEach)
{
    // Holds spaces, quotes, shell syntax and a %user% of its own. All of it has to reach the agent
    // as plain text, with no second round of expansion.
    std::string hostile = "a b \"q\" ; $(touch " + base + "/pwned) `id` 'x' %user%";
    // %where% is filled from the request after the setting has been split into words, so its
    // spaces make no new arguments. Quotes in the setting itself do group words, and %client% is
    // also replaced in the middle of a word, giving "xcly".
    std::string trigger = Trigger({}) + " --tag %where% \"two words\" x%client%y";
    Play({ { Send({ { "altSync", "edit" }, { "where", hostile }, { "confirm", "dm-E" } }),
             Expect("dm-E") } },
        trigger);
    auto argvs = AgentArgvs();
    ASSERT_EQ(argvs.size(), 1u);
    std::vector<std::string> a = argvs[0];
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(a.end() - 4, a.end()),
        (std::vector<std::string> { "--tag", hostile, "two words", "xcly" }));
    // The file would exist if a shell had run the $(touch ...) in the value.
    EXPECT_FALSE(fs::exists(base + "/pwned"));
}

TEST_F(ClientAltSyncTest, AgentThatCannotStartEndsTheCommand)
{
    auto log = Play({ { Send({ { "altSync", "edit" }, { "confirm", "dm-E" } }) } },
        base + "/no-such-agent --x");
    EXPECT_EQ(Replies(log), std::vector<std::string> {});
    // The errors are joined because only the presence of the text matters, not which entry holds
    // it.
    std::string all;
    for (const std::string& m : ui.errors)
        all += m;
    EXPECT_NE(all.find("AltSync Error: Failed to start AltSync agent."), std::string::npos) << all;
}

TEST_F(ClientAltSyncTest, PipeModeOverAPseudoTerminal)
{
    // The script is written by hand because the test starts this agent itself; with a "pipe:"
    // setting the client only opens the given path.
    std::string script = base + "/pty.json";
    std::ofstream(script) << json::array({ CheckAnswer(1), "{\"result\":true}" }).dump();
    std::string cmd =
        "/usr/bin/python3 " + agentPy + " --pty --log " + agentLog + " --script " + script;
    FILE* agent = popen(cmd.c_str(), "r");
    ASSERT_NE(agent, nullptr);
    char path[256] = {};
    // The agent prints the name of its terminal first, and reading it here also waits until the
    // terminal exists. The width of 255 leaves room for the closing zero byte.
    ASSERT_EQ(fscanf(agent, "pty %255s", path), 1);
    auto log = Play(
        { { Check(), Send({ { "altSync", "edit" }, { "confirm", "dm-E" } }), Expect("dm-E") } },
        std::string("pipe:") + path);
    // Waits for the agent to exit, so its log is complete when it is read below. Play() has
    // already destroyed the client, which is what sends the quit line.
    pclose(agent); // the agent leaves on the quit line
    EXPECT_EQ(Replies(log), (std::vector<std::string> { "dm-Checked", "dm-E" }));
    std::vector<std::string> lines = AgentLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[1])["altSync"], "edit");
    EXPECT_EQ(lines[2], "{\"altSync\":\"quit\"}");
}

// ---- raw bytes ----

TEST_F(ClientAltSyncTest, InvalidUtf8PathKeptAtLevel2ReplacedAtLevel1)
{
    // Two bytes that are not valid UTF-8, then a two-byte character, a four-byte character and the
    // delete character.
    std::string path = std::string("/d/\xff\xfe-") + "\xc3\xa9\xf0\x9f\x98\x80\x7f";
    for (int level : { 2, 1 }) {
        fs::remove(agentLog);
        // The path goes to the peer in hex, because its JSON script could not hold the invalid
        // bytes.
        Play({ { Check(),
                 Send({ { "altSync", "edit" }, { "path", json { { "hex", Hex(path) } } },
                     { "confirm", "dm-E" } }),
                 Expect("dm-E") } },
            Trigger({ CheckAnswer(level) }));
        std::vector<std::string> lines = AgentLines();
        ASSERT_GE(lines.size(), 2u);
        std::string want = level == 2
            ? "\"path\":\"/d/\xff\xfe-\\u00e9\\ud83d\\ude00\\u007f\""
            : "\"path\":\"/d/\xef\xbf\xbd\xef\xbf\xbd-\xc3\xa9\xf0\x9f\x98\x80\x7f\"";
        // Searched as raw text, since the level 2 line is not valid JSON for a strict parser.
        EXPECT_NE(lines[1].find(want), std::string::npos) << level << ": " << lines[1];
    }
}

// ---- file checks for reconcile ----

TEST_F(ClientAltSyncTest, CheckFileAnsweredByTheAgentOrHandedBack)
{
    json edit = { { "send", "client-ReconcileEdit" },
        { "vars", { { "altSync", "checkFile" }, { "path", "/p" }, { "confirm", "dm-Rec" } } } };
    json plain = { { "send", "client-ReconcileEdit" },
        { "vars", { { "path", "/p" }, { "confirm", "dm-Rec" } } } };
    // The agent's "virtual" goes back as the status. "exists" and a failed result both leave the
    // check to the client, while the unknown "odd" falls back to the status given by the handler,
    // "exists". The last request has no "altSync" and is answered by the client at once.
    auto log = Play({ { edit, Expect("dm-Rec", { { "status", "virtual" }, { "type", "text" } }),
                        edit, Expect("dm-Rec", { { "status", "client" } }), edit,
                        Expect("dm-Rec", { { "status", "exists" }, { "type", "text" } }), edit,
                        Expect("dm-Rec", { { "status", "client" } }), plain,
                        Expect("dm-Rec", { { "status", "client" } }) } },
        Trigger({ "{\"result\":true,\"checkFile\":\"virtual\"}",
            "{\"result\":true,\"checkFile\":\"exists\"}", "{\"result\":true,\"checkFile\":\"odd\"}",
            "{\"result\":false,\"checkFile\":\"same\"}" }));
    // The request without "altSync" never reached the agent.
    EXPECT_EQ(AgentLines().size(), 5u);
}

// ---- the encoder's pieces ----

TEST(AltSyncJson, EscapeExtraAndRawDump)
{
    struct {
        std::string s;
        int extra;
    } cases[] = {
        { "plain", 0 },
        { "\"\\", 2 },
        { "\b\t\n\f\r", 5 },
        { std::string("\x01\x1f", 2), 10 },
        { "\x7f", 5 },
        { "\xc3\xa9", 10 },
        { "\xff", 5 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonEscapeExtra(c.s.data(), static_cast<int>(c.s.size())), c.extra) << Hex(c.s);
        // The estimate is never below what escaping adds.
        StrBuf out;
        JsonDumpRaw(out, nlohmann::json(c.s));
        EXPECT_LE(out.Length() - 2 - c.s.size(), static_cast<unsigned>(c.extra) + c.s.size())
            << Hex(c.s);
    }
    // One invalid byte sits in a key and one in a value, so both places are covered. In the output
    // the keys are sorted, which puts "a" first.
    nlohmann::json v = { { "b", { 1, -2, true, nullptr } }, { "a\xff", "x\xfe" } };
    EXPECT_TRUE(JsonHasRawBytes(v));
    StrBuf out;
    JsonDumpRaw(out, v);
    EXPECT_EQ(
        std::string(out.Text(), out.Length()), "{\"a\xff\":\"x\xfe\",\"b\":[1,-2,true,null]}");
    // Valid UTF-8 does not count as raw bytes, even when it is not ASCII.
    EXPECT_FALSE(JsonHasRawBytes(nlohmann::json { { "k", "\xc3\xa9" } }));
}

// With "altSync", emptied parents of a deleted file go up to the agent's
// client root (learnt from the check) and no further.
TEST_F(ClientAltSyncTest, DeleteKeepsTheAgentsClientRoot)
{
    std::string ws = base + "/ws";
    fs::create_directories(ws + "/a/b");
    std::ofstream(ws + "/a/b/f") << "x";
    // The deletion is sent straight to the client's own function, so the agent is asked only for
    // the check.
    json del = { { "send", "client-DeleteFile" },
        { "vars",
            { { "path", ws + "/a/b/f" }, { "rmdir", "" }, { "altSync", "1" }, { "handle", "sync" },
                { "confirm", "dm-Deleted" } } } };
    Play({ { Send({ { "altSync", "check" }, { "clientRoot", ws + "/a" },
                 { "confirm", "dm-Checked" } }),
             Expect("dm-Checked"), del, Expect("dm-Deleted") } },
        Trigger({ CheckAnswer(1) }));
    // "b" is empty once the file is gone and is removed. "a" is then empty too, but it is the root
    // given in the check, so the climb stops there.
    EXPECT_FALSE(fs::exists(ws + "/a/b"));
    EXPECT_TRUE(fs::exists(ws + "/a"));
}

} // namespace

namespace {

// The agent leaves when the queued adds reach it, without answering: the
// batch is lost with it, and the server's flush is still answered.
TEST_F(ClientAltSyncTest, AgentGoneAtTheFlush)
{
    auto log =
        Play({ { Check(), Add("/a", "dm-A"), Add("/b", "dm-B"), Flush(), Expect("flush2") } },
            Trigger(json::array({ CheckAnswer(2), json::object({ { "exit", 0 } }) })));
    // Only the last reply is compared; the test leaves open what else is sent before the flush is
    // answered.
    std::vector<std::string> r = Replies(log);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), "flush2");
}

} // namespace

namespace {

// The thousandth queued add sends the batch at once.
TEST_F(ClientAltSyncTest, ThousandAddsMakeABatch)
{
    std::vector<json> steps = Check();
    for (int i = 0; i < 1001; ++i)
        steps.push_back(Add("/" + std::to_string(i), "dm-" + std::to_string(i)));
    // These replies are expected before the flush is sent, so the test cannot pass if the full
    // batch waits for it. Only the add after the thousandth is left for the flush, which gives the
    // sizes 1000 and 1.
    for (int i = 0; i < 1000; ++i)
        steps.push_back(Expect("dm-" + std::to_string(i)));
    steps.push_back(Flush());
    steps.push_back(Expect("dm-1000"));
    steps.push_back(Expect("flush2"));
    Play({ steps }, Trigger({ CheckAnswer(2) }));
    std::vector<size_t> sizes;
    for (const json& r : AgentRequests())
        if (r.is_object() && r["altSync"] == "syncBatch")
            sizes.push_back(r["files"].size());
    EXPECT_EQ(sizes, (std::vector<size_t> { 1000, 1 }));
}

} // namespace
