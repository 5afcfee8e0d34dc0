// A command's informational lines into a Lua ClientUser function beside the
// same lines into a C++ ClientUser, both through the whole engine from a
// loopback server built on the library's own RpcService.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench/benchratio.h"

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "script/bind/stack.h"
#include "script/libs/z9api/clientuser.h"
#include "script/z9script.h"
#include "support/error.h"

namespace {

void serverDiscover(Rpc* r, Error*) { r->Invoke("release"); }

// Sends as many info lines as the client's "count" variable asks for, then the release. Without
// the variable it sends no lines and still releases, so the command can end.
void serverLines(Rpc* r, Error*)
{
    StrPtr* countVar = r->GetVar("count");
    int count = countVar ? countVar->Atoi() : 0;
    for (int i = 0; i < count; ++i) {
        r->SetVar("level", StrRef("0"));
        r->SetVar("data", StrRef("//depot/main/src/module/file.cc#3 - edit change 1234 (text)"));
        r->Invoke("client-OutputInfo");
    }
    r->Invoke("release");
}

// The row of nulls marks the end of the table.
const RpcDispatch serverTable[] = {
    { "user-discover", serverDiscover },
    { "user-lines", serverLines },
    { nullptr, nullptr },
};

class Server : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

// Does nothing but count, so that the native side measures the engine and hardly any user code.
class CountingUser : public ClientUser {
public:
    void OutputInfo(char, const char*) override { ++lines; }
    long long lines = 0;
};

// A server thread serving one connection, and the connected client.
class Engine {
public:
    // The service is declared before the server connection that points to it, and so is built
    // first. Listening is set up before the thread starts and the client dials; on failure the
    // constructor returns early and leaves the error in e for the caller to test.
    Engine() : server(&svc)
    {
        svc.Dispatcher(serverTable);
        svc.SetEndpoint("127.0.0.1:0", &e);
        svc.Listen(&e);
        if (e.Test())
            return;
        StrBuf addr;
        svc.GetListenAddress(2, addr);
        std::string listen(addr.Text(), addr.Length());
        serving = std::thread([this] {
            // The thread has its own Error, so that e is not touched from two threads.
            Error se;
            server.Connect(&se);
            if (!se.Test())
                server.Dispatch();
            server.Disconnect();
        });
        client.SetPort(("127.0.0.1:" + listen.substr(listen.rfind(':') + 1)).c_str());
        client.SetCharset("none");
        client.Init(&e);
    }
    // The client closes first, because the server thread is still serving its connection and a
    // join before that would wait on it. The thread is joinable only if the set-up got far enough
    // to start it.
    ~Engine()
    {
        Error fe;
        client.Final(&fe);
        if (serving.joinable())
            serving.join();
        svc.Unlisten();
    }
    // The variable must be set before Run, as it travels with the command and is read by
    // serverLines.
    void Lines(int count, ClientUser* ui)
    {
        client.SetVar("count", count);
        client.Run("lines", ui);
    }

    Error e;
    ClientApi client;

private:
    RpcService svc;
    Server server;
    std::thread serving;
};

void BM_OutputInfoLuaVsNative(benchmark::State& st)
{
    const int count = static_cast<int>(st.range(0));
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    host.doStr("ui = Vantel.Core.Z9API.ClientUser.new()\n"
               "n = 0\n"
               "ui.OutputInfo = function(self, level, text) n = n + 1 end\n",
        &e);
    auto* L = static_cast<lua_State*>(host.GetImpl()->getState());
    lua_getglobal(L, "ui");
    // The Lua global keeps owning the object. Popping removes only the stack slot, and the global
    // saves it from collection, so the pointer stays usable while the host lives.
    auto* luaUi = lbind::stack<ClientUserLua*>::get(L, -1);
    lua_pop(L, 1);
    // Each side has a server and a connection of its own, so neither shares state with the other.
    Engine ours, base;
    if (e.Test() || !luaUi || ours.e.Test() || base.e.Test()) {
        st.SkipWithError("set-up failed");
        return;
    }
    CountingUser native;
    auto luaCount = [&] {
        lua_getglobal(L, "n");
        long long n = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return n;
    };
    benchratio::Compare(
        st,
        [&] {
            // The counters keep growing over the rounds, so each round checks the increase: any
            // lost or extra line makes it fail.
            long long before = luaCount();
            ours.Lines(count, luaUi);
            return luaCount() == before + count;
        },
        [&] {
            long long before = native.lines;
            base.Lines(count, &native);
            return native.lines == before + count;
        });
}

BENCHMARK(BM_OutputInfoLuaVsNative)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
