// A sync of many small files that the server hands to "transmit" on extra
// connections ("client-ReceiveFiles"), received by the built-in worker
// threads from a loopback server in the same process. Each worker count
// gets the same files; prints files per second and each rate as a multiple
// of the one-worker rate.
//
//   paralleltransfer [files] [bytes] [rounds]    defaults 4000 4096 3
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/loopbackserver.h"
#include "client/client.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"

namespace {

using Clock = std::chrono::steady_clock;
using Server = LoopbackRpc;

int fileCount = 4000;
std::string content;
std::string digest;
std::string root; // this round's directory
int workers = 1;
std::atomic<int> arrivals { 0 };

void userDiscover(Rpc* r, Error*) { r->Invoke("release"); }

// The parent's command: all of its files go over the extra connections.
void userSync(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    s->SetVar("token", "bench");
    s->SetVar("peer", workers);
    s->SetVar("confirm", "dm-TransferFailed");
    s->Invoke("client-ReceiveFiles");
    s->Release();
}

// One worker connection sends every workers-th file, starting at its place
// in the order of arrival.
void userTransmit(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    int k = arrivals.fetch_add(1);
    for (int i = k; i < fileCount; i += workers) {
        std::string path = root + "/d" + std::to_string(i % 64) + "/f" + std::to_string(i);
        s->SetVar("path", path.c_str());
        s->SetVar("handle", "sync");
        s->SetVar("type", "1");
        s->SetVar("perms", "rw");
        s->SetVar("digest", digest.c_str());
        s->InvokeDuplex("client-OpenFile");
        s->SetVar("handle", "sync");
        s->MakeVar("data")->Append(content.data(), static_cast<unsigned>(content.size()));
        s->InvokeDuplex("client-WriteFile");
        s->SetVar("handle", "sync");
        s->SetVar("commit", "");
        s->InvokeDuplex("client-CloseFile");
    }
    s->FlushDuplex();
    s->Release();
}

void transferFailed(Rpc*, Error*)
{
    fprintf(stderr, "the client reported a failed transfer\n");
    exit(1);
}

const RpcDispatch serverTable[] = {
    { "user-discover", userDiscover },
    { "user-sync", userSync },
    { "user-transmit", userTransmit },
    { "dm-TransferFailed", transferFailed },
    { "protocol", LoopbackProtocol },
    { nullptr, nullptr },
};

// Serves the parent's connection and then each worker's, every one on a
// thread of its own.
class ParallelServer {
public:
    explicit ParallelServer(int connections)
    {
        port = ListenLoopback(svc, serverTable, &e);
        accepting = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i) {
                auto s = std::make_unique<Server>(&svc);
                Error ae;
                s->Connect(&ae);
                if (ae.Test())
                    break;
                Server* conn = s.get();
                servers.push_back(std::move(s));
                serving.emplace_back([conn] {
                    conn->Dispatch();
                    conn->Disconnect();
                });
            }
        });
    }
    ~ParallelServer()
    {
        accepting.join();
        for (std::thread& t : serving)
            t.join();
        svc.Unlisten();
    }
    ParallelServer(const ParallelServer&) = delete;
    ParallelServer& operator=(const ParallelServer&) = delete;

    RpcService svc;
    Error e;
    std::string port;

private:
    std::thread accepting;
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<std::thread> serving;
};

double Seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Round(const std::string& base, int n, int round)
{
    workers = n;
    arrivals = 0;
    root = base + "/w" + std::to_string(n) + "r" + std::to_string(round);
    ParallelServer peer(1 + n);
    if (peer.e.Test()) {
        fprintf(stderr, "no loopback server\n");
        exit(1);
    }
    Client c;
    c.SetPort(peer.port.c_str());
    // As a parent that has learnt its character set: the workers copy it.
    c.GetEnviro()->Update("Z9CHARSET", "none");
    ClientUser ui;
    Error e;
    c.Init(&e);
    auto t0 = Clock::now();
    c.Run("sync", &ui);
    double s = Seconds(t0);
    c.Final(&e);
    long landed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        landed += entry.is_regular_file();
    if (e.Test() || c.GetErrors() || landed != fileCount) {
        fprintf(stderr, "the transfer with %d workers failed (%ld files)\n", n, landed);
        exit(1);
    }
    std::filesystem::remove_all(root);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    fileCount = argc > 1 ? atoi(argv[1]) : 4000;
    long bytes = argc > 2 ? atol(argv[2]) : 4096;
    int rounds = argc > 3 ? atoi(argv[3]) : 3;
    Z9Tunable::Set("net.maxclosewait=20");

    content = benchfiles::PseudoRandom(static_cast<size_t>(bytes));
    digest = benchfiles::Md5Hex(content);

    char tmpl[] = "/tmp/z9parallelbenchXXXXXX";
    std::string base = mkdtemp(tmpl);

    const int counts[] = { 1, 2, 4, 8 };
    double best[4] = { 1e9, 1e9, 1e9, 1e9 };
    // Rounds alternate between the counts, so a busy spell of the machine
    // does not fall on one count alone.
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 4; ++i)
            best[i] = std::min(best[i], Round(base, counts[i], r));
    std::filesystem::remove_all(base);

    printf("%d files of %ld bytes, best of %d\n", fileCount, bytes, rounds);
    for (int i = 0; i < 4; ++i)
        printf("%d worker%s: %9.0f files/s  x%.2f\n", counts[i], counts[i] > 1 ? "s" : " ",
            fileCount / best[i], best[0] / best[i]);
    return 0;
}
