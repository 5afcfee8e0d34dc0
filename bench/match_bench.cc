// Content matching of one 5,000-line file against 32 candidates, through
// the close of a content match with a fresh reconcile handle each round,
// beside GNU diff run on the same 32 pairs: one after another for the
// unthreaded match, all at once for the match on 32 threads. Two mixes of
// candidates: "light", candidate k with k + 1 lines rewritten (moved files
// edited a little), and "heavy", with k + 1 lines in 64 rewritten (up to
// half of the file). Prints ratio (ours / diff).
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchratio.h"
#include "bench/spawnquiet.h"
#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientmatch.h"
#include "client/clientreconcile.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "sys/filesys.h"

namespace {

const int kLines = 5000;
const int kCandidates = 32;

std::string dir;
std::string received;
// Per mix: light, heavy.
std::vector<std::string> candidates[2];

void MakeFiles()
{
    char tmpl[] = "/tmp/z9matchbenchXXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    dir = tmpl;
    received = dir + "/received";
    FILE* r = fopen(received.c_str(), "wb");
    for (int i = 0; i < kLines; ++i)
        fprintf(r, "line %d of the file that went missing, with some text\n", i);
    fclose(r);
    for (int mix = 0; mix < 2; ++mix) {
        for (int k = 0; k < kCandidates; ++k) {
            std::string p = dir + "/cand" + std::to_string(mix) + "." + std::to_string(k);
            candidates[mix].push_back(p);
            FILE* c = fopen(p.c_str(), "wb");
            unsigned x = 2026u + static_cast<unsigned>(k);
            int spread = kLines / (k + 1);
            for (int i = 0; i < kLines; ++i) {
                x = x * 1103515245u + 12345u;
                bool rewritten = mix ? (x >> 10) % 64 <= static_cast<unsigned>(k) : i % spread == 7;
                if (rewritten)
                    fprintf(c, "line %d rewritten in candidate %d\n", i, k);
                else
                    fprintf(c, "line %d of the file that went missing, with some text\n", i);
            }
            fclose(c);
        }
    }
}

// One close of a content match; the chosen candidate in *best.
bool Match(Client& c, int threads, int mix, std::string* best)
{
    // A fresh handle: every candidate is read again, as diff reads it.
    delete ReconcileHandle::Get(&c);
    FileSys* f = FileSys::Create(FST_TEXT);
    f->Set(StrRef(received.c_str()));
    ClientFile cf(f);
    cf.matchDict = new StrBufDict;
    cf.matchDict->SetVar(Z9Tag::v_fromFile, "//depot/missing");
    cf.matchDict->SetVar(Z9Tag::v_key, "k");
    cf.matchDict->SetVar(Z9Tag::v_threads, threads);
    for (int k = 0; k < kCandidates; ++k) {
        cf.matchDict->SetVar(Z9Tag::v_toFile, k, StrRef(candidates[mix][k].c_str()));
        cf.matchDict->SetVar(Z9Tag::v_index, k, k);
    }
    Error e;
    clientCloseMatch(&c, &cf, &e);
    StrPtr* to = cf.matchDict->GetVar(Z9Tag::v_toFile);
    if (e.Test() || !to)
        return false;
    if (best)
        *best = to->Text();
    return true;
}

bool Diffs(int mix, bool together)
{
    std::vector<pid_t> pids;
    auto wait = [](pid_t pid) {
        int status;
        // diff exits 1 when the files differ, 2 on trouble.
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) < 2;
    };
    bool ok = true;
    for (const std::string& cand : candidates[mix]) {
        char* argv[] = { const_cast<char*>("diff"), const_cast<char*>(received.c_str()),
            const_cast<char*>(cand.c_str()), nullptr };
        pid_t pid;
        if (!benchtool::SpawnQuiet(argv, &pid))
            return false;
        if (together)
            pids.push_back(pid);
        else
            ok = wait(pid) && ok;
    }
    for (pid_t pid : pids)
        ok = wait(pid) && ok;
    return ok;
}

void BM_ContentMatch(benchmark::State& st)
{
    int threads = static_cast<int>(st.range(0));
    int mix = static_cast<int>(st.range(1));
    st.SetLabel(mix ? "heavy" : "light");
    Client c;
    benchratio::Compare(
        st, [&] { return Match(c, threads, mix, nullptr); },
        [&] { return Diffs(mix, threads > 1); });
    delete ReconcileHandle::Get(&c);
}

} // namespace

BENCHMARK(BM_ContentMatch)
    ->ArgNames({ "threads", "heavy" })
    ->ArgsProduct({ { 1, 32 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    MakeFiles();
    {
        // The candidate with the fewest rewritten lines must win.
        Client c;
        for (int mix = 0; mix < 2; ++mix) {
            std::string best;
            if (!Match(c, 32, mix, &best) || best != candidates[mix][0]) {
                fprintf(stderr, "content match chose %s, not %s\n", best.c_str(),
                    candidates[mix][0].c_str());
                return 1;
            }
        }
        delete ReconcileHandle::Get(&c);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
