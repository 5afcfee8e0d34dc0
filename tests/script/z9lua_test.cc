// The native side of the Lua client object: its state bits, the character
// set and debug setters, and what its debug output lets through.
#include <gtest/gtest.h>

#include <string>

#include "client/clientapi.h"
#include "i18n/charset.h"
#include "script/libs/z9-lua/z9lua.h"
#include "script/z9script.h"
#include "support/z9debug.h"
#include "tests/client/clienttest.h"
#include "tests/support/errortext.h"

using LuaClient = Z9Lua::Z9Lua;

namespace {

// Tests the client object from both sides: four tests call the native setters directly, and two
// run Lua code in a z9script host that creates the object with Z9.Z9.new(). Debug levels belong to
// the process and not to the object, so the tests that raise them end with them back at 0.
TEST(LuaClient, StateBits)
{
    clienttest::TempHome home;
    // 193 is 128 + 64 + 1 and 30 is 16 + 8 + 4 + 2, so the two values share no bit.
    EXPECT_EQ(LuaClient::S_INITIAL_STATE, 193);
    EXPECT_EQ(LuaClient::S_RESET_MASK, 30);
    LuaClient z;
    EXPECT_EQ(z.GetFlags(), 193);
    struct Case {
        // The wrappers give all setters one signature, since SetTrack takes a further argument.
        void (*set)(LuaClient&, bool);
        int bit;
    } cases[] = {
        { [](LuaClient& o, bool v) { o.SetTagged(v); }, LuaClient::S_TAGGED },
        { [](LuaClient& o, bool v) { o.SetStreams(v); }, LuaClient::S_STREAMS },
        { [](LuaClient& o, bool v) { o.SetGraph(v); }, LuaClient::S_GRAPH },
        { [](LuaClient& o, bool v) { o.SetTrack(v, nullptr); }, LuaClient::S_TRACK },
    };
    for (auto& c : cases) {
        // Flipping whatever the bit holds works for bits that start set and bits that start clear.
        // The XOR expects every other bit to stay: flipping a clear bit 2 would give 195.
        c.set(z, !(z.GetFlags() & c.bit));
        EXPECT_EQ(z.GetFlags(), 193 ^ c.bit) << c.bit;
        // Flips the bit back, so the next case starts from 193 again on the same object.
        c.set(z, !(z.GetFlags() & c.bit));
        EXPECT_EQ(z.GetFlags(), 193) << c.bit;
    }
}

TEST(LuaClient, Charset)
{
    clienttest::TempHome home;
    LuaClient z;
    ClientApi* api = z.GetClientApi();
    EXPECT_EQ(z.SetCharset("iso8859-1"), 0);
    EXPECT_STREQ(z.GetCharset(), "iso8859-1");
    EXPECT_TRUE(api->IsUnicode());
    EXPECT_EQ(api->GetTrans(), CharSetApi::UTF_8) << "output in UTF-8";

    EXPECT_EQ(z.SetCharset("none"), 0);
    EXPECT_FALSE(api->IsUnicode()) << "translation off";
    EXPECT_STREQ(z.GetCharset(), "iso8859-1") << "the name stays";

    // Turns translation on again, so that the unknown name below has a working setting to leave
    // alone.
    EXPECT_EQ(z.SetCharset("utf8"), 0);
    EXPECT_TRUE(api->IsUnicode());
    EXPECT_EQ(z.SetCharset("no-such-set"), -1);
    EXPECT_STREQ(z.GetCharset(), "utf8") << "an unknown name changes nothing";
    EXPECT_TRUE(api->IsUnicode());
}

TEST(LuaClient, CharsetFromTheSettings)
{
    clienttest::TempHome home;
    // Has to be saved before the object is made, because the constructor reads it.
    home.Save("Z9CHARSET", "iso8859-1");
    LuaClient z;
    EXPECT_STREQ(z.GetCharset(), "iso8859-1");
    EXPECT_TRUE(z.GetClientApi()->IsUnicode()) << "the constructor applied it";
}

TEST(LuaClient, DebugSetsTheProcessTraces)
{
    struct Case {
        // Level 8 still gives no trace, 9 turns on rpc at 5, and 11 adds ssl at 3.
        int level, rpc, ssl;
    } cases[] = { { 0, 0, 0 }, { 8, 0, 0 }, { 9, 5, 0 }, { 10, 5, 0 }, { 11, 5, 3 }, { 0, 0, 0 } };
    LuaClient z;
    for (auto& c : cases) {
        // Both traces start above 0, so an expected 0 proves that SetDebug wrote it.
        Z9Debug::SetLevel("rpc=2");
        Z9Debug::SetLevel("ssl=1");
        z.SetDebug(c.level);
        EXPECT_EQ(z.GetDebug(), c.level);
        EXPECT_EQ(z9debug.Level(DT_RPC), c.rpc) << c.level;
        EXPECT_EQ(z9debug.Level(DT_SSL), c.ssl) << c.level;
    }
}

// At debug 9 the rpc trace shows the messages, but never a secret's value.
TEST(LuaClient, TraceMasksSecrets)
{
    clienttest::TempHome home;
    clienttest::Peer peer(clienttest::json { { "commands", clienttest::json::array() } });
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    ASSERT_FALSE(e.Test()) << errortext::Text(e);
    std::string code = "local z = Z9.Z9.new()\n"
                       "z.port = '" +
        peer.Port() +
        "'\n"
        "z.password = 'pw-Secret-1'\n"
        "z:protocol('ticket', 'tk-Secret-2')\n"
        "z.debug = 9\n"
        "z:connect()\n"
        "z:run('info')\n"
        "z.debug = 0\n"
        "z:disconnect()\n"
        "seen = z.password\n";
    // Both streams are captured and joined, so the search covers the trace whichever one it uses.
    // Capturing ends before the first ASSERT, which could otherwise leave it running.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool ran = host.doStr(code.c_str(), &e);
    std::string out = testing::internal::GetCapturedStdout();
    out += testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << errortext::Text(e);
    EXPECT_NE(out.find("user-info"), std::string::npos) << "the trace is on:\n" << out;
    EXPECT_NE(out.find("ticket"), std::string::npos) << out;
    // Both the password and the ticket contain this word, so one search covers the two; the name
    // `ticket` itself must still appear.
    EXPECT_EQ(out.find("Secret"), std::string::npos) << out;
    EXPECT_EQ(z9debug.Level(DT_RPC), 0);
    // The script still reads its own password.
    ASSERT_TRUE(host.doStr("assert(seen == 'pw-Secret-1')", &e)) << errortext::Text(e);
}

} // namespace

namespace {

// Every new object's client goes through the host's configurations first.
TEST(LuaClient, NewAppliesTheBindingConfigurations)
{
    clienttest::TempHome home;
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    ASSERT_FALSE(e.Test()) << errortext::Text(e);
    std::vector<std::string> order;
    // Each function sets a different property, so finding both values shows that the second did
    // not undo the first. `order` also shows that each ran once for the one object.
    host.ClientApiBindCfgs.push_back([&order](ClientApi& c) {
        order.push_back("first");
        c.SetUser("from-the-host");
    });
    host.ClientApiBindCfgs.push_back([&order](ClientApi& c) {
        order.push_back("second");
        c.SetClient("ws-of-the-host");
    });
    ASSERT_TRUE(host.doStr("local z = Z9.Z9.new()\n"
                           "assert(z.user == 'from-the-host', z.user)\n"
                           "assert(z.client == 'ws-of-the-host', z.client)\n",
        &e))
        << errortext::Text(e);
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second" }));
}

} // namespace
