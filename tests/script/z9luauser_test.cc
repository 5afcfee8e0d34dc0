// The callbacks of the Lua client object's commands: queued input, messages
// sorted by severity, tracking lines, tagged output, differences, resolves,
// the fatal-error disconnect and the serial transfer; directly and against
// the stand-in server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/clientapi.h"
#include "client/clientmerge.h"
#include "msgs/msgclient.h"
#include "script/libs/z9-lua/clientuserz9lua.h"
#include "script/libs/z9-lua/specmgrz9lua.h"
#include "script/z9script.h"
#include "support/strarray.h"
#include "support/strbufdict.h"
#include "tests/client/clienttest.h"
#include "tests/script/luavalue.h"
#include "tests/support/errortext.h"

using clienttest::json;
using errortext::Text;
using luavalue::Show;
using Z9Lua::ClientUserZ9Lua;

namespace {

// Member order matters here: host is given the address of hostError, L is borrowed from host, and
// ui keeps company with specs by pointer. Destruction runs in reverse, so ui goes before specs and
// before the Lua state it works in.
class LuaUser : public ::testing::Test {
protected:
    LuaUser()
    {
        // A new client user reports IsAlive 0 until its first Reset, as a test below shows, so the
        // fixture sets the state and resets once before any callback runs.
        ui.SetState(L);
        ui.Reset();
    }

    Error hostError;
    z9script host { Z9SCRIPT_LUA_53, 20191, &hostError };
    lua_State* L = static_cast<lua_State*>(host.GetImpl()->getState());
    Z9Lua::SpecMgrZ9Lua specs;
    ClientUserZ9Lua ui { nullptr, &specs };

    // One of the result lists as text.
    std::string Output() { return List(&Z9Lua::Z9Result::GetOutput); }
    std::string Errors() { return List(&Z9Lua::Z9Result::GetErrors); }
    std::string Warnings() { return List(&Z9Lua::Z9Result::GetWarnings); }
    std::string Track() { return List(&Z9Lua::Z9Result::GetTrack); }

    // Takes the getter as a member pointer so the four lists share one path. The getter leaves its
    // list on top of the Lua stack, Show turns it into text, and the pop keeps the stack level
    // across repeated calls.
    std::string List(void (Z9Lua::Z9Result::*get)(lua_State*) const)
    {
        (ui.Results().*get)(L);
        std::string s = Show(L, -1);
        lua_pop(L, 1);
        return s;
    }

    // Queues the value of a Lua expression.
    void Input(const char* expr)
    {
        // The prefix makes the expression a chunk that leaves its value on the stack, so a string
        // such as 'a' and a table such as { Name = 'n1' } are queued the same way.
        std::string code = std::string("return ") + expr;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // nothing queued by this call.
        ASSERT_EQ(luaL_loadstring(L, code.c_str()), LUA_OK);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
        EXPECT_TRUE(ui.SetInput(L, -1));
        lua_pop(L, 1);
    }

    // The answers of InputData until the queue fails, and its error.
    std::string Answers(int max = 5)
    {
        // Each answer is put in brackets and the final error in angle brackets, so an empty answer
        // stays visible. The limit max stops the loop if the queue does not run dry; a result
        // without an angle bracket means that happened.
        std::string out;
        for (int i = 0; i < max; ++i) {
            StrBuf buf;
            // The old content must be replaced even by an empty line: two queued empty lines have
            // to give [][] and not [stale][stale].
            buf.Set("stale");
            Error e;
            ui.InputData(&buf, &e);
            if (e.Test())
                return out + "<" + Text(e) + ">";
            out += "[" + std::string(buf.Text(), buf.Length()) + "]";
        }
        return out;
    }

    // Runs a chunk in the same state as ui. A Lua assert that fails becomes a test failure
    // carrying the Lua error text, so checks on message objects can be written in Lua itself.
    bool Lua(const char* code)
    {
        Error e;
        bool ok = host.doStr(code, &e);
        EXPECT_TRUE(ok) << Text(e);
        return ok;
    }
};

// Queued text is split at newlines, one line for each request. For 'a\r\nb\n' the answers are a
// with its carriage return kept, then b; the final newline adds no empty third answer. A number is
// accepted by SetInput yet yields no answer, so the next string is served first.
TEST_F(LuaUser, InputQueue)
{
    struct Case {
        const char* name;
        std::vector<const char*> inputs;
        const char* want;
    } cases[] = {
        { "lines", { "'a\\r\\nb\\n'" }, "[a\r][b]<No user-input supplied.>" },
        { "no final newline", { "'one'" }, "[one]<No user-input supplied.>" },
        { "empty string", { "''" }, "<No user-input supplied.>" },
        { "empty lines", { "'\\n\\n'" }, "[][]<No user-input supplied.>" },
        { "number skipped", { "42", "'x'" }, "[x]<No user-input supplied.>" },
        { "in order", { "'a'", "'b\\nc'" }, "[a][b][c]<No user-input supplied.>" },
        { "nothing", {}, "<No user-input supplied.>" },
    };
    // The cases share one queue without a Reset. That works because Answers reads until the queue
    // fails, and no case holds more than three answers, below the default limit of five.
    for (auto& c : cases) {
        for (const char* in : c.inputs)
            Input(in);
        EXPECT_EQ(Answers(), c.want) << c.name;
    }

    // Prompts take the same queue; a command's end empties it.
    Input("'yes\\nno'");
    StrBuf rsp;
    Error e;
    // The prompt takes yes and leaves no in the queue. Finished must then drop it, or the leftover
    // line would answer the next command's first request.
    ui.Prompt(StrRef("Sure? "), rsp, 1, &e);
    EXPECT_STREQ(rsp.Text(), "yes");
    ui.Finished();
    EXPECT_EQ(Answers(), "<No user-input supplied.>");
}

TEST_F(LuaUser, FormInput)
{
    // The definition the request carries is cached under the command.
    StrBufDict request;
    request.SetVar("specdef", "Name;code:1;rq;len:32;;Hosts;code:2;type:wlist;words:1;;");
    // The command name is the key under which the definition is stored, so it has to be set before
    // InputData reads the request.
    ui.SetCommand("thing");
    ui.SetVarList(&request);
    Input("{ Name = 'n1', Hosts = { 'h1', 'h2' } }");
    StrBuf buf;
    Error e;
    ui.InputData(&buf, &e);
    EXPECT_FALSE(e.Test()) << Text(e);
    // The Lua table comes out as form text: a single value follows its field name after a tab,
    // while the list gets one indented line per entry.
    EXPECT_STREQ(buf.Text(), "Name:\tn1\n\nHosts:\n\th1\n\th2\n");
    EXPECT_TRUE(specs.HaveSpecDef("thing"));

    // A built-in definition serves a request without one.
    StrBufDict none;
    ui.SetVarList(&none);
    ui.SetCommand("job");
    Input("{ Job = 'j1' }");
    ui.InputData(&buf, &e);
    EXPECT_STREQ(buf.Text(), "Job:\tj1\n");

    // The request still in place has no definition and the command has no built-in one, so the
    // table cannot be turned into a form and the call reports an error instead.
    ui.SetCommand("nonesuch");
    Input("{ Job = 'j1' }");
    ui.InputData(&buf, &e);
    EXPECT_EQ(Text(e), "No specdef available. Cannot convert hash to a Tarnwick form");
    // ui belongs to the fixture and outlives both local dictionaries, so its pointer to the
    // request is cleared before they go out of scope.
    ui.SetVarList(nullptr);
}

TEST_F(LuaUser, MessagesSortedBySeverity)
{
    struct Case {
        int severity;
        const char* text;
    } cases[] = {
        { E_INFO, "informed" },
        { E_WARN, "warned" },
        { E_FAILED, "failed" },
        { E_FATAL, "fatal" },
    };
    for (auto& c : cases) {
        Error e;
        // The same subsystem 7, code 801 and generic 3 are used for the four severities, so
        // severity alone decides which list a message lands in.
        e.Set(ErrorId { ErrorOf(7, 801, c.severity, 3, 0), c.text });
        ui.Message(&e);
    }
    // An Error holding two messages counts as one entry. Its text puts the later message first,
    // giving second, a newline, then first.
    Error two;
    two.Set(ErrorId { ErrorOf(0, 0, E_FAILED, 0, 0), "first" });
    two.Set(ErrorId { ErrorOf(0, 0, E_FAILED, 0, 0), "second" });
    ui.HandleError(&two);

    EXPECT_EQ(Output(), "{[1]=\"informed\"}");
    EXPECT_EQ(Warnings(), "{[1]=\"warned\"}");
    EXPECT_EQ(Errors(), "{[1]=\"failed\",[2]=\"fatal\",[3]=\"second\nfirst\"}");
    // Failed and fatal messages share the error list, so the count is the two from the table plus
    // the combined one.
    EXPECT_EQ(ui.Results().ErrorCount(), 3);
    EXPECT_EQ(ui.Results().WarningCount(), 1);

    ui.Results().GetMessages(L);
    lua_setglobal(L, "got");
    // GetMessages gives all five in order of arrival, whatever list they are sorted into. The
    // expected msgid joins subsystem and code: 7 << 10 is 7168, plus 801 makes 7969. Scripts read
    // a message through methods such as serverity; there is no severity field and no constructor.
    Lua("assert(#got == 5)\n"
        "local m = got[1]\n"
        "assert(m:msgid() == (7 << 10 | 801), m:msgid())\n"
        "assert(m:generic() == 3 and m:serverity() == 1)\n"
        "assert(m:to_s() == 'informed')\n"
        "assert(m:inspect() == '[Gen:3/Sev:1]: informed', m:inspect())\n"
        "assert(got[4]:serverity() == 4 and got[5]:to_s() == 'second\\nfirst')\n"
        "assert(got[5]:inspect() == '[Gen:0/Sev:3]: second\\nfirst')\n"
        "assert(m.severity == nil and Z9.Message.new == nil)\n"
        "assert(getmetatable(m).__tostring == nil)\n");

    // A message kept by the script outlives the results it came from.
    ui.Reset();
    EXPECT_EQ(Errors(), "{}");
    Lua("assert(got[3]:to_s() == 'failed')");
    // Dropping the last reference and collecting at once releases the messages here, after the
    // results were reset, and not later when the host closes the state.
    Lua("got = nil; collectgarbage()");
}

// An Error that was never set has severity 0 and empty text. It is still recorded, as an empty
// string among the output, and its message object answers with zeros.
TEST_F(LuaUser, EmptyErrorIsAnOutputItemWithIdZero)
{
    Error e;
    ui.Message(&e);
    ui.Results().GetMessages(L);
    lua_setglobal(L, "got");
    Lua("assert(got[1]:msgid() == 0 and got[1]:serverity() == 0 and got[1]:to_s() == '')");
    EXPECT_EQ(Output(), "{[1]=\"\"}");
}

// With tracking on, a text goes to the track list only as a whole, with the prefix cut from its
// lines. In "--- a\nplain\n" the second line lacks the prefix, so the entire text, first line
// included, becomes one output item. An unfinished last line that has the prefix is not listed.
TEST_F(LuaUser, TrackingLines)
{
    struct Case {
        const char* name;
        bool track;
        std::string text;
        // Texts are std::string with explicit lengths because one case holds a zero byte, at which
        // a plain literal would end: the input is 3 bytes and the expected text 11.
        std::string output;
        const char* lines;
    } cases[] = {
        { "two lines", true, "--- db.a 1\n--- db.b 2\n", "{}", "{[1]=\"db.a 1\",[2]=\"db.b 2\"}" },
        { "second without newline", true, "--- a\n--- b", "{}", "{[1]=\"a\"}" },
        { "four bytes", true, "--- ", "{[1]=\"--- \"}", "{}" },
        { "no prefix", true, "plain text\n", "{[1]=\"plain text\n\"}", "{}" },
        { "empty line", true, "--- \n", "{[1]=\"--- \n\"}", "{}" },
        { "second line without prefix", true, "--- a\nplain\n", "{[1]=\"--- a\nplain\n\"}", "{}" },
        { "short tail", true, "--- a\n--", "{[1]=\"--- a\n--\"}", "{}" },
        { "tracking off", false, "--- a\n", "{[1]=\"--- a\n\"}", "{}" },
        { "bytes kept", false, std::string("a\0b", 3), std::string("{[1]=\"a\0b\"}", 11), "{}" },
    };
    for (auto& c : cases) {
        ui.Reset();
        ui.SetTrack(c.track);
        ui.OutputText(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(Output(), c.output) << c.name;
        EXPECT_EQ(Track(), c.lines) << c.name;
    }

    // A text that begins like tracking but is not empties the track list,
    // earlier texts' lines included; other texts leave it.
    struct Later {
        // The first text leaves a in the track list, and lines tells whether the second one clears
        // it. The bare four bytes "--- " count as ordinary text and leave the list alone, while
        // one more byte, the newline, is enough to empty it.
        const char* name;
        std::string text;
        const char* lines;
    } later[] = {
        { "too short a line", "--- \n", "{}" },
        { "line without the prefix", "--- b\nplain\n", "{}" },
        { "plain text", "plain\n", "{[1]=\"a\"}" },
        { "four bytes", "--- ", "{[1]=\"a\"}" },
    };
    for (auto& c : later) {
        ui.Reset();
        ui.SetTrack(true);
        ui.OutputText("--- a\n", 6);
        ui.OutputText(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(Track(), c.lines) << c.name;
        // Only the second text is expected here: a track line that gets dropped is not moved to
        // the output.
        EXPECT_EQ(Output(), "{[1]=\"" + c.text + "\"}") << c.name;
    }
}

// Binary data arrives as one Lua string with its zero byte kept. In a tagged record, a key ending
// in a number becomes a list entry shifted to Lua's base, so otherOpen0 turns into otherOpen[1],
// and func is left out of the table.
TEST_F(LuaUser, BinaryOutputAndTaggedRecords)
{
    ui.OutputBinary("\x00\xff", 2);
    StrBufDict rec;
    rec.SetVar("depotFile", "//a");
    rec.SetVar("otherOpen0", "x");
    rec.SetVar("func", "client-FstatInfo");
    ui.OutputStat(&rec);
    EXPECT_EQ(Output(),
        "{[1]=\"" + std::string("\0\xff", 2) + "\",[2]={depotFile=\"//a\",otherOpen={[1]=\"x\"}}}");
}

// A record with a definition becomes one table, built either from form text in data or from
// separate fields such as Hosts0; specdef and specFormatted do not show up in it. Form text that
// does not parse gives one error and no output, whereas a definition that does not parse gives
// neither.
TEST_F(LuaUser, TaggedForms)
{
    const char* def = "Name;code:1;rq;len:32;;Hosts;code:2;type:wlist;words:1;;";
    ui.SetCommand("thing");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> vars;
        const char* output;
        // Null means that only the number of errors is checked, not their wording.
        const char* errors;
    } cases[] = {
        { "form text", { { "specdef", def }, { "data", "Name:\tn1\n\nHosts:\n\th1\n\th2\n" } },
            "{[1]={Hosts={[1]=\"h1\",[2]=\"h2\"},Name=\"n1\"}}", "{}" },
        { "tagged fields",
            { { "specdef", def }, { "specFormatted", "" }, { "Name", "n2" }, { "Hosts0", "h" } },
            "{[1]={Hosts={[1]=\"h\"},Name=\"n2\"}}", "{}" },
        { "definition alone", { { "specdef", def }, { "Name", "n3" } }, "{[1]={Name=\"n3\"}}",
            "{}" },
        { "text that does not parse", { { "specdef", def }, { "data", "Nonesuch:\tx\n" } }, "{}",
            nullptr },
        { "definition that does not parse",
            { { "specdef", "Name;type:nonesuch;;" }, { "specFormatted", "" }, { "Name", "n" } },
            "{}", "{}" },
    };
    for (auto& c : cases) {
        ui.Reset();
        StrBufDict rec;
        for (auto& [n, v] : c.vars)
            rec.SetVar(n, v);
        ui.OutputStat(&rec);
        EXPECT_EQ(Output(), c.output) << c.name;
        if (c.errors)
            EXPECT_EQ(Errors(), c.errors) << c.name;
        else
            EXPECT_EQ(ui.Results().ErrorCount(), 1) << c.name;
    }
    // Reset does not touch the definitions. The last case replaced the earlier entry for this
    // command, although its definition could not be parsed.
    EXPECT_STREQ(specs.GetSpecDef("thing")->Text(), "Name;type:nonesuch;;");
}

class LuaUserDiff : public LuaUser {
protected:
    clienttest::TempHome home;

    // Writes the content into the temporary home and returns an owned file object set to that
    // path. The type chooses the comparison: line by line for text, whole content for binary. A
    // second call with the same name overwrites the file.
    FileSysUPtr File(const std::string& name, const std::string& content, FileSysType type)
    {
        std::string path = home.dir + "/" + name;
        clienttest::WriteFile(path, content);
        FileSysUPtr f = FileSys::CreateUPtr(type);
        f->Set(StrRef(path.c_str()));
        return f;
    }
};

TEST_F(LuaUserDiff, Cases)
{
    struct Case {
        const char* name;
        FileSysType type;
        std::string a, b;
        const char* output;
    } cases[] = {
        { "text", FST_TEXT, "one\ntwo\n", "one\nTWO\n",
            "{[1]=\"2c2\",[2]=\"< two\",[3]=\"---\",[4]=\"> TWO\"}" },
        { "last line without newline", FST_TEXT, "one\n", "one\nend",
            "{[1]=\"1a2\",[2]=\"> end\"}" },
        { "same text", FST_TEXT, "same\n", "same\n", "{}" },
        { "binary differ", FST_BINARY, "a", "b", "{[1]=\"(... files differ ...)\"}" },
        { "binary same", FST_BINARY, "a", "a", "{}" },
    };
    for (auto& c : cases) {
        ui.Reset();
        FileSysUPtr a = File("a", c.a, c.type);
        FileSysUPtr b = File("b", c.b, c.type);
        Error e;
        ui.Diff(a.get(), b.get(), 1, nullptr, &e);
        EXPECT_FALSE(e.Test()) << c.name << ": " << Text(e);
        EXPECT_EQ(Output(), c.output) << c.name;
    }
}

// The failure shows up twice: in the Error handed to the caller and as one entry in the results,
// where a script can see it.
TEST_F(LuaUserDiff, MissingFileIsReported)
{
    FileSysUPtr a = File("a", "x\n", FST_BINARY);
    FileSysUPtr b = FileSys::CreateUPtr(FST_BINARY);
    b->Set(StrRef((home.dir + "/missing").c_str()));
    Error e;
    ui.Diff(a.get(), b.get(), 0, nullptr, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(ui.Results().ErrorCount(), 1);
}

TEST_F(LuaUser, ResolvesQuitAndNoProgress)
{
    Error e;
    // The casts pick the overload, which a bare nullptr would leave ambiguous. Null is enough
    // because the answer is to quit whatever the resolve holds.
    EXPECT_EQ(ui.Resolve(static_cast<ClientMerge*>(nullptr), &e), CMS_QUIT);
    EXPECT_EQ(ui.Resolve(static_cast<ClientResolveA*>(nullptr), 1, &e), CMS_QUIT);
    EXPECT_EQ(ui.CreateProgress(1), nullptr);
    EXPECT_EQ(ui.CreateProgress(1, 1 << 20), nullptr);
    EXPECT_EQ(ui.ProgressIndicator(), 0);
    EXPECT_NE(dynamic_cast<Z9Lua::ClientTransferZ9Lua*>(ui.GetTransfer()), nullptr);

    ClientUserZ9Lua fresh(nullptr, &specs);
    EXPECT_EQ(fresh.IsAlive(), 0);
    fresh.Reset();
    EXPECT_EQ(fresh.IsAlive(), 1);
}

// Messages are recorded without a Lua state, but output is not: the text is lost and an error
// takes its place, so the script can tell that something is missing.
TEST_F(LuaUser, WithoutAStateMessagesAreKeptAndOutputCountsAnError)
{
    ClientUserZ9Lua bare(nullptr, &specs);
    Error warn;
    warn.Set(ErrorId { ErrorOf(0, 0, E_WARN, 0, 0), "careful" });
    bare.Message(&warn);
    EXPECT_EQ(bare.Results().WarningCount(), 1);
    bare.OutputText("lost", 4);
    EXPECT_EQ(bare.Results().ErrorCount(), 1);
    // The list is built in the state passed to the getter, so the fixture's state can read the
    // results of an object that has none.
    bare.Results().GetErrors(L);
    EXPECT_EQ(
        Show(L, -1), "{[1]=\"Lua runtime error:  ClientUserZ9Lua::OutputText: no Lua state.\"}");
    lua_pop(L, 1);
}

TEST_F(LuaUser, SerialTransferToAClosedPortFails)
{
    ClientApi client;
    // The test counts on nothing listening on this loopback port, so the connection attempt fails
    // at once. Transfer then returns 1 and records the error with the ui it was given.
    client.SetPort("127.0.0.1:1");
    StrArray args;
    StrBufDict vars;
    Error e;
    EXPECT_EQ(ui.GetTransfer()->Transfer(&client, &ui, "transmit", args, vars, 4, &e), 1);
    EXPECT_EQ(ui.Results().ErrorCount(), 1);
}

json Send(const char* func, json vars) { return { { "send", func }, { "vars", vars } }; }

// A command played by the stand-in server through a real connection.
class LuaUserPeer : public LuaUser {
protected:
    clienttest::TempHome home;

    // With `transmit`, a second connection is served one "user-transmit".
    std::vector<json> Play(const std::vector<json>& list, const char* cmd = "run",
        bool* fatal = nullptr, const json& transmit = nullptr)
    {
        json steps = clienttest::Flatten(list);
        json commands =
            json::array({ { { "name", std::string("user-") + cmd }, { "steps", steps } } });
        // Only a null transmit means a single connection. An empty array is not null, so it still
        // serves a second connection, whose command ends without sending anything.
        if (!transmit.is_null())
            commands.push_back({ { "name", "user-transmit" }, { "steps", transmit } });
        json script = { { "protocol", { { "server2", "60" } } }, { "commands", commands } };
        clienttest::Peer peer(script, transmit.is_null() ? 1 : 2);
        ClientApi client;
        client.SetPort(peer.Port().c_str());
        Error e;
        client.Init(&e);
        EXPECT_FALSE(e.Test()) << Text(e);
        // Definitions received during the run are stored under this name, so it must match the
        // command and be set before Run.
        ui.SetCommand(cmd);
        client.Run(cmd, &ui);
        // Checked after Run has returned, since ending the connection from inside a callback would
        // pull it from under the running command. Callers that pass fatal expect the connection to
        // be ended here, so Final is left out for them.
        bool ended = ui.EndFatal(&client);
        if (fatal)
            *fatal = ended;
        else
            client.Final(&e);
        // Finish hands back what the server recorded. An expect step that was not met appears as a
        // mismatch and fails the test here, so tests may ignore the returned log and still have
        // their replies checked.
        std::vector<json> log = peer.Finish();
        for (const json& m : clienttest::Events(log, "mismatch"))
            ADD_FAILURE() << m.dump();
        return log;
    }
};

TEST_F(LuaUserPeer, OutputMessagesAndForms)
{
    const char* def = "Name;code:1;rq;len:32;;Hosts;code:2;type:wlist;words:1;;";
    Play({ Send(
               "client-Message", { { "code0", ErrorOf(1, 1, E_INFO, 0, 0) }, { "fmt0", "hello" } }),
        Send("client-Message", { { "code0", ErrorOf(1, 2, E_WARN, 0, 0) }, { "fmt0", "careful" } }),
        Send("client-FstatInfo", { { "depotFile", "//a" }, { "how0,0", "x" }, { "how0,1", "y" } }),
        Send("client-FstatInfo", { { "specdef", def }, { "data", "Name:\tn1\n\nHosts:\n\th1\n" } }),
        Send("client-OutputText", { { "data", "text" } }) });
    // Items keep the order in which they were sent; the warning goes to its own list and leaves no
    // gap in the numbering. A key with two indexes nests: how0,1 becomes how[1][2].
    EXPECT_EQ(Output(),
        "{[1]=\"hello\",[2]={depotFile=\"//a\",how={[1]={[1]=\"x\",[2]=\"y\"}}},"
        "[3]={Hosts={[1]=\"h1\"},Name=\"n1\"},[4]=\"text\"}");
    EXPECT_EQ(Warnings(), "{[1]=\"careful\"}");
    EXPECT_STREQ(specs.GetSpecDef("run")->Text(), def);
}

// Both kinds of request draw on one queue in order: the string answers the prompt without its
// newline, and the table is turned into form text with the definition sent along with the request.
TEST_F(LuaUserPeer, PromptAndFormInputAnsweredFromTheQueue)
{
    Input("'bob\\n'");
    Input("{ Name = 'n1', Hosts = { 'h1' } }");
    std::vector<json> log = Play({
        Send("client-Prompt", { { "data", "Name: " }, { "confirm", "dm-Answer" } }),
        { { "expect", "dm-Answer" }, { "vars", { { "data", "bob" } } } },
        Send("client-InputData",
            { { "specdef", "Name;code:1;rq;len:32;;Hosts;code:2;type:wlist;words:1;;" },
                { "confirm", "dm-Form" } }),
        { { "expect", "dm-Form" }, { "vars", { { "data", "Name:\tn1\n\nHosts:\n\th1\n" } } } },
    });
    EXPECT_EQ(Errors(), "{}");
}

TEST_F(LuaUserPeer, DifferencesOfAReceivedFileAreOutputLines)
{
    std::string local = home.dir + "/f";
    // The last line has no newline: it is kept all the same.
    clienttest::WriteFile(local, "same\nlocal");
    json download = { { "path", local }, { "content", "same\nserver\n" }, { "kind", "Diff" } };
    // The server's content is the old side and the local file the new one, hence "< server" and ">
    // local". The command must confirm with dm-Ok, and the local file must keep its content, as
    // the received one is only compared.
    Play({ { { "download", download } },
             { { "send", "client-Ack" },
                 { "vars",
                     { { "handle", "sync" }, { "confirm", "dm-Ok" }, { "decline", "dm-No" } } } },
             { { "expect", "dm-Ok" } } },
        "sync");
    EXPECT_EQ(Output(), "{[1]=\"2c2\",[2]=\"< server\",[3]=\"---\",[4]=\"> local\"}");
    EXPECT_EQ(Errors(), "{}");
    EXPECT_EQ(clienttest::ReadFile(local), "same\nlocal");
}

// The server asks for 4 peers but gets one child command on connection 2. Its output lands in the
// same results as the parent's, and the token reaches it as the argument -ttk.
TEST_F(LuaUserPeer, ParallelReceiveRunsOneTransmitOnThisThread)
{
    json message = Send("client-Message",
        { { "code0", ErrorOf(1, 3, E_INFO, 0, 0) }, { "fmt0", "sent by the child" } });
    std::vector<json> log =
        Play({ Send("client-ReceiveFiles",
                 { { "token", "tk" }, { "peer", "4" }, { "confirm", "dm-Failed" } }) },
            "sync", nullptr, json::array({ message }));
    EXPECT_EQ(Output(), "{[1]=\"sent by the child\"}");
    EXPECT_EQ(Errors(), "{}");
    std::vector<std::string> commands;
    // Keeps the commands that start with user- and adds the connection number; user-discover is
    // left out since it is not one of the commands under test.
    for (const json& e : clienttest::Events(log, "recv"))
        if (e["func"].get<std::string>().rfind("user-", 0) == 0 && e["func"] != "user-discover")
            commands.push_back(e["func"].get<std::string>() + "@" + e["conn"].dump());
    EXPECT_EQ(commands, (std::vector<std::string> { "user-sync@1", "user-transmit@2" }));
    EXPECT_EQ(clienttest::Received(log, "user-transmit")["args"], json::array({ "-ttk" }));
    // The count proves that the checks inside the loop ran, and ran once; without it a child that
    // sent no protocol message would pass.
    int childProtocols = 0;
    for (const json& e : clienttest::Events(log, "recv"))
        if (e["func"] == "protocol" && e["conn"] == 2) {
            ++childProtocols;
            EXPECT_EQ(e["vars"]["api"], "99999");
            EXPECT_TRUE(e["vars"].contains("tag"));
        }
    EXPECT_EQ(childProtocols, 1);
    // Received gives a null value when no such message was logged, which here means that the
    // failure reply was not sent.
    EXPECT_EQ(clienttest::Received(log, "dm-Failed"), json()) << "nothing failed";
}

// The child command's end is not the end of the command the input is for;
// the end of that command still empties the queue.
TEST_F(LuaUserPeer, QueuedInputOutlivesTheChildCommandOfAParallelReceive)
{
    // The prompt comes after the child command, so bob is still there only if the child's end left
    // the queue alone. The second line is not asked for and must be gone once sync ends.
    Input("'bob\\nleft over\\n'");
    Play({ Send("client-ReceiveFiles",
               { { "token", "tk" }, { "peer", "2" }, { "confirm", "dm-Failed" } }),
             Send("client-Prompt", { { "data", "Name: " }, { "confirm", "dm-Answer" } }),
             { { "expect", "dm-Answer" }, { "vars", { { "data", "bob" } } } } },
        "sync", nullptr, json::array());
    EXPECT_EQ(Errors(), "{}");
    EXPECT_EQ(Answers(), "<No user-input supplied.>");
}

// A server that answers every "transmit" with another parallel receive
// gets one child command, not one connection more at each level.
TEST_F(LuaUserPeer, ChildCommandStartsNoParallelReceiveOfItsOwn)
{
    // The child is told to start a parallel receive too. It refuses and answers dm-Failed on its
    // own connection, and the parent then reports dm-Failed for its transfer, yet the script sees
    // a single error.
    json again = Send(
        "client-ReceiveFiles", { { "token", "tk2" }, { "peer", "2" }, { "confirm", "dm-Failed" } });
    std::vector<json> log =
        Play({ Send("client-ReceiveFiles",
                   { { "token", "tk" }, { "peer", "2" }, { "confirm", "dm-Failed" } }),
                 { { "expect", "dm-Failed" } } },
            "sync", nullptr, json::array({ again, { { "expect", "dm-Failed" } } }));
    EXPECT_EQ(Errors(),
        "{[1]=\"The command of a parallel transfer may not start another parallel transfer.\"}");
    int transmits = 0;
    for (const json& e : clienttest::Events(log, "recv"))
        transmits += e["func"] == "user-transmit";
    EXPECT_EQ(transmits, 1);
}

TEST_F(LuaUserPeer, FatalClientErrorEndsTheConnectionAfterRun)
{
    bool fatal = false;
    // The client has no function of this name, which it treats as fatal. Passing the flag makes
    // Play report what EndFatal returned.
    Play({ Send("client-Nonesuch", json::object()) }, "run", &fatal);
    EXPECT_TRUE(fatal);
    EXPECT_EQ(ui.Results().ErrorCount(), 1);
    EXPECT_NE(Errors().find("Fatal client error; disconnecting!"), std::string::npos);
    // Reported once: the next command starts clean.
    ClientApi other;
    // The call inside Play already used up the fatal state, so a second call returns false and
    // leaves the other client alone.
    EXPECT_FALSE(ui.EndFatal(&other));
}

} // namespace
