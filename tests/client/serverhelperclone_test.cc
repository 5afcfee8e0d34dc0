// Cloning into a personal server: the other server is the stand-in peer
// over TCP (its "info", "remotes", "remote" and "login" scenarios), the
// personal server the stand-in local server program (tests/peers/z9d).
// Whole clones run in a child process each; the preparations that fail
// before anything is created run in the test's own process.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/serverhelper.h"
#include "client/serverhelperapi.h"
#include "msgs/msgclient.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "tests/client/clienttest.h"
#include "tests/client/dvcstest.h"

namespace {

using clienttest::Fmt;
using dvcstest::Args;
using dvcstest::json;
using dvcstest::S;
using dvcstest::Scratch;

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: an empty one is found at every
// position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Builds one "info" scenario for the peer. A null argument leaves its field out of the record
// altogether, which is how a server that gives no answer on that point is played. The values stay
// text, so "2" reaches the client as it would be sent.
json Info(const char* allowFetch, const char* caseHandling = nullptr)
{
    json rec = { { "userName", "ann" }, { "serverAddress", "other:1666" } };
    if (caseHandling)
        rec["caseHandling"] = caseHandling;
    if (allowFetch)
        rec["allowFetch"] = allowFetch;
    return { { "scenario", "info" }, { "record", rec } };
}

// The peer's received "user-" commands with their arguments, in order.
std::vector<std::string> Commands(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : clienttest::Events(log, "recv")) {
        // The test for position 0 makes this a prefix check, so a name with "user-" further in
        // does not count. Discovery calls are dropped, since the expected lists name only the
        // commands that do the work.
        std::string f = e["func"];
        if (f.rfind("user-", 0) != 0 || f == "user-discover")
            continue;
        // Arguments are joined with one blank, for example "user-login -s". An argument that
        // contains a blank can't be told from two arguments here; ArgsOf keeps them apart.
        for (const json& a : e["args"])
            f += " " + a.get<std::string>();
        got.push_back(f);
    }
    return got;
}

// One clone to run. With byPath set, what is a depot path; otherwise it is the name of a remote
// spec on the other server. A depth of 5 and noArchives of 1 become "-m 5 -A" on the fetch, while
// the zero defaults add no argument.
struct Clone {
    bool byPath;
    std::string what;
    int depth = 0;
    int noArchives = 0;
};

// Takes a whole clone through its order: prepare from the other server, create the personal
// server, then fetch. The steps run in the child and only the returned json comes back, so
// expectations are checked by the caller. No step is skipped after a failure; the caller sees from
// the recorded results how far the clone got.
json RunClone(const Scratch& s, const std::string& port, const Clone& c)
{
    return dvcstest::InChild(s, [&]() {
        json out;
        // Construction reports into an error of its own, so whatever it leaves there can't appear
        // in the texts recorded from the steps.
        Error ce;
        ServerHelperApi api(&ce);
        clienttest::RecordingUser ui;
        Error e;
        api.SetDvcsDir("clone", &e);
        api.SetUser("ann");
        api.SetClient("ann-clone");
        // Asked before anything is created, so a fresh directory is expected to answer 0.
        out["exists"] = api.Exists(&ui, &e);
        ServerHelperApi remote(&ce);
        remote.SetPort(port.c_str(), &e);
        out["prepared"] = c.byPath ? api.PrepareToCloneFilepath(&remote, c.what.c_str(), &ui, &e)
                                   : api.PrepareToCloneRemote(&remote, c.what.c_str(), &ui, &e);
        // The same error object goes through every step and is not cleared between them. The first
        // of the three recorded texts that isn't empty therefore tells which step failed.
        out["prepareError"] = Fmt(e);
        api.InitLocalServer(&ui, &e);
        out["initError"] = Fmt(e);
        out["fetched"] =
            api.CloneFromRemote(c.depth, c.noArchives, static_cast<const char*>(nullptr), &ui, &e);
        out["error"] = Fmt(e);
        // Read after the fetch, so the state holds the bits gathered by preparation and by
        // creation together.
        out["state"] = api.GetHelper()->GetState();
        out["caseFlag"] = S(api.GetCaseFlag());
        out["messages"] = ui.messages;
        out["outputErrors"] = ui.outputErrors;
        return out;
    });
}

// The form of each "remote -i", in order.
std::vector<std::string> RemoteForms(const Scratch& s)
{
    std::vector<std::string> forms;
    bool remoteIn = false;
    for (const json& j : s.Log("service")) {
        if (j["event"] != "recv")
            continue;
        if (j["func"] == "user-remote")
            remoteIn = Args(j) == std::vector<std::string>({ "-i" });
        else if (j["func"] == "dm-InputData" && remoteIn)
            forms.push_back(j["vars"]["data"]);
    }
    return forms;
}

// Gives one list per call received, in order. A call without arguments still adds an empty list,
// which keeps it distinct from a command that was never sent.
std::vector<std::vector<std::string>> ArgsOf(const Scratch& s, const char* func)
{
    std::vector<std::vector<std::string>> got;
    for (const json& j : dvcstest::Received(s, func))
        got.push_back(Args(j));
    return got;
}

using ArgLists = std::vector<std::vector<std::string>>;

// Follows a path clone from end to end. The path "//depot/main/my dir/..." has a blank, so its
// side of the mapping must be quoted in both forms, while the left side is the default stream
// "//stream/main/...".
TEST(ServerHelperClone, ByDepotPath)
{
    Scratch s;
    clienttest::Peer peer(json { { "scenarios",
        { Info("2", "insensitive"), { { "scenario", "login" }, { "state", "ok" } } } } });
    const std::string port = peer.Port();
    json out = RunClone(s, port, { true, "//depot/main/my dir/...", 5, 1 });
    // Stops here if the clone failed, and prints the child's whole result, because the
    // expectations below would then only repeat the same failure.
    ASSERT_EQ(out["error"], "") << out.dump(2);
    EXPECT_EQ(out["exists"], 0);
    EXPECT_EQ(out["prepared"], 1);
    EXPECT_EQ(out["fetched"], 1);
    EXPECT_EQ(out["caseFlag"], "-C1");
    // The state is compared as a whole and not by single bits, so an unexpected extra bit fails
    // too.
    EXPECT_EQ(out["state"],
        ServerHelper::DISCOVERED | ServerHelper::WITHREMOTE | ServerHelper::CREATED_SUCCESS);
    EXPECT_EQ(out["messages"],
        std::vector<std::string>({ "Cloning from '" + port + "'...\n",
            "2 change(s) containing a total of 5 file revision(s) were successfully fetched.\n" }));

    // One connection to the other server: "info" and the login check.
    std::vector<json> log = peer.Finish();
    EXPECT_EQ(Commands(log), std::vector<std::string>({ "user-info", "user-login -s" }));
    EXPECT_EQ(clienttest::Received(log, "user-login")["vars"]["user"], "ann");

    // The case handling of the other server reached the new one.
    std::vector<json> init = s.Log("init");
    // The count has to be asserted before the first entry is used; it also shows that the personal
    // server was initialised just once.
    ASSERT_EQ(init.size(), 1u);
    std::vector<std::string> argv = init[0]["argv"];
    EXPECT_EQ(argv[5], "-C1");

    EXPECT_EQ(ArgsOf(s, "user-switch"), ArgLists({ { "-i", "-s", "...", "//stream/main" } }));
    EXPECT_EQ(ArgsOf(s, "user-fetch"), ArgLists({ { "-m", "5", "-A" } }));
    EXPECT_EQ(ArgsOf(s, "user-counter"), ArgLists({ { "maxCommitChange" } }));
    // The remote is written, read back and written again. The two "-i" calls are the ones whose
    // forms are checked below.
    EXPECT_EQ(ArgsOf(s, "user-remote"), ArgLists({ { "-i" }, { "-o", "origin" }, { "-i" } }));
    std::vector<std::string> forms = RemoteForms(s);
    ASSERT_EQ(forms.size(), 2u);
    // The first form is put together from the prepared values, each on the line of its label. An
    // empty Options still gets its label.
    EXPECT_EQ(forms[0],
        "\nRemoteID: origin\nAddress: " + port +
            "\nOwner: ann\nOptions: \nDescription: auto-generated from clone command"
            "\nDepotMap:\n\t//stream/main/... \"//depot/main/my dir/...\"\n");
    // Read back from the personal server and written again, each field on
    // lines of its own.
    EXPECT_EQ(forms[1],
        "RemoteID:\n\torigin\nAddress:\n\t" + port +
            "\nOwner:\n\tann\nOptions:\n\t\nDescription: auto-generated from clone command\n"
            "DepotMap:\n\t//stream/main/... \"//depot/main/my dir/...\"\n");
}

// The spec is a list of name and value pairs, which keeps the field order. The explicit
// json::array is needed because a plain brace list of pairs that start with a string would be
// turned into an object. The mapping lines cover a plain line, an exclusion, a quoted path and a
// second mainline.
const json kUpstream = {
    { "scenario", "remote" },
    { "spec",
        json::array({ json::array({ "RemoteID", "upstream" }),
            json::array({ "Address", "elsewhere:1666" }), json::array({ "Options", "unlocked" }),
            json::array({ "Description", "from upstream" }),
            json::array({ "DepotMap0", "//depot/main/... //depot/main/..." }),
            json::array({ "DepotMap1", "-//depot/main/tmp/... //depot/main/tmp/..." }),
            json::array({ "DepotMap2", "\"//depot/main/my dir/...\" \"//depot/main/my dir/...\"" }),
            json::array({ "DepotMap3", "//depot/rel1/... //depot/rel1/..." }),
            json::array({ "ArchiveLimits0", "//depot/... 5" }) }) },
};

TEST(ServerHelperClone, ByRemoteSpec)
{
    Scratch s;
    clienttest::Peer peer(json { { "scenarios",
        { Info("3", "hybrid"), { { "scenario", "remotes" }, { "ids", { "upstream" } } },
            kUpstream } } });
    const std::string port = peer.Port();
    // The answers must be in place before the child starts. The origin given here differs on
    // purpose from the form written first: it has no Owner, one mapping line and another
    // Description. The second form can match it only if it is built from what was read back.
    s.Script(
        { { "counter", "7" }, { "fetch", { { "changeCount", "4" }, { "totalFileCount", "9" } } },
            { "origin",
                { { "RemoteID", "origin" }, { "Address", port }, { "LastPush", "0" },
                    { "Description", "line one\nline two" },
                    { "DepotMap0", "//depot/main/... //depot/main/..." },
                    { "ArchiveLimits0", "//depot/... 5" }, { "specFormatted", "" } } } });
    json out = RunClone(s, port, { false, "upstream" });
    ASSERT_EQ(out["error"], "") << out.dump(2);
    EXPECT_EQ(out["prepared"], 1);
    EXPECT_EQ(out["fetched"], 1);
    EXPECT_EQ(out["caseFlag"], "-C2");
    // The first message is the "Cloning from" line. The counts in this one are the 4 and 9
    // scripted for the fetch.
    EXPECT_EQ(out["messages"][1],
        "4 change(s) containing a total of 9 file revision(s) were successfully fetched.\n");

    std::vector<json> log = peer.Finish();
    // The name is looked up in the list of remotes before its spec is read. Unlike a clone by
    // path, this way sends no separate login check.
    EXPECT_EQ(Commands(log),
        std::vector<std::string>(
            { "user-info", "user-remotes -E upstream", "user-remote -o upstream" }));

    // One stream per mainline, each with the share paths of its lines;
    // the quoted line and the exclusion belong to //depot/main.
    EXPECT_EQ(ArgsOf(s, "user-switch"),
        ArgLists({ { "-i", "-s", "...", "-s", "tmp/...", "-s", "my dir/...", "//depot/main" },
            { "-m", "-c", "-s", "...", "//depot/rel1" } }));
    // Depth and noArchives were left at zero, so the fetch has no arguments.
    EXPECT_EQ(ArgsOf(s, "user-fetch"), ArgLists({ {} }));
    std::vector<std::string> forms = RemoteForms(s);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0],
        "\nRemoteID: origin\nAddress: " + port +
            "\nOwner: ann\nOptions: unlocked\nDescription: from upstream\nDepotMap:\n"
            "\t//depot/main/... //depot/main/...\n"
            "\t-//depot/main/tmp/... //depot/main/tmp/...\n"
            "\t\"//depot/main/my dir/...\" \"//depot/main/my dir/...\"\n"
            "\t//depot/rel1/... //depot/rel1/...\n"
            "\nArchiveLimits:\n\t//depot/... 5\n");
    // The fetched change becomes LastPush; the Description keeps its lines.
    EXPECT_EQ(forms[1],
        "RemoteID:\n\torigin\nAddress:\n\t" + port +
            "\nLastPush:\n\t7\nDescription: line one\n\tline two\n"
            "DepotMap:\n\t//depot/main/... //depot/main/...\n"
            "ArchiveLimits:\n\t//depot/... 5\n");
}

// The Owner read back holds line breaks and a DepotMap label. Written out as it stands, it would
// become a second mapping in the form, so the clone has to end with an error instead.
TEST(ServerHelperClone, OriginThatWouldGainFieldsIsNotWrittenBack)
{
    Scratch s;
    clienttest::Peer peer(json { { "scenarios", { Info("2"), { { "scenario", "login" } } } } });
    s.Script({ { "origin",
        { { "RemoteID", "origin" }, { "Owner", "ann\nDepotMap:\n\t//depot/... //secret/..." },
            { "DepotMap0", "//stream/main/... //depot/main/..." } } } });
    json out = RunClone(s, peer.Port(), { true, "//depot/main/..." });
    EXPECT_EQ(out["error"], "Remote clone spec invalid!\n");
    EXPECT_EQ(out["fetched"], 0);
    // Only the first write and the read took place; the "-i" that would have sent the origin back
    // is absent.
    EXPECT_EQ(ArgsOf(s, "user-remote"), ArgLists({ { "-i" }, { "-o", "origin" } }));
    peer.Finish();
}

// ---- preparations refused, without creating anything ----

// The other server and the two facades, in the test's own process.
struct OtherServer {
    // The port can be set only once the peer exists, since the peer chooses it. The connection
    // count is handed to the peer and must fit the steps: discovery by CopyConfiguration followed
    // by a login check takes two.
    explicit OtherServer(const json& scenarios, int connections = 1)
        : peer(json { { "scenarios", scenarios } }, connections), api(&ce), remote(&ce)
    {
        api.SetUser("ann");
        remote.SetPort(peer.Port().c_str(), &e);
    }

    // Members are built in the order declared here, whatever the initialiser list says. The
    // temporary home must exist before the facades are constructed, and the error they are given
    // must come before them. Destruction runs in reverse, so the home goes last.
    clienttest::TempHome home;
    clienttest::Peer peer;
    Error ce;
    ServerHelperApi api;
    ServerHelperApi remote;
    Error e;
};

// One refused preparation. In want, PORT stands for the peer's address, which is unknown until the
// peer runs. The commands must match exactly, so they also prove where the preparation stopped.
struct Refusal {
    const char* name;
    json scenarios;
    int connections;
    std::function<void(ServerHelperApi&, ServerHelperApi&, ClientUser&, Error&)> steps;
    std::string want;
    std::vector<std::string> commands;
    // Compared with the masked state, so a ready remote is written as the bit WITHREMOTE itself
    // and not as 1.
    int remoteReady = 0;
};

// The name matches the id in kRemotes. The result is dropped, because the table judges a case by
// its error, its state and the commands sent.
void ByRemote(ServerHelperApi& api, ServerHelperApi& remote, ClientUser& ui, Error& e)
{
    api.PrepareToCloneRemote(&remote, "upstream", &ui, &e);
}

// The path comes first so that std::bind can fix it and leave the four parameters that
// Refusal::steps passes.
void ByPath(
    const char* path, ServerHelperApi& api, ServerHelperApi& remote, ClientUser& ui, Error& e)
{
    api.PrepareToCloneFilepath(&remote, path, &ui, &e);
}

// Takes pairs in a vector and not a map, so the fields reach the client in the order written in
// the test.
json Spec(std::vector<std::pair<std::string, std::string>> fields)
{
    json spec = json::array();
    for (auto& [n, v] : fields)
        spec.push_back(json::array({ n, v }));
    return { { "scenario", "remote" }, { "spec", spec } };
}

// Lets the lookup of "upstream" succeed, so that a case goes on to read the spec.
const json kRemotes = { { "scenario", "remotes" }, { "ids", { "upstream" } } };

TEST(ServerHelperClone, PreparationsRefused)
{
    using namespace std::placeholders;
    // Set as "run ... login", then "not currently logged in": shown newest
    // first.
    const std::string login = "'ann' is not currently logged in to 'PORT'\n"
                              "run 'z9 -u ann -p PORT login' to authenticate\n";
    // The command lists show the order of the checks. Permission to fetch and the shape of a path
    // are judged after "user-info" alone, before any login check. A mapping is judged only once
    // the spec has been read, so those cases list three commands. The last two cases end with a
    // ready remote.
    Refusal cases[] = {
        { "fetch not allowed", { Info("1") }, 1, ByRemote,
            "Remote server 'PORT' not configured to clone (server.allowfetch).\n",
            { "user-info" } },
        { "fetch not allowed, discovered first", { Info(nullptr) }, 1,
            [](ServerHelperApi& api, ServerHelperApi& remote, ClientUser& ui, Error& e) {
                // Discovery is done before the preparation, which then has to refuse from the
                // remembered answer: "user-info" is still sent only once.
                api.CopyConfiguration(&remote, &ui, &e);
                ByPath("//depot/main/...", api, remote, ui, e);
            },
            "Remote server 'PORT' not configured to clone (server.allowfetch).\n",
            { "user-info" } },
        { "remotes needs a login",
            { Info("2"), { { "scenario", "remotes" }, { "login", "password" } } }, 1, ByRemote,
            login, { "user-info", "user-remotes -E upstream" } },
        { "path needs a login", { Info("2"), { { "scenario", "login" }, { "state", "expired" } } },
            1, std::bind(ByPath, "//depot/main/...", _1, _2, _3, _4), login,
            { "user-info", "user-login -s" } },
        { "no such remote", { Info("2"), { { "scenario", "remotes" }, { "ids", json::array() } } },
            1, ByRemote, "Remote server 'PORT' does not have a remote spec 'upstream'\n",
            { "user-info", "user-remotes -E upstream" } },
        { "two depots",
            { Info("2"), kRemotes,
                Spec({ { "DepotMap0", "//depot/main/... //x/main/..." },
                    { "DepotMap1", "//other/main/... //y/main/..." } }) },
            1, ByRemote,
            "Remote spec references multiple depots on the left hand side of map : \n"
            "//depot/main/... //x/main/...\n//other/main/... //y/main/...\n",
            { "user-info", "user-remotes -E upstream", "user-remote -o upstream" } },
        { "wild depot",
            { Info("2"), kRemotes, Spec({ { "DepotMap0", "//.../main/x/... //x/..." } }) }, 1,
            ByRemote, "Remote clone spec invalid!\n",
            { "user-info", "user-remotes -E upstream", "user-remote -o upstream" } },
        { "unterminated quote",
            { Info("2"), kRemotes, Spec({ { "DepotMap0", "\"//depot/main/a b/..." } }) }, 1,
            ByRemote, "Remote clone spec invalid!\n",
            { "user-info", "user-remotes -E upstream", "user-remote -o upstream" } },
        { "line break in a mapping line",
            { Info("2"), kRemotes,
                Spec({ { "DepotMap0", "//depot/main/... //x/...\nAddress: evil:1" } }) },
            1, ByRemote, "Remote clone spec invalid!\n",
            { "user-info", "user-remotes -E upstream", "user-remote -o upstream" } },
        { "path too wide", { Info("2") }, 1, std::bind(ByPath, "//depot/...", _1, _2, _3, _4),
            "Filepath '//depot/...' is too wide open\n", { "user-info" } },
        { "path with a wildcard inside", { Info("2") }, 1,
            std::bind(ByPath, "//depot/.../x/...", _1, _2, _3, _4),
            "Filepath '//depot/.../x/...' contains embedded wildcard\n", { "user-info" } },
        { "path that cannot be mapped", { Info("2") }, 1,
            std::bind(ByPath, "depot/x", _1, _2, _3, _4), "Filepath 'depot/x' cannot be mapped\n",
            { "user-info" } },
        { "path with a line break", { Info("2") }, 1,
            std::bind(ByPath, "//depot/main/...\nOwner: x", _1, _2, _3, _4),
            "Filepath '//depot/main/...\nOwner: x' contains illegal characters [@%#*]\n",
            { "user-info" } },
        { "port after discovery ignored", { Info("2"), { { "scenario", "login" } } }, 2,
            [](ServerHelperApi& api, ServerHelperApi& remote, ClientUser& ui, Error& e) {
                // Discovery fixes the port. The preparation is then given a facade with another
                // port, yet its login check must arrive at the first server, over the second
                // connection.
                api.CopyConfiguration(&remote, &ui, &e);
                Error ce;
                ServerHelperApi elsewhere(&ce);
                elsewhere.SetPort("127.0.0.1:1", &e);
                ByPath("//depot/main/...", api, elsewhere, ui, e);
            },
            "", { "user-info", "user-login -s" }, ServerHelper::WITHREMOTE },
        { "prepared twice", { Info("2"), { { "scenario", "login" } } }, 1,
            [](ServerHelperApi& api, ServerHelperApi& remote, ClientUser& ui, Error& e) {
                // The first preparation succeeds and caches "origin". The second must fail before
                // it sends anything and must leave the cached remote ready.
                ByPath("//depot/main/...", api, remote, ui, e);
                ByRemote(api, remote, ui, e);
            },
            "Remote 'origin' is already cached\n", { "user-info", "user-login -s" },
            ServerHelper::WITHREMOTE },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new peer and new facades, since discovery and a cached remote would
        // otherwise carry over into the next case.
        OtherServer o(c.scenarios, c.connections);
        clienttest::RecordingUser ui;
        c.steps(o.api, o.remote, ui, o.e);
        EXPECT_EQ(Fmt(o.e), Replace(c.want, "PORT", o.peer.Port()));
        // Only the one bit is compared, because whether the server was discovered differs in no
        // way that matters to these cases.
        EXPECT_EQ(o.api.GetHelper()->GetState() & ServerHelper::WITHREMOTE, c.remoteReady);
        // Login-needed texts are counted, never shown.
        for (const std::string& text : ui.outputErrors)
            EXPECT_EQ(text.find("Tarnwick password"), std::string::npos) << text;
        EXPECT_EQ(Commands(o.peer.Finish()), c.commands);
    }
}

// Fetching counts as allowed from 2 upwards, by number and not by text: "10" is allowed although
// it sorts before "2", while "1", "x" and a missing field are not. A security level of "3" is
// reduced to 1. A missing caseHandling gives "-C0", unlike an unknown word.
TEST(ServerHelperClone, WhatDiscoveryLearns)
{
    struct Case {
        json record;
        const char* caseFlag;
        int unicode, security, fetchAllowed;
    } cases[] = {
        { json::object(), "-C0", 0, 0, 0 },
        { { { "caseHandling", "sensitive" }, { "allowFetch", "2" } }, "-C0", 0, 0, 1 },
        { { { "caseHandling", "insensitive" }, { "unicode", "enabled" }, { "allowFetch", "1" } },
            "-C1", 1, 0, 0 },
        { { { "caseHandling", "hybrid" }, { "security", "3" }, { "allowFetch", "10" } }, "-C2", 0,
            1, 1 },
        // An unknown answer leaves the flag as it was.
        { { { "caseHandling", "sideways" }, { "allowFetch", "x" } }, "", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        OtherServer o(json::array({ { { "scenario", "info" }, { "record", c.record } } }));
        // No user object is given here; discovery has to work without one.
        EXPECT_EQ(o.api.CopyConfiguration(&o.remote, nullptr, &o.e), 1);
        EXPECT_EQ(Fmt(o.e), "");
        ServerHelper* h = o.api.GetHelper();
        EXPECT_EQ(S(h->GetCaseFlag()), c.caseFlag);
        EXPECT_EQ(h->GetUnicode(), c.unicode);
        EXPECT_EQ(h->GetSecurity(), c.security);
        EXPECT_EQ(h->GetFetchAllowed(), c.fetchAllowed);
        // Discovery alone must not mark a remote as ready.
        EXPECT_EQ(h->GetState(), ServerHelper::DISCOVERED);
        EXPECT_EQ(S(h->GetPort()), o.peer.Port());
        EXPECT_EQ(Commands(o.peer.Finish()), std::vector<std::string>({ "user-info" }));
    }
}

// The warning of an unwritable environment file, left in the error by the
// construction, stops no step that connects.
TEST(ServerHelperClone, StepsAfterAWarning)
{
    OtherServer o({ Info("2", "insensitive"), { { "scenario", "login" } } }, 2);
    clienttest::RecordingUser ui;
    // The warning goes into the error that the steps share, so each step starts with an error that
    // isn't empty.
    o.e.Set(MsgSupp::NoUnixReg);
    // Each step must have reached the peer before waiting for it to end.
    EXPECT_EQ(o.api.CopyConfiguration(&o.remote, &ui, &o.e), 1);
    ASSERT_EQ(S(o.api.GetCaseFlag()), "-C1") << Fmt(o.e);
    EXPECT_EQ(o.api.PrepareToCloneFilepath(&o.remote, "//depot/main/...", &ui, &o.e), 1);
    ASSERT_EQ(ui.info.size(), 1u) << Fmt(o.e);
    // The warning is still there and stands alone: no step cleared it or added to it.
    EXPECT_EQ(Fmt(o.e), "Can't set registry on UNIX.\n");
    EXPECT_EQ(
        Commands(o.peer.Finish()), std::vector<std::string>({ "user-info", "user-login -s" }));
}

// A bare stream name is placed under //stream, while a full one such as "//work/dev" is used as
// given. Only the last part of the path is carried to the left side: "..." for a directory, or
// "file.txt" for a file directly under the depot.
TEST(ServerHelperClone, MappingOfAPathFollowsTheDefaultStream)
{
    struct Case {
        const char* defaultStream;
        const char* path;
        const char* line;
    } cases[] = {
        { nullptr, "//depot/main/...", "//stream/main/... //depot/main/..." },
        { "dev", "//depot/main/...", "//stream/dev/... //depot/main/..." },
        { "//work/dev", "//depot/main/...", "//work/dev/... //depot/main/..." },
        { "dev", "//depot/file.txt", "//stream/dev/file.txt //depot/file.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OtherServer o({ Info("2"), { { "scenario", "login" } } });
        // Has to come before the preparation, which builds the mapping from it. A null leaves the
        // built-in default in force.
        if (c.defaultStream)
            o.api.SetDefaultStream(c.defaultStream, &o.e);
        EXPECT_EQ(o.api.PrepareToCloneFilepath(&o.remote, c.path, nullptr, &o.e), 1);
        EXPECT_EQ(Fmt(o.e), "");
        ServerHelper* h = o.api.GetHelper();
        // The cast drops const for the lookups below; the test changes nothing in the map.
        StrBufDict& map = const_cast<StrBufDict&>(h->GetRemoteMap());
        ASSERT_EQ(map.GetCount(), 1);
        StrPtr* line = map.GetVar("depotMap");
        ASSERT_TRUE(line);
        EXPECT_EQ(S(*line), c.line);
        EXPECT_EQ(S(h->GetRemoteName()), "origin");
        EXPECT_EQ(S(h->GetDescription()), "auto-generated from clone command");
        // The remote is ready, but no creation bit is set, as nothing has been made yet.
        EXPECT_EQ(h->GetState(), ServerHelper::DISCOVERED | ServerHelper::WITHREMOTE);
        o.peer.Finish();
    }
}

TEST(ServerHelperClone, TooWideLinesAreEachReportedAndReadingGoesOn)
{
    OtherServer o({ Info("2"), kRemotes,
        Spec({ { "DepotMap0", "-//depot/... //x/..." },
            { "DepotMap1", "//depot/main/... //x/main/..." },
            { "DepotMap2", "\"//depot/a b\" //x/y" } }) });
    EXPECT_EQ(o.api.PrepareToCloneRemote(&o.remote, "upstream", nullptr, &o.e), 0);
    // The count must hold before the errors are looked at by index.
    ASSERT_EQ(o.e.GetErrorCount(), 2);
    EXPECT_TRUE(o.e.CheckIdi(0, MsgClient::CloneTooWide));
    EXPECT_TRUE(o.e.CheckIdi(1, MsgClient::CloneTooWide));
    const std::string tail = "' cannot be allocated a stream name:\nClone requires at least "
                             "//<depotname>/<streamname>/ on the left hand side of the map\n";
    // The messages share one argument dictionary: each shows the path
    // bound first.
    EXPECT_EQ(Fmt(o.e).rfind("Remote map entry '-//depot/..." + tail, 0), 0u) << Fmt(o.e);
    // Lines that were reported are kept in the map as well, so all three are counted.
    EXPECT_EQ(const_cast<StrBufDict&>(o.api.GetHelper()->GetRemoteMap()).GetCount(), 3);
    // The depot name comes out without the leading "-" or the quote of its line.
    EXPECT_EQ(S(o.api.GetHelper()->GetDepotName()), "depot");
    o.peer.Finish();
}

// Needs no peer: without a cached remote the fetch gives up before it contacts any server.
TEST(ServerHelperClone, FetchNeedsAPreparedRemote)
{
    clienttest::TempHome home;
    Error ce;
    ServerHelperApi api(&ce);
    Error e;
    EXPECT_EQ(api.CloneFromRemote(0, 0, static_cast<const char*>(nullptr), nullptr, &e), 0);
    EXPECT_EQ(Fmt(e), "No remote in cache\n");
}

// Unlike a line break in a mapping line, which the preparation refuses, one in these fields passes
// the preparation and is caught when the fetch is asked for. "unlocked" followed by a DepotMap
// label would otherwise open a mapping of its own in the form.
TEST(ServerHelperClone, OneLineFieldsOfTheOtherServerAreChecked)
{
    // A value that would start a field of its own stops the clone before
    // the personal server is asked anything.
    struct Case {
        const char* field;
        const char* value;
    } cases[] = {
        { "Options", "unlocked\nDepotMap:" },
        { "ArchiveLimits0", "//depot/... 5\nAddress: evil:1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        OtherServer o({ Info("2"), kRemotes,
            Spec({ { c.field, c.value }, { "DepotMap0", "//depot/main/... //x/..." } }) });
        // A result of 1 and an empty error are expected here, so the refusal below can only come
        // from CloneFromRemote.
        EXPECT_EQ(o.api.PrepareToCloneRemote(&o.remote, "upstream", nullptr, &o.e), 1);
        EXPECT_EQ(Fmt(o.e), "");
        EXPECT_EQ(o.api.CloneFromRemote(0, 0, static_cast<const char*>(nullptr), nullptr, &o.e), 0);
        EXPECT_EQ(Fmt(o.e), "Remote clone spec invalid!\n");
        o.peer.Finish();
    }
}

} // namespace
