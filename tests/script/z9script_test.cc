// The script host and its Lua engine: the state's contents, running files,
// text and functions, the reports of failures, os.execute and os.exit, the
// time budget and the memory limit, the binding configurations, formats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <fstream>
#include <string>

#include "i18n/globalcharset.h"
#include "msgs/msgdm.h"
#include "msgs/msgscript.h"
#include "script/bind/function.h"
#include "script/bind/reference.h"
#include "script/impl53.h"
#include "script/z9script.h"
#include "tests/support/errortext.h"
#include "tests/sys/tempdir.h"

using errortext::Text;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr int apiVersion = 20191;

// A fresh engine for one test. The constructor of host reports into e, so e must stay declared
// first: members are built in declaration order.
struct Host {
    Error e;
    z9script host { Z9SCRIPT_LUA_53, apiVersion, &e };

    // For tests that push or read values themselves. They must pop what they push, since several
    // of them end by expecting an empty stack.
    lua_State* L() { return static_cast<lua_State*>(host.GetImpl()->getState()); }

    // Runs text that must succeed.
    void Ok(const char* code)
    {
        // A separate Error, so the test's own one is untouched. The ASSERT macros return from Ok
        // alone: after a failure here the calling test still runs on.
        Error err;
        ASSERT_TRUE(host.doStr(code, &err)) << code << "\n" << Text(err);
        ASSERT_FALSE(err.Test());
    }
    // The global's value as text.
    std::string Global(const char* name)
    {
        // luaL_tolstring pushes the converted text on top of the global, hence two values to pop.
        // The text is copied into r before the pop, because Lua may free it afterwards. A global
        // that was never set reads as "nil".
        lua_getglobal(L(), name);
        std::string r = luaL_tolstring(L(), -1, nullptr);
        lua_pop(L(), 2);
        return r;
    }
};

TEST(ScriptHost, StateHoldsTheLibrariesAndModules)
{
    Host h;
    ASSERT_FALSE(h.e.Test());
    EXPECT_STREQ(h.host.getImplName(), "Lua");
    EXPECT_STREQ(h.host.getImplVersion(), "5.3.6");
    EXPECT_EQ(h.host.getAPIVersion(), apiVersion);
    // The dotted names are plain keys of _G, so "cjson.safe" is reached by indexing, not as
    // cjson.safe or cjson_safe. The safe decode returns nil on bad input where the plain one
    // raises. Lua 5.3 installs four package searchers itself, so five means the host has added
    // one.
    h.Ok(R"(
        assert(debug == nil and utf8 == nil, "debug and utf8 are not opened")
        assert(package.loaded.debug == nil and package.loaded.utf8 == nil)
        for _, lib in ipairs{ "string", "table", "math", "os", "io", "coroutine", "package" } do
            assert(type(_G[lib]) == "table" and package.loaded[lib] == _G[lib], lib)
        end
        for _, m in ipairs{ "cjson", "cjson.safe", "lsqlite3", "lcurl", "lcurl.safe" } do
            assert(type(_G[m]) == "table", m)
            assert(require(m) == _G[m], m .. " global differs from require")
        end
        assert(cjson.decode('{"a":[1,2]}').a[2] == 2)
        assert(select(2, pcall(cjson.decode, "{")) ~= nil)
        assert(cjson_safe == nil and _G["cjson.safe"].decode("{") == nil)
        assert(type(Vantel.Core.Z9API) == "table" and type(Z9) == "table")
        assert(Tarnwick == nil)
        assert(#package.searchers == 5)
    )");
}

TEST(ScriptHost, InlineModulesNeedNoFile)
{
    Host h;
    // Both search paths point to a place that does not exist, so a require that succeeds cannot
    // have found a file. The parse also shows that "-o x" beats the default "a.out".
    h.Ok(R"(
        package.path = "/nonexistent/?.lua"
        package.cpath = "/nonexistent/?.so"
        local c = require "cURL"
        assert(type(c.easy) == "function")
        assert(require "cURL.safe" ~= c)
        assert(type(require("cURL.utils").find_ca_bundle) == "function")
        local ap = require "argparse"
        local p = ap("prog", "desc")
        p:argument("input")
        p:option("-o --output"):default("a.out")
        local args = p:parse{ "in.txt", "-o", "x" }
        assert(args.input == "in.txt" and args.output == "x")
        local info = debug and debug.getinfo
        assert(info == nil)
    )");
    // The chunk names say where the text came from.
    Error e;
    // The required value is called with nil to make it fail inside its own chunk, whose name then
    // leads the message.
    EXPECT_FALSE(h.host.doStr("require('cURL.impl.cURL')(nil)", &e));
    EXPECT_THAT(Text(e), HasSubstr("Internal/cURL.impl.cURL"));
}

TEST(ScriptHost, UnknownModuleMessageEndsWithTheBareName)
{
    Host h;
    // The message is handed out through the global NOTFOUND, so that its exact ending can be
    // checked from C++.
    h.Ok(R"(
        package.path = "/nonexistent/?.lua"
        package.cpath = "/nonexistent/?.so"
        local ok, msg = pcall(require, "no.such.mod")
        assert(not ok)
        assert(msg:find("^module 'no.such.mod' not found:"), msg)
        assert(msg:sub(-#"no.such.mod" - 1) == "'no.such.mod'" or msg:sub(-11) == "no.such.mod", msg)
        NOTFOUND = msg
    )");
    // The quote after .so closes the last file path that was tried. The bare name follows it
    // directly, with no newline or blank between.
    EXPECT_THAT(h.Global("NOTFOUND"), EndsWith(".so'no.such.mod"));
}

// One failing script. For DoStrFailuresCarryTheKindAndMessage code is the chunk that fails; for
// DoScriptFnFailures it must run cleanly and define the f that fails when called.
struct FailCase {
    const char* code;
    const char* want; // in the formatted error
};

TEST(ScriptHost, DoStrFailuresCarryTheKindAndMessage)
{
    // A text below the cut, such as "x = = 1", is shown whole and without dots. A table as the
    // error value has no text to give, so that report stops after the kind.
    const FailCase cases[] = {
        // The chunk name is the text's first 28 characters and "...".
        { "error('boom, said the long script text')",
            "Lua runtime error:  sol: runtime error: [string \"error('boom, said the long "
            "s...\"]:1: boom, said "
            "the long script text" },
        { "x = = 1",
            "Lua runtime error:  sol: syntax error: [string \"x = = 1\"]:1: unexpected symbol near "
            "'='" },
        { "error({})", "Lua runtime error:  sol: runtime error." },
        { "local t = nil; t.x = 1", "attempt to index a nil value (local 't')" },
    };
    // Each case gets its own host and Error, so a failure cannot colour the next case.
    for (const auto& c : cases) {
        Host h;
        Error e;
        EXPECT_FALSE(h.host.doStr(c.code, &e)) << c.code;
        // Syntax and runtime errors share this one id; the kind can be told apart in the text
        // alone.
        EXPECT_TRUE(e.CheckId(MsgScript::ScriptRuntimeError)) << c.code;
        EXPECT_THAT(Text(e), HasSubstr(c.want)) << c.code;
    }
}

TEST(ScriptHost, DoFileRunsAndReportsWithThePath)
{
    tempdir::TempDir dir;
    std::string good = dir.path + "/good.lua", bad = dir.path + "/bad.lua";
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // doFile opens it.
    std::ofstream(good) << "RESULT = 6 * 7\n";
    std::ofstream(bad) << "local x = 1\nerror('second line')\n";
    Host h;
    Error e;
    EXPECT_TRUE(h.host.doFile(good.c_str(), &e));
    EXPECT_EQ(h.Global("RESULT"), "42");
    EXPECT_FALSE(h.host.doFile(bad.c_str(), &e));
    // The error call is on the file's second line, hence ":2:". A file is named by its path, not
    // by a shortened piece of its text.
    EXPECT_THAT(Text(e), HasSubstr("sol: runtime error: " + bad + ":2: second line"));
    EXPECT_THAT(Text(e), HasSubstr("stack traceback:"));
    // e still holds the failure of bad.lua. A run handed an Error that is already set is refused,
    // as PresetErrorRunsNothing shows for doStr, so this call needs a new one.
    Error e2;
    EXPECT_FALSE(h.host.doFile((dir.path + "/missing.lua").c_str(), &e2));
    EXPECT_THAT(Text(e2), HasSubstr("sol: file error: cannot open " + dir.path + "/missing.lua"));
}

TEST(ScriptHost, DoScriptFnReturnsAReferenceToTheFirstValue)
{
    Host h;
    h.Ok("function two() return 'first', 'second' end function none() end");
    Error e;
    std::any r = h.host.doScriptFn("two", &e);
    ASSERT_FALSE(e.Test());
    // The pointer form of any_cast gives null for a wrong type instead of throwing, which lets the
    // next line stop the test cleanly.
    auto* ref = std::any_cast<lbind::reference>(&r);
    ASSERT_NE(ref, nullptr);
    ref->push(h.L());
    EXPECT_STREQ(lua_tostring(h.L(), -1), "first");
    lua_pop(h.L(), 1);
    r = h.host.doScriptFn("none", &e);
    // A function that returns nothing still yields a filled any, holding a reference to nil. An
    // empty any is kept for failure, so callers can tell the two apart.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::any_cast<lbind::reference>(r).get_type(), LUA_TNIL);
    EXPECT_EQ(lua_gettop(h.L()), 0);
    EXPECT_TRUE(h.host.fnExists("two"));
    EXPECT_FALSE(h.host.fnExists("nothing"));
    h.Ok("callable = setmetatable({}, { __call = function() end })");
    // fnExists wants a real function: a table that could be called through __call does not count.
    EXPECT_FALSE(h.host.fnExists("callable"));
}

TEST(ScriptHost, DoScriptFnFailures)
{
    // Unlike doStr, these reports have no "sol: runtime error:" in front of the message. The chunk
    // name is that of the text which defined f. A metatable's __name replaces "table" as the
    // received type.
    const FailCase cases[] = {
        { "function f() error('in f') end",
            "Lua runtime error:  [string \"function f() error('in f') e...\"]:1: in f" },
        // A non-string error value: the check's own text.
        { "function f() error({}) end",
            "Lua runtime error:  lua: error: stack index 2, expected string, received table." },
        { "function f() error(setmetatable({}, { __name = 'Thing' })) end", "received Thing" },
        { "f = 12", "attempt to call a number value" },
    };
    for (const auto& c : cases) {
        Host h;
        h.Ok(c.code);
        Error e;
        std::any r = h.host.doScriptFn("f", &e);
        // The empty any marks the failure; has_value must be checked before any cast.
        EXPECT_FALSE(r.has_value()) << c.code;
        EXPECT_TRUE(e.CheckId(MsgScript::ScriptRuntimeError)) << c.code;
        EXPECT_THAT(Text(e), HasSubstr(c.want)) << c.code;
        // The error value and the traceback must not stay behind on the stack after a failed call.
        EXPECT_EQ(lua_gettop(h.L()), 0);
    }
}

TEST(ScriptHost, PresetErrorRunsNothing)
{
    Error pre;
    pre.Set(MsgDm::DevErr) << "earlier";
    z9script host(Z9SCRIPT_LUA_53, apiVersion, &pre);
    // The constructor adds its own message to the earlier error but still builds the engine, so
    // the same host can be used below with other Errors.
    EXPECT_TRUE(pre.CheckIds(MsgScript::DoNotBlameTheScript));
    ASSERT_NE(host.GetImpl(), nullptr);

    Error e;
    e.Set(MsgDm::DevErr) << "earlier";
    EXPECT_FALSE(host.doStr("RAN = true", &e));
    EXPECT_TRUE(e.CheckIds(MsgScript::DoNotBlameTheScript));
    Error e2;
    e2.Set(MsgDm::DevErr) << "earlier";
    EXPECT_FALSE(host.doScriptFn("print", &e2).has_value());
    EXPECT_TRUE(e2.CheckIds(MsgScript::DoNotBlameTheScript));
    Error clean;
    // RAN is still nil, so the refused doStr did not run its text. The refusal came from the Error
    // passed in, not from the host, and a clear Error makes it run again.
    EXPECT_TRUE(host.doStr("assert(RAN == nil)", &clean)) << Text(clean);

    Error bad;
    // Without an engine the object still answers: the names are fixed texts and doStr returns
    // false.
    z9script none(Z9SCRIPT_UNKNOWN, apiVersion, &bad);
    EXPECT_TRUE(bad.CheckId(MsgDm::DevErr));
    EXPECT_THAT(Text(bad), HasSubstr("z9script::z9script() bad case!"));
    EXPECT_STREQ(none.getImplName(), "no scripting engine");
    EXPECT_STREQ(none.getImplVersion(), "no scripting engine version");
    Error e3;
    EXPECT_FALSE(none.doStr("x = 1", &e3));
}

TEST(ScriptHost, OsExitNeverEndsTheProcess)
{
    tempdir::TempDir dir;
    std::string file = dir.path + "/exit.lua";
    std::ofstream(file) << "BEFORE = true\nos.exit(3)\nAFTER = true\n";
    Host h;
    Error e;
    // In a main chunk: a quiet end.
    EXPECT_FALSE(h.host.doFile(file.c_str(), &e));
    // False with an empty Error is how a script that ended itself looks. Callers that test the
    // Error alone would take it for success.
    EXPECT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(h.Global("BEFORE"), "true");
    // AFTER is nil because the chunk stops at os.exit and does not run on to its third line.
    EXPECT_EQ(h.Global("AFTER"), "nil");
    EXPECT_FALSE(h.host.doStr("os.exit()", &e));
    EXPECT_FALSE(e.Test());

    // In a function: the error says so.
    h.Ok("function quit() os.exit(1) end");
    EXPECT_FALSE(h.host.doScriptFn("quit", &e).has_value());
    EXPECT_TRUE(e.CheckId(MsgScript::OsExitRealError));
    EXPECT_THAT(Text(e), HasSubstr("os.exit()"));
    // And it is gone from the host once reported.
    h.Ok("X = 1");
    // The accessor belongs to the Lua implementation class, hence the cast. A leftover here would
    // be reported against some later, innocent run.
    EXPECT_EQ(static_cast<z9script::impl53*>(h.host.GetImpl())->RealError().GetSeverity(), E_EMPTY);
}

TEST(ScriptHost, OsExitErrorKeptWhenAConfigurationSaysSo)
{
    Host h;
    int asked = 0;
    Error ce;
    h.host.ConfigBinding(Z9SCRIPT_LUA53, z9script::LuaCfg([&](SCR_BINDING_LUA_OPTS o) {
        ++asked;
        // False for OS_EXIT is the answer that keeps a held os.exit error when another one wants
        // its place.
        return o != OS_EXIT;
    }),
        &ce);
    ASSERT_FALSE(ce.Test());
    // The pcall catches what os.exit raises, and an ordinary error then ends f. The report must
    // still be the one from os.exit.
    h.Ok("function f() pcall(os.exit) error('later') end");
    Error e;
    h.host.doScriptFn("f", &e);
    // Nothing replaces the os.exit error: the configuration kept it.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(e.CheckId(MsgScript::OsExitRealError)) << Text(e);
    Error other;
    other.Set(MsgScript::GenericFatal) << "x";
    // Here g returns normally after the caught os.exit, so nothing is reported, yet the os.exit
    // error stays held in the host for the next step.
    h.Ok("function g() pcall(os.exit) end");
    Error e2;
    h.host.doScriptFn("g", &e2);
    EXPECT_FALSE(e2.Test());
    // This is the attempt to replace the held error. It asks the configuration once, gets false,
    // and the os.exit error remains.
    z9script::SetRealError(&h.host, &other);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(static_cast<z9script::impl53*>(h.host.GetImpl())
                    ->RealError()
                    .CheckId(MsgScript::OsExitRealError));
}

TEST(ScriptHost, OsExecuteGivesTheRealStatus)
{
    Host h;
    // Called without a command, os.execute gives false, although commands do run. A command gives
    // three results: true or nil, then "exit" or "signal", then the number. The helper r counts
    // them with select, because the length of a table holding nil is not reliable. In the kill
    // case the shell signals itself, and 15 is SIGTERM.
    h.Ok(R"(
        assert(os.execute() == false)
        assert(os.execute(nil) == false)
        local function r(...) return { n = select("#", ...), ... } end
        local cases = {
            { cmd = "true", want = { true, "exit", 0 } },
            { cmd = "  exit 0  ", want = { true, "exit", 0 } },
            { cmd = "exit 3", want = { nil, "exit", 3 } },
            { cmd = "kill -TERM $$", want = { nil, "signal", 15 } },
            -- Standard input is the null device: reading it ends at once.
            { cmd = "read line; test -z \"$line\"", want = { true, "exit", 0 } },
            { cmd = "cat > /dev/null", want = { true, "exit", 0 } },
        }
        for _, c in ipairs(cases) do
            local got = r(os.execute(c.cmd))
            assert(got.n == 3, c.cmd)
            for i = 1, 3 do
                assert(got[i] == c.want[i], c.cmd .. ": result " .. i .. " is " .. tostring(got[i]))
            end
        end
    )");
}

TEST(ScriptHost, OsExecuteStrippedCommandRunsInTheShell)
{
    tempdir::TempDir dir;
    Host h;
    // The redirection needs a shell to read it, and the blanks at both ends must go without
    // touching the file name.
    std::string code = "assert(os.execute('   echo hi > " + dir.path + "/out   '))";
    h.Ok(code.c_str());
    std::ifstream in(dir.path + "/out");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "hi");
}

TEST(ScriptHost, OsExecuteOutlivingTheBudgetIsStopped)
{
    Host h;
    h.host.SetMaxTime(1);
    Error e;
    auto t0 = std::chrono::steady_clock::now();
    // exec puts sleep in the place of the shell, so the process to be stopped is the sleeping one
    // itself.
    EXPECT_FALSE(h.host.doStr("os.execute('exec sleep 30')", &e));
    auto took = std::chrono::steady_clock::now() - t0;
    // Ten seconds leaves a slow machine plenty of room above the budget of 1 second, yet is well
    // short of the 30 seconds of an undisturbed sleep.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(e.CheckId(MsgScript::ScriptMaxRunErr));
    EXPECT_EQ(Text(e), "Script ran over time limit of 00:00:01.");
    EXPECT_TRUE(h.host.scriptCancelled);
}

TEST(ScriptHost, TimeBudgetCoversTheHostsLife)
{
    Host h;
    h.host.SetMaxTime(1);
    // Wall time, as the budget counts it (a loaded machine gives a script
    // less processor time than wall time).
    lbind::push_function(h.L(), []() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    lua_setglobal(h.L(), "wallclock");
    // One spin takes 0.6 seconds. The first fits into the budget of 1 second; the second would end
    // at 1.2 and is stopped at about 1.0, which shows that runs add up.
    const char* spin = "local t = wallclock() while wallclock() - t < 0.6 do end";
    Error e1, e2, e3;
    EXPECT_TRUE(h.host.doStr(spin, &e1)) << Text(e1);
    EXPECT_FALSE(h.host.doStr(spin, &e2));
    EXPECT_EQ(Text(e2), "Script ran over time limit of 00:00:01.");
    // The budget stays spent: a later run stops at once.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(h.host.doStr(spin, &e3));
    // 300 milliseconds is half a spin, so a run that was allowed to finish could not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_TRUE(e3.CheckId(MsgScript::ScriptMaxRunErr));
    // The elapsed time must lie from one second up to, but not including, two.
    EXPECT_THAT(h.host.getElapsedTime(), StartsWith("00:00:01"));
}

TEST(ScriptHost, TimeLimitHoldsAgainstPcall)
{
    Host h;
    h.host.SetMaxTime(1);
    Error e;
    auto t0 = std::chrono::steady_clock::now();
    // Stopping the inner loop alone is not enough: pcall would catch that error and the outer loop
    // would start another round. The bound of 3 seconds lies below the 5 the script gives itself,
    // so passing means that the limit ended it.
    EXPECT_FALSE(h.host.doStr(R"(
        local t = os.clock()
        while os.clock() - t < 5 do
            pcall(function() local x = 0 for i = 1, 1e9 do x = x + i end end)
        end
    )",
        &e));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_TRUE(e.CheckId(MsgScript::ScriptMaxRunErr)) << Text(e);
}

TEST(ScriptHost, MemoryLimit)
{
    struct Case {
        const char* name;
        const char* code;
    };
    // Appending i makes every string different, so Lua cannot share them and memory really grows.
    // In the second case kept is a global, which holds the strings alive after the error has been
    // caught.
    const Case cases[] = {
        { "plain", "local t = {} for i = 1, 1e8 do t[i] = ('x'):rep(100) .. i end" },
        // Catching the error does not switch the check off: what the
        // script keeps still counts, and the next growth fails.
        { "pcall", R"(
            kept = {}
            local ok = pcall(function() for i = 1, 1e8 do kept[#kept + 1] = ('y'):rep(100) .. i end end)
            assert(not ok)
            CAUGHT = true
            for i = 1, 1e8 do kept[#kept + 1] = ('w'):rep(100) .. i end
        )" },
    };
    for (const auto& c : cases) {
        Host h;
        h.host.SetMaxMem(8);
        // The limit is given in megabytes and stored in bytes: 8 * 1048576 = 8388608, the number
        // in the message below.
        EXPECT_EQ(h.host.maxMem, 8u * 1048576u);
        Error e;
        EXPECT_FALSE(h.host.doStr(c.code, &e)) << c.name;
        EXPECT_EQ(Text(e), "Script ran over memory limit of 8388608 bytes.") << c.name;
        // The request that would pass the limit is refused and not counted, so usage ends below
        // it.
        EXPECT_LT(h.host.curMem, h.host.maxMem) << c.name;
        EXPECT_TRUE(h.host.scriptCancelled);
        // Freeing memory brings the host back under its limit.
        Error after;
        // The same host runs again although scriptCancelled was set. Memory can be given back,
        // unlike a time budget, which stays spent.
        EXPECT_TRUE(h.host.doStr("kept = nil collectgarbage() X = ('z'):rep(1000)", &after))
            << c.name << Text(after);
    }
}

// The allocator itself: a refused growth stays refused on Lua's retry after
// its emergency collection; freeing and shrinking always succeed.
TEST(ScriptHost, AllocatorKeepsATrippedLimit)
{
    Host h;
    // The order is that of a Lua allocator: block, old size, new size, with the host as the user
    // data.
    auto alloc = [&](void* p, size_t o, size_t n) {
        return z9script::impl53::Allocate(&h.host, p, o, n);
    };
    // When there is no old block, Lua passes the kind of object in place of the old size.
    // LUA_TSTRING must therefore not be subtracted as if it were bytes.
    void* small = alloc(nullptr, LUA_TSTRING, 1000);
    ASSERT_NE(small, nullptr);
    uint64_t used = h.host.curMem;
    h.host.maxMem = used + 4096;
    // Growing from 1000 to 8192 needs 7192 more bytes and there is room for 4096. The old block
    // stays valid after the refusal, as Lua requires, and is used again below.
    EXPECT_EQ(alloc(small, 1000, 8192), nullptr);
    EXPECT_EQ(h.host.curMem, used) << "a refused request is not counted";
    EXPECT_TRUE(static_cast<z9script::impl53*>(h.host.GetImpl())
                    ->RealError()
                    .CheckId(MsgScript::ScriptMaxRunErr));
    // Even when the collection made room, the retry is refused ...
    h.host.maxMem = used + 1048576;
    EXPECT_EQ(alloc(small, 1000, 8192), nullptr);
    // ... and the next request is checked as usual.
    void* grown = alloc(small, 1000, 8192);
    ASSERT_NE(grown, nullptr);
    // Only the difference is added: 8192 - 1000 = 7192.
    EXPECT_EQ(h.host.curMem, used + 7192);
    // A limit of 1 byte is far below what is in use, so passing the next two calls shows that
    // shrinking and freeing skip the check.
    h.host.maxMem = 1;
    void* shrunk = alloc(grown, 8192, 100);
    ASSERT_NE(shrunk, nullptr);
    // The block went from its first 1000 bytes to 100, hence 900 less than at the start.
    EXPECT_EQ(h.host.curMem, used - 900);
    // A new size of 0 frees the block. The null returned here is the normal answer, not a refusal.
    EXPECT_EQ(alloc(shrunk, 100, 0), nullptr);
    EXPECT_EQ(h.host.curMem, used - 1000);
    h.host.maxMem = 0;

    // A spent time budget refuses growth but not shrinking.
    h.host.SetMaxTime(1);
    // Setting the counter by hand spends the budget at once, with no waiting.
    h.host.curTime = h.host.maxTime;
    void* p = alloc(nullptr, 0, 64);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(h.host.scriptCancelled);
    // Zero lifts the time limit, so a block can be had for the shrinking test.
    h.host.maxTime = 0;
    p = alloc(nullptr, 0, 72); // not the refused request, which a retry repeats
    ASSERT_NE(p, nullptr);
    h.host.SetMaxTime(1);
    h.host.curTime = h.host.maxTime;
    // The budget is spent again at this point, and still 72 bytes may become 16.
    void* q = alloc(p, 72, 16);
    ASSERT_NE(q, nullptr);
    alloc(q, 16, 0);
    h.host.SetMaxTime(0);
}

TEST(ScriptHost, LargeMemoryLimitsAreLimits)
{
    Host h;
    h.host.SetMaxMem(4096);
    // 4096 megabytes are 2^32 bytes, which a 32-bit product would turn into 0, and 0 means no
    // limit. 5000 megabytes would become 947912704 bytes. The ull suffixes keep the expected
    // values from wrapping as well.
    EXPECT_EQ(h.host.maxMem, 4096ull * 1048576ull);
    h.host.SetMaxMem(5000);
    EXPECT_EQ(h.host.maxMem, 5000ull * 1048576ull);
    h.Ok("X = 1");
    h.host.SetMaxMem(0);
    EXPECT_EQ(h.host.maxMem, 0u);
}

TEST(ScriptHost, ConfigBindingLists)
{
    Host h;
    Error e;
    // A std::any gives back just the exact type put into it, so the lambda is wrapped in the
    // configuration type first. Passed bare, it would be stored as its own closure type.
    h.host.ConfigBinding(Z9SCRIPT_CLIENTAPI, z9script::ClientApiCfg([](ClientApi&) {}), &e);
    h.host.ConfigBinding(Z9SCRIPT_CLIENTUSER, z9script::ClientUserCfg([](ClientUserLua&) {}), &e);
    h.host.ConfigBinding(
        Z9SCRIPT_LUA53, z9script::LuaCfg([](SCR_BINDING_LUA_OPTS) { return true; }), &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(h.host.ClientApiBindCfgs.size(), 1u);
    EXPECT_EQ(h.host.ClientUserBindCfgs.size(), 1u);
    EXPECT_EQ(h.host.LuaBindCfgs.size(), 1u);

    Error wrong;
    // An int in place of the configuration is found when the any is unpacked, and it ends up in
    // the Error rather than as an exception in the caller.
    h.host.ConfigBinding(Z9SCRIPT_CLIENTAPI, std::any(42), &wrong);
    EXPECT_TRUE(wrong.CheckId(MsgDm::DevErr));
    EXPECT_THAT(Text(wrong), StartsWith("Internal error: z9script::ConfigBinding() error! "));
    EXPECT_THAT(Text(wrong), HasSubstr("bad any"));
    Error badLib;
    h.host.ConfigBinding(static_cast<SCR_BINDING_LIBNAME>(7), std::any(), &badLib);
    EXPECT_EQ(Text(badLib), "Internal error: z9script::ConfigBinding() bad case!");
    // Neither failed call has added an entry; the one from above is still alone.
    EXPECT_EQ(h.host.ClientApiBindCfgs.size(), 1u);
}

TEST(ScriptHost, Formats)
{
    struct Dur {
        long long seconds;
        const char* want;
    };
    // Hours are not folded into days: 360000 seconds give "100:00:00", a field of three digits.
    const Dur durations[] = {
        { 0, "00:00:00" },
        { 5, "00:00:05" },
        { 90, "00:01:30" },
        { 3725, "01:02:05" },
        { 360000, "100:00:00" },
    };
    for (const auto& d : durations)
        EXPECT_EQ(z9script::fmtDuration(d.seconds * 1000000000LL), d.want) << d.seconds;
    // Part seconds are cut off, not rounded: 1.999999999 seconds show as one.
    EXPECT_EQ(z9script::fmtDuration(1999999999LL), "00:00:01");
    EXPECT_EQ(z9script::fmtMem(0), "0");
    EXPECT_EQ(z9script::fmtMem(4294967296ull), "4294967296");

    struct Name {
        const char* text;
        bool ok;
        z9script::DEBUG value;
    };
    // Names must match in case. Where ok is false, value is simply what d was set to before the
    // call, since a failed lookup leaves its output alone.
    const Name names[] = {
        { "none", true, z9script::NONE },
        { "tracing", true, z9script::TRACING },
        { "crystal_ball", true, z9script::CRYSTAL_BALL },
        { "Tracing", false, z9script::CRYSTAL_BALL },
        { "", false, z9script::CRYSTAL_BALL },
    };
    for (const auto& n : names) {
        z9script::DEBUG d = z9script::CRYSTAL_BALL;
        EXPECT_EQ(z9script::DebugStrToEnum(n.text, d), n.ok) << n.text;
        EXPECT_EQ(d, n.value) << n.text;
        if (n.ok) {
            std::string back = "unchanged";
            EXPECT_TRUE(z9script::DebugEnumToStr(n.value, back));
            EXPECT_EQ(back, n.text);
        }
    }
    std::string out = "unchanged";
    EXPECT_FALSE(z9script::DebugEnumToStr(static_cast<z9script::DEBUG>(9), out));
    EXPECT_EQ(out, "unchanged");
}

TEST(ScriptHost, TracingWritesRecords)
{
    tempdir::TempDir dir;
    std::string file = dir.path + "/traced.lua";
    // The expected records below quote these lines with their numbers, so a change to this text
    // must be made there too.
    std::ofstream(file) << "local function f(x)\n  return x + 1\nend\nY = f(1)\n";
    {
        // The inner block destroys the host before the trace is read, so records written or
        // flushed at its end are in the file.
        Host h;
        EXPECT_TRUE(h.host.SupportsDebugType(z9script::TRACING));
        EXPECT_FALSE(h.host.SupportsDebugType(z9script::CRYSTAL_BALL));
        StrBuf id, path;
        id = "run7";
        // The path names a directory; the trace gets its own fixed file name inside it.
        path.Set(dir.path.c_str());
        Error e;
        h.host.SetDebug(z9script::TRACING, &id, path, &e);
        ASSERT_FALSE(e.Test()) << Text(e);
        EXPECT_TRUE(h.host.doFile(file.c_str(), &e)) << Text(e);
    }
    std::ifstream in(dir.path + "/.z9-debug-tracing.txt");
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(all, HasSubstr(" run7 Start of script\n"));
    EXPECT_THAT(all, HasSubstr(" run7 " + file + "\n"));
    // The main chunk is no Lua function: only f's call, lines and return.
    EXPECT_THAT(all, HasSubstr(" run7     1 >>>  local function f(x)\n"));
    EXPECT_THAT(all, HasSubstr(" run7     2 >>>    return x + 1\n"));
    EXPECT_THAT(all, HasSubstr(" run7     3 >>>  end\n"));
    EXPECT_THAT(all, testing::Not(HasSubstr("Y = f(1)")));
    EXPECT_THAT(all, HasSubstr("End of script\n\n"));
}

// A Lua error raised inside a C++ callback must not unwind C++ frames: the
// sanitizer build catches a skipped destructor as a leak.
TEST(ScriptHost, ErrorsInCallbacksLeaveNoCppFrames)
{
    Host h;
    // Static, because the destructor of a local class cannot name an ordinary local variable. It
    // outlives the test body, so it is set to 0 for repeated runs.
    static int destroyed;
    destroyed = 0;
    struct Tracker {
        ~Tracker() { ++destroyed; }
    };
    lua_State* L = h.L();
    lbind::push_function(L, [](lua_State* S, std::string what) -> int {
        Tracker t;
        std::string big(1000, 'x');
        // Failures leave the callback as C++ exceptions, which destroy t and big on the way out.
        // They become Lua errors after that, as the pcall results below show.
        if (what == "throw")
            throw lbind::error("thrown from C++: " + what);
        // A Lua failure below comes back as a result, never as a jump.
        lua_getglobal(S, "failing");
        lbind::protected_function fn(S, -1);
        // fn keeps its own hold on the function, so the stack slot can go before the call.
        lua_pop(S, 1);
        auto r = fn(S, big);
        std::string msg;
        // The first line is kept and the traceback cut off, which lets the script compare the
        // whole message.
        if (r.error_text(msg))
            throw lbind::error("callback: " + msg.substr(0, msg.find('\n')));
        return 0;
    });
    lua_setglobal(L, "cb");
    h.Ok(R"(
        function failing(s) error("failing got " .. #s, 0) end
        local ok, msg = pcall(cb, "throw")
        assert(not ok and msg == "thrown from C++: throw", msg)
        local ok2, msg2 = pcall(cb, 12)
        assert(not ok2 and msg2 == "stack index 1, expected string, received number", msg2)
        local ok3, msg3 = pcall(cb, "lua")
        assert(not ok3 and msg3 == "callback: failing got 1000", msg3)
    )");
    // Three calls but two trackers: the number 12 is refused as an argument before the body runs.
    // Numbers are not turned into strings here.
    EXPECT_EQ(destroyed, 2);
}

// A character-set change made while a script runs stays with the run.
TEST(ScriptHost, CharacterSetChangesDoNotOutlastTheRun)
{
    Host h;
    GlobalCharSet::Set(0);
    // Returns the set as read back, so the script can see that its change holds while it runs.
    lbind::push_function(h.L(), [](lua_Integer cs) {
        GlobalCharSet::Set(static_cast<int>(cs));
        return static_cast<lua_Integer>(GlobalCharSet::Get());
    });
    lua_setglobal(h.L(), "setcs");
    h.Ok("assert(setcs(5) == 5)");
    EXPECT_EQ(GlobalCharSet::Get(), 0);
    // The same rule is checked for doScriptFn, which is a separate way into the engine.
    h.Ok("function f() return setcs(3) end");
    Error e;
    std::any r = h.host.doScriptFn("f", &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(GlobalCharSet::Get(), 0);
}

TEST(ScriptHost, CallbackChecks)
{
    Host h;
    lua_State* L = h.L();
    h.Ok(R"(
        function good() return 1 end
        function bad() error("went wrong", 0) end
        function odd() error({}) end
    )");
    // Returns the result unchecked, failed or not, for solfnCheck to judge.
    auto call = [&](const char* name) {
        lua_getglobal(L, name);
        lbind::protected_function fn(L, -1);
        lua_pop(L, 1);
        return fn(L);
    };
    {
        Error e;
        auto r = call("good");
        EXPECT_FALSE(solfnCheck(r, "Lua", "ClientUserLua::Prompt", &e));
        e.Set(MsgScript::GenericFatal) << "set by the callback";
        // True means failure. The call itself went well here, but an Error set by the callback
        // counts as much as a Lua error.
        EXPECT_TRUE(solfnCheck(r, "Lua", "ClientUserLua::Prompt", &e));
    }
    {
        Error e;
        auto r = call("bad");
        EXPECT_TRUE(solfnCheck(r, "Lua", "FileSysLua::Read", &e));
        // The default message handler has added the traceback.
        EXPECT_THAT(Text(e),
            StartsWith("Lua runtime error:  FileSysLua::Read: went wrong\nstack traceback:\n"));
    }
    {
        Error e;
        auto r = call("odd");
        try {
            // An error value that is not a string cannot be put into a message, so the check
            // throws. Callers need a handler for lbind::error around it.
            solfnCheck(r, "Lua", "FileSysLua::Read", &e);
            ADD_FAILURE() << "no exception";
        } catch (const lbind::error& x) {
            EXPECT_STREQ(x.what(), "stack index 1, expected string, received table");
        }
    }
    // The blocks above have ended the life of each result, so nothing of theirs may remain on the
    // stack.
    EXPECT_EQ(lua_gettop(L), 0);
    Error e;
    // For exceptions already caught: the engine's name and the callback's go in front of the
    // exception's text.
    solExcpESet(lbind::error("lua: error: broken"), "Lua", "ClientUserLua::OutputInfo", &e);
    EXPECT_EQ(Text(e), "Lua runtime error:  ClientUserLua::OutputInfo: lua: error: broken.");
}

} // namespace
