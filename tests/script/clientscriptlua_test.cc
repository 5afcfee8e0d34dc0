// The client's extension loader: splitting the pattern list, naming
// extension files, finding them in small trees, loading them and running
// their hooks over one to three extensions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "client/client.h"
#include "client/clientapi.h"
#include "client/clientsend.h"
#include "msgs/msgscript.h"
#include "script/clientscriptlua.h"
#include "script/extensionclient.h"
#include "tests/client/clienttest.h"
#include "tests/support/errortext.h"
#include "tests/sys/tempdir.h"

using errortext::Text;
using tempdir::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

using Patterns = std::vector<std::string>;

// With a comma in the text, blanks before a pattern or a comma and empty pieces are dropped, while
// blanks after the last pattern stay: " a , b " gives "a" and "b ". Without a comma the text is
// kept as it is, blanks included. "a, " ends in an empty pattern, "a," does not.
TEST(ClientScriptLua, SearchPatternSplits)
{
    struct Case {
        const char* text;
        Patterns want;
    };
    const Case cases[] = {
        { " a , b ", { "a", "b " } },
        { "a,,b", { "a", "b" } },
        { "a, ", { "a", "" } },
        { "", {} },
        { " lone ", { " lone " } },
        { ",x", { "x" } },
        { "a,", { "a" } },
        { " , ,/abs/hook,rel", { "/abs/hook", "rel" } },
    };
    clienttest::TempHome home;
    Client c;
    for (const Case& k : cases) {
        // A new loader for each text, because SetSearchPattern adds to the list it already has.
        ClientScriptLua cs(&c);
        cs.SetSearchPattern(k.text);
        EXPECT_EQ(cs.GetPatterns(), k.want) << '"' << k.text << '"';
        EXPECT_EQ(cs.CanLoad(), !k.want.empty()) << k.text;
    }
    // Further patterns are appended.
    ClientScriptLua cs(&c);
    cs.SetSearchPattern("a");
    cs.SetSearchPattern("b,c");
    EXPECT_EQ(cs.GetPatterns(), (Patterns { "a", "b", "c" }));
}

// The loader takes the patterns over when it is constructed, so the setting is saved first and
// SetSearchPattern is not needed.
TEST(ClientScriptLua, PatternsComeFromTheSetting)
{
    clienttest::TempHome home;
    home.Save("Z9EXTENSIONS", "one, two");
    Client c;
    ClientScriptLua cs(&c);
    EXPECT_EQ(cs.GetPatterns(), (Patterns { "one", "two" }));
    EXPECT_TRUE(cs.BuildCheck());
}

// The file name itself must end in ".53.lua" exactly, case included, with nothing required before
// it. In "/dir.x/53.lua" the dot belongs to the directory, so the version stays unknown.
TEST(ClientScriptLua, VersionFromFileName)
{
    struct Case {
        const char* name;
        SCR_VERSION want;
    };
    const Case cases[] = {
        { "hook.53.lua", Z9SCRIPT_LUA_53 },
        { "/a/b/x.53.lua", Z9SCRIPT_LUA_53 },
        { "a.b.53.lua", Z9SCRIPT_LUA_53 },
        { ".53.lua", Z9SCRIPT_LUA_53 },
        { "x.lua.53", Z9SCRIPT_UNKNOWN },
        { "x.53.LUA", Z9SCRIPT_UNKNOWN },
        { "x.053.lua", Z9SCRIPT_UNKNOWN },
        { "x.lua", Z9SCRIPT_UNKNOWN },
        { "/dir.53/x.lua", Z9SCRIPT_UNKNOWN },
        { "/dir.x/53.lua", Z9SCRIPT_UNKNOWN },
        { "x.5 3.lua", Z9SCRIPT_UNKNOWN },
        { "x..lua", Z9SCRIPT_UNKNOWN },
        { "lua", Z9SCRIPT_UNKNOWN },
        { "", Z9SCRIPT_UNKNOWN },
    };
    for (const Case& k : cases)
        EXPECT_EQ(ClientScriptLua::scrVerFromFileName(k.name), k.want) << k.name;
}

// A tree under a fresh directory whose file names start with a prefix of
// its own, so that the upward search meets nobody else's files.
struct Tree {
    // Process id and a running number make the prefix: the first tree of process 321 uses
    // "zx321_1", so neither parallel runs nor other trees share names.
    Tree() : prefix("zx" + std::to_string(getpid()) + "_" + std::to_string(++serial)) { }

    std::string Put(const std::string& rel, const std::string& text = "x = 1", int mode = 0644)
    {
        std::string path = dir.path + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        clienttest::WriteFile(path, text, mode);
        return path;
    }
    // Searches with a new client under a temporary home, so the given patterns are the whole list.
    // Each goes through SetSearchPattern and is split there, so "x, " adds two. Paths come back in
    // the loader's order, and a search that finds nothing must still be free of errors.
    std::vector<std::string> Find(const Patterns& pats, const std::string& start, bool search)
    {
        clienttest::TempHome home;
        Client c;
        ClientScriptLua cs(&c);
        for (const std::string& p : pats)
            cs.SetSearchPattern(p.c_str());
        Error e;
        std::vector<std::string> got;
        for (auto& [path, version] : cs.FindLooseExts(StrRef(start.c_str()), search, &e)) {
            EXPECT_EQ(version, Z9SCRIPT_LUA_53);
            got.push_back(path);
        }
        EXPECT_FALSE(e.Test());
        return got;
    }

    static inline int serial = 0;
    TempDir dir;
    std::string prefix;
};

TEST(ClientScriptLua, FindsRelativeNamesInTheStartAndUpward)
{
    Tree t;
    const std::string& p = t.prefix;
    std::string top = t.Put(p + "_top.53.lua");
    std::string b = t.Put("w/" + p + "B.53.lua");
    std::string a = t.Put("w/" + p + "a.53.lua");
    t.Put("w/" + p + "c.lua.53");
    t.Put("w/" + p + "d.lua");
    t.Put("w/other.53.lua");
    std::string deep = t.Put("w/sub/" + p + ".53.lua");
    std::string w = t.dir.path + "/w";

    // Sorted ignoring case only under a case-folding mode.
    EXPECT_THAT(t.Find({ p }, w, false), ElementsAre(b, a));
    // With the upward search on, the start directory comes first and its parents follow, each
    // sorted on its own. From w/sub that gives the deep file, then those of w, then the top one.
    // In byte order "B" precedes "a".
    EXPECT_THAT(t.Find({ p }, w, true), ElementsAre(b, a, top));
    EXPECT_THAT(t.Find({ p }, w + "/sub", true), ElementsAre(deep, b, a, top));
    // Case folding is set through a static call and outlives this test, so the old mode is put
    // back after the one comparison that needs it.
    int mode = StrPtr::CaseUsage();
    StrPtr::SetCaseFolding(StrPtr::ST_WINDOWS);
    EXPECT_THAT(t.Find({ p }, w, false), ElementsAre(a, b));
    StrPtr::SetCaseFolding(mode);
    // A relative pattern with a directory part names no file in a listing.
    EXPECT_TRUE(t.Find({ "w/" + p }, t.dir.path, true).empty());
    // Two patterns that match the same file find it twice.
    EXPECT_THAT(t.Find({ p + "a", p + "a" }, w, false), ElementsAre(a, a));
    // An empty pattern and a directory pattern find nothing.
    EXPECT_TRUE(t.Find({ "x, ", "/", w + "/" }, w, true).empty());
}

// An absolute pattern names a directory and, after its last slash, a name prefix. Neither the
// start directory nor subdirectories such as "in" add anything, and a missing directory yields
// nothing, without an error.
TEST(ClientScriptLua, FindsAnAbsolutePrefix)
{
    Tree t;
    std::string one = t.Put(t.prefix + ".53.lua");
    std::string two = t.Put(t.prefix + "-more.53.lua");
    t.Put("in/" + t.prefix + ".53.lua");
    std::string pat = t.dir.path + "/" + t.prefix;
    EXPECT_THAT(t.Find({ pat + ".53.lua" }, "/nowhere", true), ElementsAre(one));
    // The shorter name comes second because "-" (0x2D) sorts before "." (0x2E).
    EXPECT_THAT(t.Find({ pat }, "/nowhere", true), ElementsAre(two, one));
    EXPECT_TRUE(t.Find({ t.dir.path + "/missing/" + t.prefix }, "/", true).empty());
}

TEST(ClientScriptLua, SkipsFilesThatCannotOrMustNotRun)
{
    Tree t;
    const std::string& p = t.prefix;
    std::string dir = t.dir.path;
    ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/" + p + "1.53.lua").c_str()), 0);
    std::string good = t.Put(p + "2.53.lua");
    t.Put(p + "3.53.lua", "x = 1", 0664);
    t.Put(p + "4.53.lua", "x = 1", 0646);
    std::filesystem::create_directory(dir + "/" + p + "5.53.lua");
    // Opening a pipe for reading blocks while it has no writer, so a search that did so would hang
    // the test here.
    ASSERT_EQ(mkfifo((dir + "/" + p + "6.53.lua").c_str(), 0600), 0);
    // A link is judged by the file it leads to.
    ASSERT_EQ(symlink(good.c_str(), (dir + "/" + p + "7.53.lua").c_str()), 0);
    std::string shared = t.Put("shared", "x = 1", 0666);
    ASSERT_EQ(symlink(shared.c_str(), (dir + "/" + p + "8.53.lua").c_str()), 0);
    std::vector<std::string> want = { good, dir + "/" + p + "7.53.lua" };
    // Giving a file to another owner takes root's rights, so this part is skipped for other users.
    // The foreign file is not added to want, as it must not be found.
    if (geteuid() == 0) {
        std::string foreign = t.Put(p + "9.53.lua");
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(t.Find({ p }, dir, false), want);
}

// Extension files in a temporary directory, loaded through absolute
// patterns into a loader of the client.
struct Loaded {
    Loaded() { client.SetPort("1666"); }

    std::string Put(const std::string& name, const std::string& text)
    {
        std::string path = dir / name;
        clienttest::WriteFile(path, text);
        return path;
    }
    // The patterns are absolute prefixes, so "a" finds a.53.lua. They are added to those of
    // earlier calls; loading again without repeating them takes LoadScripts itself.
    void Load(const Patterns& names, Error* e)
    {
        for (const std::string& n : names)
            cs.SetSearchPattern((dir / n).c_str());
        cs.LoadScripts(false, e);
    }

    // The order of these members matters: the client must be made under the temporary home, and
    // the loader is given a pointer to the client, so it is made after it and destroyed before it.
    clienttest::TempHome home;
    TempDir dir;
    Client client;
    ClientScriptLua cs { &client };
};

std::string Hook(const char* body) { return std::string("function preCommand() ") + body + " end"; }

// Extensions answer in loading order, and the count includes the one that stops the run. For the
// answers 2, 3, 1 the second stops it with REPLACE and count 2. With noReplace the same 3 becomes
// FAIL and a coding error, and the third still does not run.
TEST(ClientScriptLua, RunAnswers)
{
    struct Case {
        std::vector<const char*> bodies; // one extension each, loaded in order
        bool noReplace;
        bool debugHooks;
        ClientScriptAction want;
        int count;
        const char* message; // with %1 for the path of the last extension run
    };
    // A number outside the known answers is not an error: 0 and 4 give UNKNOWN and -4 comes back
    // as it is. 4294967298 is 2 to the 32nd plus 2; cut to 32 bits it would pass as 2, yet it is
    // taken as no return at all.
    const Case cases[] = {
        { {}, false, false, PASS, 0, nullptr },
        { { "return Vantel.Core.Client.Action.PASS" }, false, false, PASS, 1, nullptr },
        { { "return 2", "return 2" }, true, false, PASS, 2, nullptr },
        { { "return 2", "return 3", "return 1" }, false, false, REPLACE, 2, nullptr },
        { { "return 2", "return 3", "return 1" }, true, false, FAIL, 2,
            "Extension '%1:0' has a coding error:  Client Extension can't return REPLACE for the "
            "preCommand hook" },
        { { "return 1" }, false, false, FAIL, 1,
            "Command rejected in 'preCommand' by client Extension (%1)." },
        { { "return 0" }, false, false, UNKNOWN, 1, nullptr },
        { { "return -4" }, false, false, static_cast<ClientScriptAction>(-4), 1, nullptr },
        { { "return 4" }, false, false, UNKNOWN, 1, nullptr },
        { { "return 6" }, false, true, EARLY_RETURN, 1, nullptr },
        { { "return" }, false, false, FAIL, 1,
            "Client Extension (%1) failed:  no return from callback" },
        { { "return 4294967298" }, false, false, FAIL, 1,
            "Client Extension (%1) failed:  no return from callback" },
        { { "return '2'" }, false, false, FAIL, 1,
            "Extension '%1:0' has a coding error:  Callback returned bad data: cb: 'preCommand', "
            "err: bad any_cast" },
        { { "return { a = 1 }" }, false, false, FAIL, 1,
            "Extension '%1:0' has a coding error:  Callback returned bad data: cb: 'preCommand', "
            "err: lua: error: stack index -1, expected string, received number" },
    };
    for (const Case& k : cases) {
        Loaded l;
        Patterns names;
        std::string last;
        for (size_t i = 0; i < k.bodies.size(); ++i) {
            std::string name = "e" + std::to_string(i) + ".53.lua";
            l.Put(name, Hook(k.bodies[i]));
            names.push_back(name);
        }
        // One more file without the hook is never counted.
        l.Put("plain.53.lua", "function postCommand() return 1 end");
        names.push_back("plain.53.lua");
        Error e;
        l.Load(names, &e);
        ASSERT_FALSE(e.Test()) << Text(e);
        ASSERT_EQ(l.cs.LoadedCount(), static_cast<int>(names.size()));
        if (k.debugHooks)
            l.client.EnableDebugHooks();
        auto [action, count] = l.cs.Run("preCommand", "sync", nullptr, k.noReplace, &e);
        std::string what = k.bodies.empty() ? "none" : k.bodies.back();
        EXPECT_EQ(action, k.want) << what;
        EXPECT_EQ(count, k.count) << what;
        if (!k.message) {
            EXPECT_FALSE(e.Test()) << what << ": " << Text(e);
            continue;
        }
        std::string want = k.message;
        std::string path = l.dir / ("e" + std::to_string(k.count - 1) + ".53.lua");
        want.replace(want.find("%1"), 2, path);
        EXPECT_EQ(clienttest::Fmt(e), want + "\n") << what;
    }
}

TEST(ClientScriptLua, RunFailureCarriesTheScriptError)
{
    Loaded l;
    std::string path = l.Put("e.53.lua", Hook("error('refused here')"));
    Error e;
    l.Load({ "e.53.lua" }, &e);
    auto [action, count] = l.cs.Run("preCommand", "sync", nullptr, false, &e);
    EXPECT_EQ(action, FAIL);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(e.CheckIds(MsgScript::ExtClientRuntimeFail));
    EXPECT_THAT(Text(e),
        HasSubstr("Client Extension (" + path + ") failed:  " + path +
            ":1: refused here\nstack traceback:"));
    EXPECT_THAT(Text(e), HasSubstr("Lua runtime error:  " + path + ":1: refused here"));
}

// The message sent while loading finds no user and is lost, so only the hooks' two are recorded.
// The user pointer lasts for one Run; the command name stays, and passing null for it keeps "edit"
// for the second hook.
TEST(ClientScriptLua, HookSeesItsUserAndCommandOnlyWhileItRuns)
{
    Loaded l;
    l.Put("e.53.lua", R"(
        Vantel.Core.Client.ClientMsg("loading")
        function preCommand()
            local C = Vantel.Core.Client
            C.ClientMsg("func " .. C.GetVar("func"))
            return C.Action.PASS
        end
        function postCommand()
            Vantel.Core.Client.ClientMsg("still " .. Vantel.Core.Client.GetVar("func"))
            return 2
        end)");
    Error e;
    l.Load({ "e.53.lua" }, &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    clienttest::RecordingUser ui;
    l.cs.Run("preCommand", "edit", &ui, false, &e);
    l.cs.Run("postCommand", nullptr, &ui, true, &e);
    EXPECT_FALSE(e.Test()) << Text(e);
    // Cleared after the hook, so the script's data keeps no pointer to a user that may already be
    // gone.
    auto* d = static_cast<ExtensionClient*>(l.cs.GetExts()[0].get())->ClientData();
    EXPECT_EQ(d->ui, nullptr);
    std::string prefix = "Client Extension message (" + (l.dir / "e.53.lua") + "): ";
    EXPECT_THAT(clienttest::Stripped(ui.messages),
        ElementsAre(prefix + "func edit", prefix + "still edit"));
}

// Files load in pattern order. The syntax error in c stops the loading, so d is not reached, and a
// and b make the count 2.
TEST(ClientScriptLua, LoadingStopsAtAFailingFileAndKeepsWhatLoaded)
{
    Loaded l;
    l.Put("a.53.lua", "x = 1");
    // os.exit ends the script's run and not the process, or the test itself would end here.
    l.Put("b.53.lua", "os.exit(3)");
    l.Put("c.53.lua", "this is not lua");
    l.Put("d.53.lua", "x = 1");
    Error e;
    l.Load({ "a", "b", "c", "d" }, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_THAT(Text(e), HasSubstr("c.53.lua"));
    // The file that ended itself with os.exit counts as loaded.
    EXPECT_EQ(l.cs.LoadedCount(), 2);
}

// Written as Lua's compiler writes it.
std::string Precompiled(const char* code)
{
    lua_State* L = luaL_newstate();
    std::string out;
    if (luaL_loadstring(L, code) == LUA_OK)
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud) {
                // lua_dump delivers the chunk in pieces, so they are appended by length; the bytes
                // may contain zeros. Returning 0 asks for the next piece.
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &out, 0);
    lua_close(L);
    return out;
}

// The loader must accept a first line beginning with "#", a UTF-8 byte order mark, and compiled
// chunks, also after such a line.
TEST(ClientScriptLua, LoadsWhatLuasFileLoaderTakes)
{
    struct Case {
        std::string text;
        const char* check; // run in the extension after loading
    };
    const Case cases[] = {
        { "#!/usr/bin/env lua\nx = 1\nerror('line two')", nullptr },
        { "\xEF\xBB\xBFx = 7", "assert(x == 7)" },
        { Precompiled("x = 40 + 2"), "assert(x == 42)" },
        { "# comment\n" + Precompiled("x = 5"), "assert(x == 5)" },
    };
    for (const Case& k : cases) {
        Loaded l;
        std::string path = l.Put("a.53.lua", k.text);
        Error e;
        l.Load({ "a" }, &e);
        if (!k.check) {
            // The first line still counts.
            EXPECT_THAT(Text(e), HasSubstr(path + ":3: line two"));
            continue;
        }
        ASSERT_EQ(l.cs.LoadedCount(), 1) << Text(e);
        // Runs in the extension's own state, so it sees the globals the file set; a failing assert
        // arrives in e.
        l.cs.GetExts()[0]->doStr(k.check, &e);
        EXPECT_FALSE(e.Test()) << Text(e);
    }
}

TEST(ClientScriptLua, LoadingAgainStartsAfresh)
{
    Loaded l;
    // n would be 2 if the old state survived, and the hook would answer 1, FAIL. Starting afresh
    // gives n = 1 and the answer 2, PASS.
    l.Put("a.53.lua", "n = (n or 0) + 1  function preCommand() return n == 1 and 2 or 1 end");
    Error e;
    l.Load({ "a" }, &e);
    // Called directly, since Load would add the pattern again and the file would be found twice.
    l.cs.LoadScripts(false, &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(l.cs.LoadedCount(), 1);
    EXPECT_EQ(l.cs.Run("preCommand", "x", nullptr, false, &e).first, PASS) << Text(e);
}

TEST(ClientScriptLua, ScriptsClientApiTakesTheClientsSettings)
{
    Loaded l;
    l.client.SetPort("ssl:host:1777");
    l.client.SetUser("carol");
    l.client.SetClient("carol-ws");
    l.client.SetHost("box");
    l.client.SetLanguage("fr");
    l.client.SetCharset("utf8");
    l.client.SetVersion("9.9");
    l.Put("a.53.lua", R"(
        api = Vantel.Core.Z9API.ClientApi.new()
        assert(api.EnableExtensions == nil and api.DisableExtensions == nil)
        assert(api:GetPort() == "ssl:host:1777" and api:GetUser() == "carol"))");
    Error e;
    l.Load({ "a" }, &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    // Later changes of the client do not reach the script.
    l.client.SetUser("dave");
    // The settings were captured at loading as a function; applying it to a plain ClientApi shows
    // them, with "carol" and not "dave".
    ASSERT_EQ(l.cs.GetExts()[0]->ClientApiBindCfgs.size(), 1u);
    ClientApi api;
    l.cs.GetExts()[0]->ClientApiBindCfgs[0](api);
    using errortext::Str;
    EXPECT_EQ(Str(api.GetPort()), "ssl:host:1777");
    EXPECT_EQ(Str(api.GetUser()), "carol");
    EXPECT_EQ(Str(api.GetClient()), "carol-ws");
    EXPECT_EQ(Str(api.GetHost()), "box");
    EXPECT_EQ(Str(api.GetLanguage()), "fr");
    EXPECT_EQ(Str(api.GetCharset()), "utf8");
    EXPECT_EQ(Str(api.GetVersion()), "9.9");
}

// With debug hooks off the function is not called and the result is PASS. With them on, 2 and 4
// count as PASS, 6 as EARLY_RETURN, and 1 and 3 as FAIL.
TEST(ClientScriptLua, DebugHooksRunOnlyWhenEnabled)
{
    struct Case {
        const char* answer;
        bool debugHooks;
        ClientScriptAction want;
        int runs;
    };
    const Case cases[] = {
        { "6", true, EARLY_RETURN, 1 },
        { "6", false, PASS, 0 },
        { "2", true, PASS, 1 },
        { "4", true, PASS, 1 },
        // Reported, never left for the handler: the send goes on.
        { "1", true, FAIL, 1 },
        { "3", true, FAIL, 1 },
    };
    for (const Case& k : cases) {
        clienttest::TempHome home;
        TempDir dir;
        std::string file = dir / "d.53.lua";
        clienttest::WriteFile(file,
            std::string("runs = 0 function ClientSendFileChunkedLoop() runs = runs + 1 return ") +
                k.answer + " end");
        Client c;
        auto* cs = new ClientScriptLua(&c);
        Error e;
        c.SetExtension(cs, &e, false);
        ASSERT_TRUE(c.ExtensionsEnabled()) << Text(e);
        cs->SetSearchPattern(file.c_str());
        cs->LoadScripts(false, &e);
        ASSERT_EQ(cs->LoadedCount(), 1) << Text(e);
        if (k.debugHooks)
            c.EnableDebugHooks();
        Error he;
        EXPECT_EQ(chunkSendDebugHook(&c, "ClientSendFileChunkedLoop", "clientSendFileChunked", &he),
            k.want)
            << k.answer;
        // Even a FAIL leaves this error empty; it is added to the client's error count instead.
        EXPECT_FALSE(he.Test()) << k.answer << ": " << Text(he);
        EXPECT_EQ(c.GetErrors(), k.want == FAIL ? 1 : 0) << k.answer;
        Error ignored;
        cs->GetExts()[0]->doStr(
            ("assert(runs == " + std::to_string(k.runs) + ")").c_str(), &ignored);
        EXPECT_FALSE(ignored.Test()) << k.answer << ": " << Text(ignored);
    }
}

} // namespace
