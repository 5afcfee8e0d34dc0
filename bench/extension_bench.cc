// Commands through the engine with one extension whose preCommand and
// postCommand answer PASS, beside the same commands without extensions,
// each against a loopback server of its own.
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/benchratio.h"
#include "bench/benchserver.h"

#include "client/clientapi.h"
#include "client/clientscript.h"
#include "client/clientuser.h"
#include "script/clientscriptlua.h"
#include "support/error.h"

namespace {

// Measures what an extension adds to the cost of a command by running "noop" over two live
// connections, one with the extension loaded and one without. Each Connection owns its server, its
// client and a user object that counts messages instead of showing them; Noop uses that count to
// tell whether a command worked. The benchmark writes the extension file, opens both connections,
// hands their Noop calls to benchratio::Compare and derives a rate from the counters it leaves.
class CountingUser : public ClientUser {
public:
    void Message(Error*) override { ++messages; }
    long long messages = 0;
};

// A loopback server and a client connected to it; with `extension` set,
// the client loads that file through Z9EXTENSIONS.
class Connection {
public:
    explicit Connection(const std::string& extension) : server(benchserver::table)
    {
        if (server.e.Test()) {
            e = server.e;
            return;
        }
        // The environment belongs to the whole process, so the variable is set just for this
        // client's setup and removed after Init. Otherwise the other connection could pick up the
        // extension too.
        if (!extension.empty())
            setenv("Z9EXTENSIONS", extension.c_str(), 1);
        else
            unsetenv("Z9EXTENSIONS");
        client = std::make_unique<ClientApi>();
        client->SetPort(server.port.c_str());
        client->SetCharset("none");
        if (!extension.empty())
            client->EnableExtensions(&e);
        if (!e.Test())
            client->Init(&e);
        unsetenv("Z9EXTENSIONS");
    }
    ~Connection()
    {
        Error fe;
        // The client is null when the server could not listen, because the constructor returns
        // early then.
        if (client)
            client->Final(&fe);
    }

    bool Noop()
    {
        long long before = ui.messages;
        client->Run("noop", &ui);
        // Exactly one message must arrive: if the count was 7, it must now be 8. Silence, an
        // additional message or a dropped connection makes the command count as failed.
        return ui.messages == before + 1 && !client->Dropped();
    }
    int Loaded() { return client->GetEngine()->GetExtension()->LoadedCount(); }

    // Must stay ahead of client: members are destroyed in reverse order, and the server's
    // destructor waits for a thread that serves until the client disconnects.
    LoopbackServer server;
    std::unique_ptr<ClientApi> client;
    CountingUser ui;
    Error e;
};

void BM_CommandsWithPassExtension(benchmark::State& state)
{
    ClientScriptLua::Install();
    char tmpl[] = "/tmp/z9extbench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string dir = tmpl;
    std::string file = dir + "/pass.53.lua";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before a client loads it.
    std::ofstream(file) << "local A = Vantel.Core.Client.Action\n"
                           "function preCommand() return A.PASS end\n"
                           "function postCommand() return A.PASS end\n";
    {
        // The scope closes both connections before the directory with the script is removed.
        Connection with(file);
        Connection without("");
        if (with.e.Test() || without.e.Test() || with.Loaded() != 1)
            state.SkipWithError("no connection, or the extension did not load");
        else {
            const int reps = 100;
            benchratio::Compare(
                state, [&] { return with.Noop(); }, [&] { return without.Noop(); }, reps);
            // Looking up a missing counter would insert it as zero, so its presence is tested
            // before dividing. Times turn into rates by inversion: 50 us with the extension over
            // 45 us without gives 0.90.
            if (state.counters.count("ours_us"))
                // Commands per second with the extension over those without.
                state.counters["rate_ratio"] =
                    state.counters["base_us"] / state.counters["ours_us"];
            state.SetItemsProcessed(state.iterations() * reps);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_CommandsWithPassExtension)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

} // namespace
