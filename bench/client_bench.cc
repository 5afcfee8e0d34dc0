// Commands through the whole engine (ClientApi, the command ring, the
// client's dispatch table, a ClientUser) against a loopback server built on
// the library's own RpcService, beside a bare socket ping-pong of the same
// bytes; and the cost per record of a large tagged output.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchratio.h"
#include "bench/benchserver.h"
#include "bench/rawsocket.h"

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"

namespace {

using benchserver::Server;

// Counts what a command hands it and prints nothing.
class CountingUser : public ClientUser {
public:
    void Message(Error*) override { ++messages; }
    void OutputStat(StrDict*) override { ++records; }
    long long messages = 0, records = 0;
};

// A server thread on a port of its own and a connected client.
class Engine {
public:
    Engine() : server(&svc)
    {
        std::string port = benchserver::Listen(svc, &e);
        if (e.Test())
            return;
        serving = std::thread([this] {
            Error se;
            server.Connect(&se);
            if (!se.Test())
                server.Dispatch();
            server.Disconnect();
        });
        client.SetPort(port.c_str());
        client.SetCharset("none");
        client.Init(&e);
    }
    ~Engine()
    {
        Error fe;
        client.Final(&fe);
        if (serving.joinable())
            serving.join();
        svc.Unlisten();
    }

    bool Noop()
    {
        long long before = ui.messages;
        client.Run("noop", &ui);
        return ui.messages == before + 1 && !client.Dropped();
    }

    Error e;
    ClientApi client;
    CountingUser ui;
    Client* engine() { return client.GetEngine(); }

private:
    RpcService svc;
    Server server;
    std::thread serving;
};

// The bare round trip: the request's bytes one way, the answer's the other.
class PingPong {
public:
    PingPong(size_t request, size_t answer) : lb(true), req(request, 'q'), ans(answer, 'a')
    {
        echo = std::thread([this] {
            std::string in(req.size(), 0);
            while (ReadAll(lb.theirs, in.data(), in.size()))
                if (write(lb.theirs, ans.data(), ans.size()) != static_cast<ssize_t>(ans.size()))
                    break;
        });
    }
    ~PingPong()
    {
        shutdown(lb.ours, SHUT_RDWR);
        echo.join();
    }
    bool Once()
    {
        if (write(lb.ours, req.data(), req.size()) != static_cast<ssize_t>(req.size()))
            return false;
        std::string in(ans.size(), 0);
        return ReadAll(lb.ours, in.data(), in.size());
    }

private:
    static bool ReadAll(int fd, char* p, size_t n)
    {
        while (n) {
            ssize_t got = read(fd, p, n);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    benchraw::Loopback lb;
    std::string req, ans;
    std::thread echo;
};

void BM_TrivialCommand(benchmark::State& state)
{
    Engine eng;
    if (eng.e.Test()) {
        state.SkipWithError("no connection");
        return;
    }
    // The bytes of one command each way, measured on a first run.
    Client* c = eng.engine();
    long long sent = c->GetSendBytes(), got = c->GetRecvBytes();
    if (!eng.Noop()) {
        state.SkipWithError("command failed");
        return;
    }
    size_t request = static_cast<size_t>(c->GetSendBytes() - sent);
    size_t answer = static_cast<size_t>(c->GetRecvBytes() - got);
    PingPong bare(request, answer);
    const int reps = 100;
    benchratio::Compare(
        state, [&] { return eng.Noop(); }, [&] { return bare.Once(); }, reps);
    if (state.counters.count("ours_us")) {
        // Commands per second as a share of bare round trips per second.
        state.counters["rate_share"] = state.counters["base_us"] / state.counters["ours_us"];
        state.counters["request_bytes"] = static_cast<double>(request);
        state.counters["answer_bytes"] = static_cast<double>(answer);
    }
    state.SetItemsProcessed(state.iterations() * reps);
}
BENCHMARK(BM_TrivialCommand)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

void BM_TaggedOutput(benchmark::State& state)
{
    Engine eng;
    if (eng.e.Test()) {
        state.SkipWithError("no connection");
        return;
    }
    const int records = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        long long before = eng.ui.records;
        eng.client.SetVar("count", records);
        eng.client.Run("tagged", &eng.ui);
        if (eng.ui.records != before + records) {
            state.SkipWithError("records lost");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["ns_per_record"] =
        seconds * 1e9 / (static_cast<double>(state.iterations()) * records);
}
BENCHMARK(BM_TaggedOutput)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
