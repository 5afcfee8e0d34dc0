// The extension runtime: results of Lua callbacks as native values, the
// client's services in Vantel.Core.Client, the extension switches of the
// script's ClientApi type, the single-sign-on bridge and the order in
// which an extension ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "client/client.h"
#include "msgs/msgscript.h"
#include "script/bind/core.h"
#include "script/extensionclient.h"
#include "tests/client/clienttest.h"
#include "tests/support/errortext.h"

using errortext::Text;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using StrMap = ExtensionCallerData::StrMap;

// Runs Lua extension code inside a real extension host and checks what crosses the border in both
// directions. All tests but the last build an Ext, which makes a Lua 5.3 host together with its
// caller data, loads script text through Ok and calls a script function through Call. The host
// owns the caller data, while the test keeps a raw pointer to set the client, user interface or
// function name between runs. Globals last as long as the host, so one chunk can leave a value
// that a later chunk checks.
struct Ext {
    explicit Ext(Client* c = nullptr)
    {
        auto d = std::make_unique<ExtensionCallerDataC>();
        // The message and prompt tests expect this path word for word inside the text shown to the
        // user.
        d->sourcePath = "/ext/hook.53.lua";
        d->client = c;
        // Taken before the move below gives the object to the extension client. The raw pointer is
        // therefore good only while `ext` lives.
        data = d.get();
        ext = std::make_unique<ExtensionClient>(Z9SCRIPT_LUA_53, 20191,
            std::optional<std::unique_ptr<ExtensionCallerData>>(std::move(d)), &e);
    }
    // A failed ASSERT returns from this function only, so the calling test carries on after a
    // chunk that did not run. The error is local, which keeps load errors apart from the callback
    // errors that Call reports.
    void Ok(const char* code)
    {
        Error err;
        ext->doStr(code, &err);
        ASSERT_FALSE(err.Test()) << code << "\n" << Text(err);
    }
    // Runs `fn` as a callback and keeps its result.
    std::any Call(const char* body, Error* err)
    {
        // The body becomes the global function `cb`, so a second Call on the same Ext replaces the
        // first one's function.
        std::string code = std::string("function cb() ") + body + " end";
        Ok(code.c_str());
        return ext->RunCallBack("cb", err);
    }

    // Declared before `ext` and so destroyed after it, since members go in reverse order. The
    // host's constructor is given this object's address.
    Error e;
    ExtensionCallerDataC* data = nullptr;
    std::unique_ptr<ExtensionClient> ext;
};

TEST(Extension, CallbackResultsBecomeNativeValues)
{
    struct Case {
        const char* body;
        // An empty value means that the callback yields no result. Otherwise both the held type
        // and the value must match.
        std::any want;
    };
    // The integer rows sit at the edges of int: 2147483647 is kept, while -2147483649, one below
    // the minimum, gives nothing. A float gives nothing even when whole, as 2.0 shows. A table
    // keeps its string keys only, so [1] and [true] drop out, and a second result does not stand
    // in for a nil first one.
    const Case cases[] = {
        { "return Vantel.Core.Client.Action.PASS", 2 },
        { "return -3", -3 },
        { "return 2147483647", 2147483647 },
        { "return true", true },
        { "return 'text'", std::string("text") },
        { "return { a = 'x', [1] = 'y', [true] = 'z' }", StrMap { { "a", "x" } } },
        { "return {}", StrMap {} },
        { "return 2.0", std::any() },
        { "return", std::any() },
        { "return nil, 2", std::any() },
        { "return print", std::any() },
        // Never narrowed: this would wrap to PASS.
        { "return 4294967298", std::any() },
        { "return -2147483649", std::any() },
    };
    for (const Case& c : cases) {
        Ext x;
        ASSERT_FALSE(x.e.Test()) << Text(x.e);
        Error e;
        std::any got = x.Call(c.body, &e);
        // A result of an unsupported kind is not an error: the value is empty and the error stays
        // clear.
        EXPECT_FALSE(e.Test()) << c.body << ": " << Text(e);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.body;
        if (!c.want.has_value())
            continue;
        // Must stop the test on a mismatch, because the any_cast calls below throw when the held
        // type differs.
        ASSERT_EQ(got.type(), c.want.type()) << c.body;
        if (c.want.type() == typeid(int))
            EXPECT_EQ(std::any_cast<int>(got), std::any_cast<int>(c.want)) << c.body;
        else if (c.want.type() == typeid(bool))
            EXPECT_EQ(std::any_cast<bool>(got), std::any_cast<bool>(c.want)) << c.body;
        else if (c.want.type() == typeid(std::string))
            EXPECT_EQ(std::any_cast<std::string>(got), std::any_cast<std::string>(c.want));
        else
            EXPECT_EQ(std::any_cast<StrMap>(got), std::any_cast<StrMap>(c.want)) << c.body;
    }
}

TEST(Extension, TableWithAValueOfAnotherKindThrowsTheBindingError)
{
    Ext x;
    Error e;
    // This failure leaves RunCallBack as a C++ exception and not through the Error argument, which
    // is checked to be still clear afterwards.
    try {
        x.Call("return { a = 1 }", &e);
        ADD_FAILURE() << "no exception";
    } catch (const lbind::error& err) {
        EXPECT_STREQ(err.what(), "lua: error: stack index -1, expected string, received number");
    }
    EXPECT_FALSE(e.Test());
    // The state is still usable and its stack balanced.
    EXPECT_EQ(lua_gettop(x.ext->State()), 0);
    EXPECT_EQ(std::any_cast<int>(x.Call("return 1", &e)), 1);
}

TEST(Extension, FailingCallbackTellsTheCallerData)
{
    Ext x;
    int told = 0;
    // Set after the host was built, so the host has to read the member when the failure happens.
    x.data->SetExtExecError = [&told] { ++told; };
    Error e;
    // One failing call is reported three ways: an empty result, a filled Error and a single call
    // of the hook.
    std::any got = x.Call("error('broken')", &e);
    EXPECT_FALSE(got.has_value());
    EXPECT_TRUE(e.CheckId(MsgScript::ScriptRuntimeError));
    EXPECT_THAT(Text(e), HasSubstr("broken"));
    EXPECT_EQ(told, 1);
}

TEST(Extension, ActionTableIsReadOnly)
{
    Ext x;
    // The message is compared by its end only, so text that Lua puts in front of it does not
    // matter. The final assert shows that the refused write left PASS at 2.
    x.Ok(R"(
        local A = Vantel.Core.Client.Action
        local want = { FAIL = 1, PASS = 2, REPLACE = 3, PRE_DEBUG = 4, ABORT = 5, EARLY_RETURN = 6 }
        for k, v in pairs(want) do assert(A[k] == v, k) end
        assert(A.UNKNOWN == nil)
        local ok, msg = pcall(function() A.PASS = 7 end)
        local want = "sol: cannot modify the elements of an enumeration table"
        assert(not ok and msg:sub(-#want) == want, msg)
        assert(A.PASS == 2)
    )");
}

TEST(Extension, GetVarReadsTheClientAndTheCommand)
{
    clienttest::TempHome home;
    Client c;
    c.SetPort("ssl:server:1666");
    c.SetUser("bob");
    c.SetClient("bob-ws");
    // The script reads this value back under the name `ticket`.
    c.SetPassword("s3cret");
    Ext x(&c);
    // Comes from the caller data, unlike port, user and client, which come from the client object.
    x.data->func = "submit";
    // Names are case-sensitive, so "Port" finds nothing, and an unknown name gives nil instead of
    // raising an error. Before SetArgv, argv is an empty table and not nil.
    x.Ok(R"(
        local G = Vantel.Core.Client.GetVar
        assert(G("sourcePath") == "/ext/hook.53.lua")
        assert(G("port") == "ssl:server:1666", G("port"))
        assert(G("user") == "bob" and G("client") == "bob-ws")
        assert(G("func") == "submit")
        assert(G("ticket") == "s3cret")
        assert(type(G("cwd")) == "string" and #G("cwd") > 0)
        assert(G("argc") == 0 and math.type(G("argc")) == "integer")
        assert(#G("argv") == 0 and G("argv")[1] == nil)
        assert(G("zerosync") == nil and G("Port") == nil and G("nothing") == nil)
    )");
    // Set after the host exists and after a first read, so GetVar has to fetch the arguments at
    // each call. The C array counts from 0 and the Lua table from 1: args[0], "-m", is argv[1].
    const char* args[] = { "-m", "5", "//depot/..." };
    c.SetArgv(3, args);
    x.Ok(R"(
        local argv = Vantel.Core.Client.GetVar("argv")
        assert(Vantel.Core.Client.GetVar("argc") == 3)
        assert(#argv == 3 and argv[1] == "-m" and argv[2] == "5" and argv[3] == "//depot/...")
        local ok, msg = pcall(Vantel.Core.Client.GetVar, 1)
        assert(not ok and msg:find("expected string"), msg)
    )");
}

TEST(Extension, MessagesAndPromptsReachTheUserOnlyDuringAHook)
{
    Ext x;
    struct User : clienttest::RecordingUser {
        // Answers every prompt with "yes" and records both the text and the echo flag, which
        // arrives as an int.
        void Prompt(Error* msg, StrBuf& rsp, int noEcho, Error*) override
        {
            prompts.push_back(clienttest::Fmt(*msg));
            echo.push_back(noEcho);
            rsp.Set("yes");
        }
        std::vector<std::string> prompts;
        std::vector<int> echo;
    } user;
    const char* hook = R"(
        local C = Vantel.Core.Client
        C.ClientMsg("hello")
        C.ClientError("bad")
        answer = C.ClientPrompt("go on?", true)
        return C.Action.PASS)";
    // Outside a hook: messages go nowhere, a prompt is an error.
    Error e;
    // The message and the error before the prompt are dropped silently, so the failure comes from
    // ClientPrompt and the final return is not reached.
    x.Call(hook, &e);
    EXPECT_THAT(Text(e), HasSubstr("ClientPrompt: no user to ask outside a hook"));
    EXPECT_TRUE(user.messages.empty());

    x.data->ui = &user;
    // The same Error serves both runs, so the first run's failure has to be cleared.
    e.Clear();
    EXPECT_EQ(std::any_cast<int>(x.Call(hook, &e)), 2) << Text(e);
    EXPECT_EQ(clienttest::Stripped(user.messages),
        std::vector<std::string> { "Client Extension message (/ext/hook.53.lua): hello" });
    EXPECT_EQ(clienttest::Stripped(user.errors),
        std::vector<std::string> { "Client Extension message (/ext/hook.53.lua): bad" });
    EXPECT_EQ(clienttest::Stripped(user.prompts),
        std::vector<std::string> { "Client Extension prompt (/ext/hook.53.lua): go on?" });
    // The script's `true` arrives as 1.
    EXPECT_EQ(user.echo, std::vector<int> { 1 });
    // The hook assigns `answer` without `local`, which makes it a global that this separate chunk
    // can read.
    x.Ok("assert(answer == 'yes')");
    // The user is still set here, so these calls fail because of their arguments: a number where a
    // string belongs, a missing argument, and a string where a boolean belongs. None of them is
    // converted.
    x.Ok(R"(
        local C = Vantel.Core.Client
        for _, call in ipairs{ function() C.ClientMsg(1) end, function() C.ClientError() end,
                               function() C.ClientPrompt("q", "yes") end } do
            local ok, msg = pcall(call)
            assert(not ok and msg:find("stack index"), msg)
        end
    )");
    // `user` was declared after `x` and is destroyed first. Without this reset the host would
    // close its state with a pointer to a dead user.
    x.data->ui = nullptr;
}

TEST(Extension, ClientApiSwitchesUntilTheBindingIsDisabled)
{
    clienttest::TempHome home;
    Ext x;
    x.Ok(R"(
        local api = Vantel.Core.Z9API.ClientApi.new()
        assert(api:EnableExtensions() == false, "a loader with scripting is installed")
        assert(api:DisableExtensions() == nil)
    )");
    // Takes the two switches off a type that scripts have already used. New objects can still be
    // made, but looking up either name, on an object or on the type itself, then gives nil.
    x.ext->DisableExtensionBinding();
    x.Ok(R"(
        local api = Vantel.Core.Z9API.ClientApi.new()
        assert(api.EnableExtensions == nil and api.DisableExtensions == nil)
        assert(Vantel.Core.Z9API.ClientApi.EnableExtensions == nil)
    )");
}

TEST(Extension, LoginSSOBridge)
{
    struct Case {
        const char* script;
        int want;
        const char* output; // null: left as it was
        const char* error;  // start of the error text, null: none
    };
    // Only a boolean first result is accepted: the string 'true' is an error, and false is a plain
    // refusal that leaves the output alone. After true, the second result becomes the output as
    // text, so 42 gives "42" and a missing one gives an empty string. error({}) shows that an
    // error value without text is still reported.
    const Case cases[] = {
        { R"(function loginSSO(n, words, vars, data)
                 assert(n == 3 and #words == 2 and words[1] == "-x" and words[2] == "y")
                 assert(vars.Z9PORT == "1666" and vars.data == data)
                 return true, "token:" .. data
             end)",
            1, "token:abc", nullptr },
        { "function loginSSO() return true, 42 end", 1, "42", nullptr },
        { "function loginSSO() return true end", 1, "", nullptr },
        { "function loginSSO() return false, 'no' end", 0, nullptr, nullptr },
        { "function loginSSO() return 'true', 'x' end", 0, nullptr, "loginSSO: " },
        { "function loginSSO() error('refused') end", 0, nullptr, "loginSSO: " },
        { "function loginSSO() error({}) end", 0, nullptr, "loginSSO: " },
        { "-- no function", 0, nullptr, "loginSSO: " },
    };
    for (const Case& c : cases) {
        Ext x;
        x.Ok(c.script);
        // Starting from "before" lets the test tell an output that was left alone from one that
        // was set to empty.
        StrBuf data("abc"), output("before");
        ClientScript::Words words { "-x", "y" };
        ClientScript::Vars vars { { "Z9PORT", "1666" }, { "data", "abc" } };
        Error e;
        // The test does not set this member, so building the host must have done it.
        ASSERT_TRUE(x.data->loginSSO) << "the bridge is installed";
        EXPECT_EQ(x.data->loginSSO(data, output, 3, words, vars, &e), c.want) << c.script;
        EXPECT_EQ(errortext::Str(output), c.output ? c.output : "before") << c.script;
        if (!c.error) {
            EXPECT_FALSE(e.Test()) << c.script << ": " << Text(e);
            continue;
        }
        EXPECT_TRUE(e.CheckId(MsgScript::ScriptRuntimeError)) << c.script;
        EXPECT_THAT(Text(e), HasSubstr(std::string("Lua runtime error:  ") + c.error)) << c.script;
        // Later calls use the same Lua state, so a failed call must not leave values on its stack.
        EXPECT_EQ(lua_gettop(x.ext->State()), 0);
    }
}

TEST(Extension, StateClosesBeforeTheCallerDataGoes)
{
    // Lives outside the block so that it outlasts the host, which is destroyed at the closing
    // brace.
    clienttest::RecordingUser user;
    {
        Ext x;
        // The global keeps the table reachable, so its finalizer runs when the state closes.
        // ClientMsg then needs both the path and the user from the caller data, so the message
        // arrives only if that data is still there.
        x.Ok(R"(keep = setmetatable({}, { __gc = function()
                    Vantel.Core.Client.ClientMsg("closing")
                end }))");
        x.data->ui = &user;
    }
    EXPECT_EQ(clienttest::Stripped(user.messages),
        std::vector<std::string> { "Client Extension message (/ext/hook.53.lua): closing" });
}

TEST(Extension, OnlyLua53IsAnExtension)
{
    Error e;
    // The constructor reports the unsupported type through the Error and still leaves an object
    // that can be called; its callbacks give an empty result.
    Extension x(Z9SCRIPT_UNKNOWN, 20191, std::nullopt, &e);
    EXPECT_THAT(Text(e), HasSubstr("Extension::Extension() bad case!"));
    Error run;
    EXPECT_FALSE(x.RunCallBack("cb", &run).has_value());
}

} // namespace
