// Extensions in a client talking to the stand-in server: loading after
// "discover", the command hooks, zero-sync, single sign-on through an
// extension, an extension's own connection, and retries and reconnects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "client/client.h"
#include "msgs/msgdm.h"
#include "rpc/rpcdispatch.h"
#include "script/clientscriptlua.h"
#include "tests/client/clienttest.h"
#include "tests/support/errortext.h"
#include "tests/sys/tempdir.h"

using clienttest::Events;
using clienttest::Funcs;
using clienttest::json;
using clienttest::Peer;
using clienttest::RecordingUser;
using errortext::Text;
using tempdir::TempDir;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

json Command(const std::string& name, json steps = json::array())
{
    return { { "name", name }, { "steps", steps } };
}

// A step that sends text to the client at level 0. RecordingUser keeps level and text together, so
// data "done" is expected back as "0:done".
json Info(const std::string& data)
{
    return { { "send", "client-OutputInfo" }, { "vars", { { "data", data }, { "level", "0" } } } };
}

// Notes what ran, one line each, in a file the test reads back.
const char* noteLib = R"(
    local C = Vantel.Core.Client
    local function note(s)
        local f = assert(io.open(NOTES, "a"))
        f:write(s, "\n")
        f:close()
    end
)";

// Gives each test its own home, directory and notes file. The usual path is Ext to write a script,
// a Peer with the server's side, then RunOnce, after which the notes, the user's records and the
// peer's log are compared.
class Hooks : public testing::Test {
protected:
    void SetUp() override { ClientScriptLua::Install(); }

    // An extension file in the test's directory; NOTES names the notes.
    std::string Ext(const std::string& name, const std::string& body)
    {
        std::string path = dir / name;
        clienttest::WriteFile(path, "NOTES = '" + Notes() + "'\n" + noteLib + body + "\n");
        return path;
    }
    std::string Notes() const { return dir / "notes"; }
    std::vector<std::string> Noted() const
    {
        std::vector<std::string> lines;
        // If no hook wrote a note the file does not exist, the stream fails to open and the result
        // is empty.
        std::ifstream f(Notes());
        for (std::string line; std::getline(f, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Msg(const std::string& path, const std::string& text) const
    {
        return "Client Extension message (" + path + "): " + text;
    }
    // The client reads its patterns when it is made.
    std::unique_ptr<Client> NewClient(const char* pattern)
    {
        home.Save("Z9EXTENSIONS", pattern);
        return std::make_unique<Client>();
    }
    bool Connect(Client& c, const Peer& peer)
    {
        c.SetPort(peer.Port().c_str());
        c.SetUser("bob");
        c.SetTicketFile((dir / "tickets").c_str());
        Error e;
        // Enabling comes before Init because the extensions load while the connection is being set
        // up, after the discover command.
        c.EnableExtensions(&e);
        EXPECT_TRUE(c.ExtensionsEnabled()) << Text(e);
        c.Init(&e);
        EXPECT_FALSE(e.Test()) << Text(e);
        return !e.Test();
    }
    // A fresh client loading `pattern` (null: none) runs one command on the
    // peer; `prepare` sets it up first. The peer's log; the client's error
    // count in *errors.
    std::vector<json> RunOnce(Peer& peer, const char* pattern, const char* cmd, ClientUser& ui,
        int* errors = nullptr, const std::function<void(Client&)>& prepare = nullptr)
    {
        auto c = NewClient(pattern);
        // Runs before Connect, so arguments, working directory or handlers are in place when the
        // extensions load.
        if (prepare)
            prepare(*c);
        if (Connect(*c, peer))
            c->Run(cmd, &ui);
        // Final is called even when Connect failed, so the client is shut down before the peer is
        // asked for its log.
        Error e;
        c->Final(&e);
        if (errors)
            *errors = c->GetErrors();
        return peer.Finish();
    }
    // The text with %1 replaced by the extension's path.
    static std::string Named(std::string text, const std::string& path)
    {
        // Replaces the first %1 only. A text without one comes back unchanged, which the zero-sync
        // test uses to tell a whole message from a script's own words.
        size_t at = text.find("%1");
        if (at != std::string::npos)
            text.replace(at, 2, path);
        return text;
    }
    // The protocol part holds variables for the server's announcement, such as extensionsEnabled;
    // the commands are listed in the order they are expected.
    static json Script(json commands, json protocol = json::object())
    {
        return { { "protocol", protocol }, { "commands", commands } };
    }

    clienttest::TempHome home;
    TempDir dir;
};

// A server that does not mention extensionsEnabled is treated like one that sends "1"; only "0"
// keeps the extension from loading. The command itself runs in all three cases without an error.
TEST_F(Hooks, LoadAfterDiscoverWhenTheServerAllowsThem)
{
    struct Case {
        json protocol;
        int loaded;
    };
    const Case cases[] = {
        { json::object(), 1 },
        { { { "extensionsEnabled", "1" } }, 1 },
        { { { "extensionsEnabled", "0" } }, 0 },
    };
    for (const Case& k : cases) {
        std::string path = Ext("h.53.lua", R"(
            note("loaded")
            function preCommand()
                C.ClientMsg("pre " .. C.GetVar("func") .. " " .. C.GetVar("argc") .. " " ..
                            table.concat(C.GetVar("argv"), " "))
                return C.Action.PASS
            end
            function postCommand() C.ClientMsg("post " .. C.GetVar("func")) return 2 end)");
        // Notes are appended, so without this the third case, which expects none, would still see
        // the lines of the first two.
        std::filesystem::remove(Notes());
        Peer peer(Script({ Command("user-run", { Info("output") }) }, k.protocol));
        RecordingUser ui;
        int errors = -1;
        // Two arguments are set, the second with a blank inside, so argc is 2 while the joined
        // argv reads "-a x y".
        auto log = RunOnce(peer, path.c_str(), "run", ui, &errors, [](Client& c) {
            const char* args[] = { "-a", "x y" };
            c.SetArgv(2, args);
        });
        // Discover goes out before any extension is loaded, so the hooks leave no message for it
        // and the two expected ones belong to "run".
        EXPECT_THAT(Funcs(log), ElementsAre("protocol", "user-discover", "user-run", "release2"));
        EXPECT_THAT(ui.info, Contains("0:output"));
        if (k.loaded)
            EXPECT_THAT(clienttest::Stripped(ui.messages),
                ElementsAre(Msg(path, "pre run 2 -a x y"), Msg(path, "post run")));
        else
            EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(Noted().size(), static_cast<size_t>(k.loaded)) << k.protocol.dump();
        EXPECT_EQ(errors, 0);
    }
}

// Connect cannot be used here because it expects Init to succeed. The load error surfaces through
// Init, the connection is released, and a later Run is refused without sending anything.
TEST_F(Hooks, ExtensionThatFailsToLoadEndsTheConnection)
{
    std::string path = Ext("bad.53.lua", "this is not lua");
    Peer peer(Script(json::array()));
    auto c = NewClient(path.c_str());
    c->SetPort(peer.Port().c_str());
    Error e;
    c->EnableExtensions(&e);
    c->Init(&e);
    EXPECT_THAT(Text(e), testing::HasSubstr(path + ":9: syntax error near 'is'"));
    RecordingUser ui;
    c->Run("run", &ui);
    EXPECT_THAT(
        clienttest::Stripped(ui.errors), ElementsAre("Programming error:  Run() after Final()"));
    EXPECT_THAT(Funcs(peer.Finish()), ElementsAre("protocol", "user-discover", "release2"));
}

// PASS lets the command go, REPLACE from preCommand drops it quietly, and FAIL drops it with an
// error. An answer from postCommand comes too late to stop the command, so FAIL or REPLACE there
// adds an error only.
TEST_F(Hooks, AnswersOfTheCommandHooks)
{
    struct Case {
        const char* pre;
        const char* post;
        bool sent;
        const char* message; // %1 is the extension's path
        int errors;
    };
    const Case cases[] = {
        { "PASS", "PASS", true, nullptr, 0 },
        { "REPLACE", "PASS", false, nullptr, 0 },
        { "FAIL", "PASS", false, "Command rejected in 'preCommand' by client Extension (%1).", 1 },
        { "PASS", "FAIL", true, "Command rejected in 'postCommand' by client Extension (%1).", 1 },
        { "PASS", "REPLACE", true,
            "Extension '%1:0' has a coding error:  Client Extension can't return REPLACE for the "
            "postCommand hook",
            1 },
    };
    for (const Case& k : cases) {
        std::string path = Ext("h.53.lua",
            std::string("function preCommand() note('pre') return C.Action.") + k.pre +
                " end\nfunction postCommand() note('post') return C.Action." + k.post + " end");
        std::filesystem::remove(Notes());
        Peer peer(Script({ Command("user-run", { Info("ran") }) }));
        RecordingUser ui;
        int errors = -1;
        auto log = RunOnce(peer, path.c_str(), "run", ui, &errors);
        std::vector<std::string> commands;
        for (const json& ev : Events(log, "command"))
            commands.push_back(ev["name"]);
        std::string what = std::string(k.pre) + "/" + k.post;
        if (k.sent)
            EXPECT_THAT(commands, ElementsAre("user-discover", "user-run")) << what;
        else
            EXPECT_THAT(commands, ElementsAre("user-discover")) << what;
        // A command kept back by its preCommand has no postCommand.
        std::vector<std::string> ran = { "pre" };
        if (k.sent)
            ran.push_back("post");
        EXPECT_EQ(Noted(), ran) << what;
        EXPECT_EQ(errors, k.errors) << what;
        if (k.message)
            EXPECT_THAT(clienttest::Stripped(ui.messages), Contains(Named(k.message, path)))
                << what;
        else
            EXPECT_TRUE(ui.messages.empty()) << what;
    }
}

// Once the extension defines zeroSync the configured trigger is not started, even when the hook
// fails. An extension without that function leaves the trigger to run.
TEST_F(Hooks, ZeroSyncHookTakesThePlaceOfTheTrigger)
{
    // The fields of a message as the server sends it: code and format, the values for the format,
    // which yields "Client ws saved.", and the zerosync value that the hook reads with GetVar.
    json saved = { { "code0", std::to_string(MsgDm::DomainSave.code) },
        { "fmt0", "%domainType% %domainName% saved." }, { "domainType", "Client" },
        { "domainName", "ws" }, { "zerosync", "Z1" } };
    struct Case {
        const char* body;
        bool triggerRuns;
        const char* message;
    };
    const Case cases[] = {
        { "function zeroSync() C.ClientMsg('zs ' .. C.GetVar('zerosync')) return 2 end", false,
            "zs Z1" },
        { "function zeroSync() return C.Action.FAIL end", false,
            "Command rejected in 'zeroSync' by client Extension (%1)." },
        { "function other() end", true, nullptr },
    };
    for (const Case& k : cases) {
        std::string path = Ext("z.53.lua", k.body);
        std::string ran = dir / "RAN";
        std::filesystem::remove(ran);
        // The trigger leaves a file behind, so its existence afterwards shows whether the command
        // was started. The setting is saved before RunOnce makes the client.
        home.Save("Z9ZEROSYNC", ("/bin/sh -c 'touch " + ran + "'").c_str());
        Peer peer(Script({ Command(
            "user-run", { { { "send", "client-Message" }, { "vars", saved } }, Info("done") }) }));
        RecordingUser ui;
        RunOnce(peer, path.c_str(), "run", ui);
        EXPECT_EQ(std::filesystem::exists(ran), k.triggerRuns) << k.body;
        EXPECT_THAT(ui.info, Contains("0:done")) << k.body;
        std::vector<std::string> texts = clienttest::Stripped(ui.messages);
        // Whether a line came through the message or the error callback does not matter here, so
        // both are joined; the second stripping is for the errors added last.
        texts.insert(texts.end(), ui.errors.begin(), ui.errors.end());
        texts = clienttest::Stripped(texts);
        EXPECT_THAT(texts, Contains("Client ws saved.")) << k.body;
        if (k.message) {
            std::string want = Named(k.message, path);
            // No %1 was replaced, so the text is what the script passed to ClientMsg: "zs Z1" gets
            // the prefix that Msg adds, while the rejection is compared as it stands.
            if (want == k.message)
                want = Msg(path, want);
            EXPECT_THAT(texts, Contains(want)) << k.body;
        }
    }
}

TEST_F(Hooks, FailingSendHookIsReportedAndTheFileStillGoes)
{
    std::string path = Ext("send.53.lua", R"(
        function ClientSendFileWholeLoop()
            note(C.GetVar("func"))
            return C.Action.FAIL
        end)");
    std::string file = dir / "upload.txt";
    clienttest::WriteFile(file, "file content\n");
    // Asks the client to send the file and names the functions to answer with: dm-Open and
    // dm-Write carry the file, dm-Ok reports success and dm-No refusal.
    json send = { { "send", "client-SendFile" },
        { "vars",
            { { "path", file }, { "handle", "up" }, { "open", "dm-Open" }, { "write", "dm-Write" },
                { "confirm", "dm-Ok" }, { "decline", "dm-No" } } } };
    Peer peer(Script({ Command("user-submit",
        { send, { { "expect", "dm-Open" } },
            { { "expect", "dm-Write" }, { "vars", { { "data", "file content\n" } } } },
            { { "expect", "dm-Ok" } }, Info("submitted") }) }));
    RecordingUser ui;
    int errors = -1;
    // ClientSendFileWholeLoop is a debug hook and is skipped unless the client has those enabled.
    auto log = RunOnce(peer, path.c_str(), "submit", ui, &errors, [this](Client& c) {
        c.SetCwd(dir.path.c_str());
        c.EnableDebugHooks();
    });
    for (const json& m : Events(log, "mismatch"))
        ADD_FAILURE() << m.dump();
    EXPECT_THAT(ui.info, Contains("0:submitted"));
    EXPECT_TRUE(clienttest::Received(log, "dm-No").is_null());
    // Once for the block, once for the end of the file; each reported.
    EXPECT_THAT(Noted(), ElementsAre("clientSendFileWhole", "clientSendFileWhole"));
    std::string rejected =
        "Command rejected in 'ClientSendFileWholeLoop' by client Extension (" + path + ").";
    EXPECT_THAT(clienttest::Stripped(ui.errors), ElementsAre(rejected, rejected));
    EXPECT_EQ(errors, 2);
}

// Z9LOGINSSO is first tried as the name of an extension and otherwise run as a command that gets
// the data on its input. Either way the client answers dm-SSO with a status and the token.
TEST_F(Hooks, SingleSignOnThroughAnExtension)
{
    struct Case {
        const char* setting;
        json want;
        std::string data = "D1";
    };
    // In the first case the function gets n as 3, one more than the two words after the name, and
    // words[1] is "-v", so the token becomes "tok:D1:3:-v,two words".
    const Case cases[] = {
        // The first word names the extension; the others reach its function.
        { "ssohook -v 'two words'", { { "status", "pass" }, { "sso", "tok:D1:3:-v,two words" } } },
        // A refusal without an error is still no pass.
        { "ssohook refuse", { { "status", "fail" }, { "sso", "" } } },
        // No extension by that name: the setting runs as a command.
        { "/bin/cat", { { "status", "pass" }, { "sso", "D1" } } },
        // One that answers without reading the data (more than a pipe
        // holds, so it cannot all be written before the command ends).
        { "/bin/echo tok", { { "status", "pass" }, { "sso", "tok" } }, std::string(300000, 'd') },
    };
    for (const Case& k : cases) {
        Ext("ssohook.53.lua", R"(
            function loginSSO(n, words, vars, data)
                C.ClientMsg("nobody hears this")
                if words[1] == "refuse" then return false end
                return true, "tok:" .. data .. ":" .. n .. ":" .. words[1] .. "," .. words[2]
            end)");
        home.Save("Z9LOGINSSO", k.setting);
        Peer peer(Script({ Command("user-login",
            { { { "send", "client-SSO" },
                  { "vars", { { "confirm", "dm-SSO" }, { "data", k.data } } } },
                { { "expect", "dm-SSO" }, { "vars", k.want } } }) }));
        RecordingUser ui;
        int errors = -1;
        auto log = RunOnce(
            peer, nullptr, "login", ui, &errors, [this](Client& c) { c.SetCwd(dir.path.c_str()); });
        for (const json& m : Events(log, "mismatch"))
            ADD_FAILURE() << k.setting << ": " << m.dump();
        EXPECT_EQ(clienttest::Received(log, "dm-SSO").is_null(), false) << k.setting;
        EXPECT_TRUE(ui.messages.empty()) << k.setting;
        EXPECT_EQ(errors, 0) << k.setting;
    }
}

TEST_F(Hooks, SingleSignOnLoadsOnlyFilesItMayRun)
{
    // The first word names both a command and, as a prefix, an extension
    // beside it: whichever answers shows which ran.
    std::string tool = dir / "tool";
    clienttest::WriteFile(tool, "#!/bin/sh\necho command\n", 0755);
    struct Case {
        const char* file;
        int mode;
        const char* patterns; // Z9EXTENSIONS
        const char* sso;
    };
    // A script that its group (0664) or others (0646) may write is passed over, and the command
    // runs instead. With Z9EXTENSIONS set, its patterns count too: "oth" is a prefix of
    // other.53.lua, though the setting names tool.
    const Case cases[] = {
        { "tool.53.lua", 0644, nullptr, "extension" },
        { "tool.53.lua", 0664, nullptr, "command" },
        { "tool.53.lua", 0646, nullptr, "command" },
        // An empty pattern from a trailing ", " names no file of the
        // working directory.
        { "other.53.lua", 0644, "x, ", "command" },
        { "other.53.lua", 0644, "x, oth", "extension" },
    };
    for (const Case& k : cases) {
        std::string path = dir / k.file;
        clienttest::WriteFile(path, "function loginSSO() return true, 'extension' end", k.mode);
        home.Save("Z9EXTENSIONS", k.patterns ? k.patterns : "");
        home.Save("Z9LOGINSSO", tool.c_str());
        Peer peer(Script({ Command("user-login",
            { { { "send", "client-SSO" }, { "vars", { { "confirm", "dm-SSO" } } } },
                { { "expect", "dm-SSO" },
                    { "vars", { { "status", "pass" }, { "sso", k.sso } } } } }) }));
        RecordingUser ui;
        auto c = std::make_unique<Client>();
        c->SetCwd(dir.path.c_str());
        if (Connect(*c, peer))
            c->Run("login", &ui);
        Error e;
        c->Final(&e);
        for (const json& m : Events(peer.Finish(), "mismatch"))
            ADD_FAILURE() << k.file << " " << k.mode << ": " << m.dump();
        // Leaves the next case with its own file only; an extension left over could answer for it.
        std::filesystem::remove(path);
    }
}

// The script sets neither port nor user on its ClientApi. That its command arrives on connection 2
// as "bob" shows both were taken from the client that runs the hook.
TEST_F(Hooks, ExtensionsOwnConnectionTakesTheClientsSettings)
{
    std::string path = Ext("own.53.lua", R"(
        function preCommand()
            local api = Vantel.Core.Z9API.ClientApi.new()
            local err = Vantel.Core.Z9API.Error.new()
            api:Init(err)
            if err:Test() then C.ClientMsg("init failed: " .. err:Fmt()) return 1 end
            api:Run("info", Vantel.Core.Z9API.ClientUser.new())
            api:Final()
            return 2
        end)");
    Peer peer(Script({ Command("user-info"), Command("user-run", { Info("outer") }) }), 2);
    RecordingUser ui;
    auto log = RunOnce(peer, path.c_str(), "run", ui);
    // The macro evaluates the streamed text only on failure, so messages[0] is not touched when
    // the list is empty.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    json info = clienttest::Received(log, "user-info");
    ASSERT_FALSE(info.is_null());
    EXPECT_EQ(info["conn"], 2);
    EXPECT_EQ(info["vars"]["user"], "bob");
    EXPECT_EQ(ui.info, std::vector<std::string> { "0:outer" });
}

// A handler that runs a command of its own while the outer one runs.
void RunInner(Rpc* r, Error*)
{
    // Valid because the Rpc passed to the handler is the Client that runs the command. The inner
    // command shares the outer one's user interface.
    Client* c = static_cast<Client*>(r);
    c->Run("inner", c->GetUi());
}
const RpcDispatch innerTable[] = { { "client-Nested", RunInner }, { nullptr, nullptr } };

TEST_F(Hooks, NestedCommandRunsBothHooks)
{
    std::string path = Ext("h.53.lua", R"(
        function preCommand() note("pre " .. C.GetVar("func")) return 2 end
        function postCommand() note("post " .. C.GetVar("func")) return 2 end)");
    // In the middle of user-outer the peer starts the inner command, waits for it and ends it with
    // "release"; only then does the outer one go on. The notes must therefore nest, with both
    // inner hooks between the outer pair.
    Peer peer(Script({ Command("user-outer",
        { { { "send", "client-Nested" } }, { { "expect", "user-inner" } },
            { { "send", "release" } }, Info("outer done") }) }));
    RecordingUser ui;
    auto log = RunOnce(peer, path.c_str(), "outer", ui, nullptr,
        [](Client& c) { c.GetService()->Dispatcher(innerTable); });
    for (const json& m : Events(log, "mismatch"))
        ADD_FAILURE() << m.dump();
    EXPECT_THAT(ui.info, Contains("0:outer done"));
    EXPECT_THAT(Noted(), ElementsAre("pre outer", "pre inner", "post inner", "post outer"));
}

// Each connection loads the extension again. The attempt that loses its connection still gets its
// postCommand, so one retried command leaves two full rounds of notes.
TEST_F(Hooks, RetryAndReconnectRunEachHookOncePerCommand)
{
    std::string path = Ext("h.53.lua", R"(
        note("load")
        function preCommand() note("pre") return 2 end
        function postCommand() note("post") return 2 end)");
    {
        Peer peer(Script({ Command("user-run", { { { "fault", "close" } } }),
                      Command("user-run", { Info("second time") }) }),
            2);
        RecordingUser ui;
        auto log =
            RunOnce(peer, path.c_str(), "run", ui, nullptr, [](Client& c) { c.SetRPCRetries(1); });
        EXPECT_EQ(ui.info, std::vector<std::string> { "0:second time" });
        EXPECT_EQ(Events(log, "accept").size(), 2u);
    }
    EXPECT_THAT(Noted(), ElementsAre("load", "pre", "post", "load", "pre", "post"));

    std::filesystem::remove(Notes());
    Peer peer(Script({ Command("user-run"), Command("user-run") }), 2);
    auto cp = NewClient(path.c_str());
    Client& c = *cp;
    ASSERT_TRUE(Connect(c, peer));
    RecordingUser ui;
    c.Run("run", &ui);
    Error e;
    c.Final(&e);
    // The same client connects again with the settings it was given the first time, since Connect
    // is not called a second time.
    c.Init(&e);
    ASSERT_FALSE(e.Test()) << Text(e);
    c.Run("run", &ui);
    c.Final(&e);
    peer.Finish();
    EXPECT_THAT(Noted(), ElementsAre("load", "pre", "post", "load", "pre", "post"));
}

} // namespace
