// Trivial commands through Z9.Z9:run from a script beside the same commands
// through the C++ engine (ClientApi::Run into a ClientUser), both against
// the loopback server of the client-engine benchmark.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

#include "bench/benchratio.h"
#include "bench/benchserver.h"

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "script/z9script.h"
#include "support/error.h"

namespace {

// Counts messages so that the benchmark can check that every command gave exactly one.
class CountingUser : public ClientUser {
public:
    void Message(Error*) override { ++messages; }
    long long messages = 0;
};

// Runs n commands in the script; true when each gave its one output item.
const char* const script = "z = Z9.Z9.new()\n"
                           "z.port = port\n"
                           "z.exception_level = 1\n"
                           "assert(z:connect())\n"
                           "function noops(n)\n"
                           "  for i = 1, n do\n"
                           "    local out = z:run('noop')\n"
                           "    if #out ~= 1 then return false end\n"
                           "  end\n"
                           "  return true\n"
                           "end\n";

void BM_TrivialCommandLuaVsNative(benchmark::State& st)
{
    const int reps = static_cast<int>(st.range(0));
    // A server for each side, so the script and the C++ client do not share a connection or a
    // serving thread.
    LoopbackServer luaPeer(benchserver::table);
    LoopbackServer nativePeer(benchserver::table);
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    // The port is assigned ahead of the script because the script reads that global as it loads.
    // It also connects there, which keeps the connection set-up out of the timed part.
    std::string setup = "port = '" + luaPeer.port + "'\n" + script;
    if (luaPeer.e.Test() || nativePeer.e.Test() || e.Test() || !host.doStr(setup.c_str(), &e)) {
        st.SkipWithError("set-up failed");
        return;
    }
    auto* L = static_cast<lua_State*>(host.GetImpl()->getState());
    ClientApi client;
    client.SetPort(nativePeer.port.c_str());
    client.SetCharset("none");
    client.Init(&e);
    CountingUser ui;
    if (e.Test()) {
        st.SkipWithError("no connection");
        return;
    }
    benchratio::Compare(
        st,
        [&] {
            lua_getglobal(L, "noops");
            lua_pushinteger(L, reps);
            // lua_pcall takes the function and its argument off the stack and leaves one value,
            // the result or an error message, so the single pop below is right in both cases. A
            // script error counts as a failed round.
            bool ok = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
            lua_pop(L, 1);
            return ok;
        },
        [&] {
            // Checked after each command, not once at the end, so a missing message cannot be made
            // up for by an extra one later. The script checks its output per command as well.
            for (int i = 0; i < reps; ++i) {
                long long before = ui.messages;
                client.Run("noop", &ui);
                if (ui.messages != before + 1 || client.Dropped())
                    return false;
            }
            return true;
        });
    // The rates are worked out only if the comparison stored its times. They are in microseconds
    // for a whole batch: 200 commands in 4000 us make 50000 a second.
    if (st.counters.count("ours_us")) {
        st.counters["lua_cmds_per_s"] = reps * 1e6 / st.counters["ours_us"];
        st.counters["cpp_cmds_per_s"] = reps * 1e6 / st.counters["base_us"];
    }
    // Both connections are closed after the comparison, outside the timed functions.
    host.doStr("z:disconnect()", &e);
    client.Final(&e);
}
BENCHMARK(BM_TrivialCommandLuaVsNative)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
