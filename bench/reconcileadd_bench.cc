// A full-mode reconcile add with digests, sizes and types through the whole
// engine against a loopback server, over a tree of small files, beside
// `find -type f -print0 | xargs -0 md5sum` on the same tree.
#include <stdio.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/benchratio.h"
#include "bench/loopbackserver.h"
#include "client/clientapi.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

// The tree: RECONCILE_BENCH_FILES files (default 100,000), 1000 to a
// directory, a few dozen bytes each; removed at exit.
class Tree {
public:
    Tree()
    {
        const char* n = getenv("RECONCILE_BENCH_FILES");
        files = n ? atoi(n) : 100000;
        char tmpl[] = "/tmp/z9reconcile.XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        root = tmpl;
        for (int i = 0; i < files; ++i) {
            std::string dir = root + "/d" + std::to_string(i / 1000);
            if (i % 1000 == 0)
                std::filesystem::create_directory(dir);
            std::ofstream(dir + "/f" + std::to_string(i) + ".txt")
                << "line one of file " << i << "\nand a second line\n";
        }
    }
    ~Tree()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    std::string root;
    int files = 0;
};

Tree& TheTree()
{
    static Tree t;
    return t;
}

std::atomic<long long> reported { 0 };

void Discover(Rpc* r, Error*) { r->Invoke("release"); }

void Add(Rpc* r, Error*)
{
    r->SetVar("dir", StrRef(TheTree().root.c_str()));
    // The whole tree is in view.
    std::string view = TheTree().root + "/...";
    r->SetVar("mapTable0", StrRef(view.c_str()));
    r->SetVar("confirm", StrRef("dm-Added"));
    for (const char* flag : { "traverse", "sendDigest", "sendFileSize", "sendType" })
        r->SetVar(flag, StrRef(""));
    r->Invoke("client-ReconcileAdd");
}

// One batch: full ones hold 999 entries, the short one ends the reply.
void Added(Rpc* r, Error*)
{
    int n = 0;
    while (r->GetVar(StrRef("file"), n))
        ++n;
    reported += n;
    if (n < 999)
        r->Invoke("release");
}

const RpcDispatch table[] = {
    { "user-discover", Discover },
    { "user-add", Add },
    { "dm-Added", Added },
    { nullptr, nullptr },
};

class QuietUser : public ClientUser {
public:
    void Message(Error*) override { ++failures; }
    void HandleError(Error*) override { ++failures; }
    int failures = 0;
};

void BM_FullAddWithDigests(benchmark::State& state)
{
    Tree& tree = TheTree();
    if (tree.root.empty()) {
        state.SkipWithError("no tree");
        return;
    }
    LoopbackServer server(table);
    if (server.e.Test()) {
        state.SkipWithError("no server");
        return;
    }
    ClientApi client;
    QuietUser ui;
    Error e;
    client.SetPort(server.port.c_str());
    client.SetCharset("none");
    client.Init(&e);
    if (e.Test()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::string tool =
        "find '" + tree.root + "' -type f -print0 | xargs -0 md5sum >/dev/null";
    auto ours = [&] {
        reported = 0;
        client.Run("add", &ui);
        return reported == tree.files && !ui.failures && !client.Dropped();
    };
    auto base = [&] { return system(tool.c_str()) == 0; };
    // Both start from the page cache.
    if (!base() || !ours()) {
        state.SkipWithError("first run failed");
        return;
    }
    benchratio::Compare(state, ours, base);
    state.counters["files"] = tree.files;
    client.Final(&e);
}
BENCHMARK(BM_FullAddWithDigests)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
