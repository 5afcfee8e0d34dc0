// The native side of the client API's Lua bindings: the protocol limit of
// a script's connection, the binding configurations applied to every new
// object, and the serial transfer that a new Lua ClientUser carries.
#include <gtest/gtest.h>

#include <string>

#include "script/libs/z9api/clientapi.h"
#include "script/libs/z9api/clientuser.h"
#include "script/z9script.h"
#include "tests/client/clienttest.h"
#include "tests/support/errortext.h"

using clienttest::json;
using errortext::Text;

namespace {

// The value of `name` in the "protocol" message the server received.
std::string SentProtocol(int max, const char* name, const char* value)
{
    clienttest::TempHome home;
    clienttest::Peer peer(json { { "commands", json::array() } });
    ClientApiLua api(nullptr);
    api.restrictAPI(max);
    api.fSetProtocol(name, value);
    api.SetPort(peer.Port().c_str());
    Error e;
    api.Init(&e);
    EXPECT_FALSE(e.Test()) << Text(e);
    ClientUser ui;
    api.Run("info", &ui);
    api.Final(&e);
    json got = clienttest::Received(peer.Finish(), "protocol");
    return got.is_null() || !got["vars"].contains(name) ? "<unset>"
                                                        : got["vars"][name].get<std::string>();
}

TEST(ClientApiLua, ApiLimit)
{
    struct Case {
        int max;
        const char* name;
        const char* value;
        const char* sent;
    } cases[] = {
        { 0, "api", "99999", "99999" },   // no limit
        { 80, "api", "99999", "80" },     // above: capped
        { 80, "api", "79", "79" },        // below: unchanged
        { 80, "apiX", "99999", "99999" }, // only the exact name
    };
    for (auto& c : cases)
        EXPECT_EQ(SentProtocol(c.max, c.name, c.value), c.sent)
            << c.max << " " << c.name << "=" << c.value;
}

TEST(ClientApiLua, InitAndFinalResults)
{
    ClientApiLua api(nullptr);
    api.fSetPort("127.0.0.1:1");
    Error e;
    EXPECT_EQ(api.fInit(e), 1);
    EXPECT_TRUE(e.Test());
    EXPECT_STREQ(api.Null(), "");
}

class Z9ApiHost : public ::testing::Test {
protected:
    Error e;
    z9script host { Z9SCRIPT_LUA_53, 20191, &e };

    bool Run(const char* code)
    {
        Error r;
        bool ok = host.doStr(code, &r);
        EXPECT_TRUE(ok) << Text(r);
        return ok;
    }
};

TEST_F(Z9ApiHost, ClientApiConfigurationsRunInOrderOnEveryNewObject)
{
    ASSERT_FALSE(e.Test()) << Text(e);
    // Added after the bindings were made: the factory reads the list at
    // each call.
    host.ConfigBinding(Z9SCRIPT_CLIENTAPI, z9script::ClientApiCfg([](ClientApi& c) {
        c.SetPort("cfg:1666");
        c.SetUser("first");
    }),
        &e);
    host.ConfigBinding(
        Z9SCRIPT_CLIENTAPI, z9script::ClientApiCfg([](ClientApi& c) { c.SetUser("second"); }), &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    Run("local c = Vantel.Core.Z9API.ClientApi.new()\n"
        "assert(c:GetPort() == 'cfg:1666', c:GetPort())\n"
        "assert(c:GetUser() == 'second', c:GetUser())\n");
}

TEST_F(Z9ApiHost, ClientUserConfigurationsSeeTheSerialTransfer)
{
    int seen = 0;
    bool serial = false;
    host.ConfigBinding(Z9SCRIPT_CLIENTUSER, z9script::ClientUserCfg([&](ClientUserLua& ui) {
        ++seen;
        serial = dynamic_cast<ClientTransferLua*>(ui.GetTransfer()) != nullptr;
        ui.data = lbind::reference();
    }),
        &e);
    ASSERT_FALSE(e.Test()) << Text(e);
    Run("local a = Vantel.Core.Z9API.ClientUser.new()\n"
        "local b = Vantel.Core.Z9API.ClientUser.new()\n"
        "assert(a ~= b)\n");
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(serial);
}

TEST(ClientUserLua, DisableParallelTransferReplacesTheHandler)
{
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    auto* L = static_cast<lua_State*>(host.GetImpl()->getState());
    ClientUserLua ui(L, "Lua", 20191);
    EXPECT_EQ(ui.GetTransfer(), nullptr);
    ui.DisableParallelTransfer();
    ClientTransfer* first = ui.GetTransfer();
    EXPECT_NE(dynamic_cast<ClientTransferLua*>(first), nullptr);
    // The first is deleted (the sanitizer build checks it), not leaked.
    ui.DisableParallelTransfer();
    EXPECT_NE(dynamic_cast<ClientTransferLua*>(ui.GetTransfer()), nullptr);
    EXPECT_EQ(ui.IsAlive(), 1);
}

TEST(ClientUserLua, UnsetFileGivesAPlainFileOfTheType)
{
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    auto* L = static_cast<lua_State*>(host.GetImpl()->getState());
    ClientUserLua ui(L, "Lua", 20191);
    std::unique_ptr<FileSys> f(ui.File(FST_BINARY));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, FST_BINARY);
}

} // namespace
