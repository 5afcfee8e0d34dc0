// The engine's unified diff of two 200,000-line files with 1% of the lines
// changed, beside GNU diff -u on the same files in the same run; prints the
// ratio of the best times (the aim is 1.2 or less).
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/spawnquiet.h"
#include "diff/diff.h"
#include "diff/diffflags.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "sys/filesys.h"

// Generates a pair of files, times two ways of diffing them and reports how they compare.
// MakeFiles must run first because the later steps read the pair through dir. The timed functions
// leave their shortest runs in bestEngine and bestGnu, which outlive the benchmark library's
// repeated calls, so main can form the ratio once the library has finished. CompareCounts then
// diffs the pair once more with each tool, untimed, to show whether both outputs remove and add
// the same number of lines.
extern char** environ;

namespace {

std::string dir;
// Seconds, indexed by the benchmark argument: 0 for FST_TEXT, 1 for FST_BINARY. The maximum double
// means no run was timed, and main tests for it before printing.
double bestEngine[2] = { std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
double bestGnu = std::numeric_limits<double>::max();

const int kLines = 200000;

void MakeFiles()
{
    char tmpl[] = "/tmp/z9diffbenchXXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    dir = tmpl;
    FILE* a = fopen((dir + "/a").c_str(), "wb");
    FILE* b = fopen((dir + "/b").c_str(), "wb");
    unsigned x = 2026;
    for (int i = 0; i < kLines; ++i) {
        x = x * 1103515245u + 12345u;
        fprintf(a, "line %d of the first file: value %u and some text\n", i, x % 100000);
        // One line in a hundred differs: changed, removed or added to.
        if ((x >> 8) % 100 == 0) {
            switch ((x >> 16) % 3) {
            case 0:
                fprintf(b, "line %d changed in the second file\n", i);
                break;
            case 1:
                break;
            default:
                fprintf(b, "line %d of the first file: value %u and some text\n", i, x % 100000);
                fprintf(b, "a line added after %d\n", i);
            }
        } else {
            fprintf(b, "line %d of the first file: value %u and some text\n", i, x % 100000);
        }
    }
    fclose(a);
    fclose(b);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void EngineUnified(benchmark::State& state)
{
    int type = state.range(0) ? FST_BINARY : FST_TEXT;
    FILE* out = fopen("/dev/null", "wb");
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The file objects are made anew inside the timed part, so no state kept in them carries
        // over from one iteration to the next.
        FileSysUPtr fa(FileSys::Create(static_cast<FileSysType>(type)));
        FileSysUPtr fb(FileSys::Create(static_cast<FileSysType>(type)));
        fa->Set(StrRef((dir + "/a").c_str()));
        fb->Set(StrRef((dir + "/b").c_str()));
        DiffFlags flags("u");
        Error e;
        {
            // The inner scope destroys the Diff before the clock is read, so its teardown counts
            // towards the time, and the file objects it was given outlive it.
            Diff d;
            d.SetInput(fa.get(), fb.get(), flags, &e);
            if (e.Test()) {
                state.SkipWithError("input");
                break;
            }
            d.SetOutput(out);
            d.DiffWithFlags(flags);
            // Pushes out what stdio still buffers, so that writing the output is timed as well.
            fflush(out);
        }
        double s = Seconds(t0);
        if (s < bestEngine[state.range(0)])
            bestEngine[state.range(0)] = s;
    }
    fclose(out);
}

void GnuDiffUnified(benchmark::State& state)
{
    std::string a = dir + "/a", b = dir + "/b";
    // The argument vector points into a and b, so both strings must stay alive and unchanged while
    // the loop runs. The null pointer ends the list.
    char* argv[] = { const_cast<char*>("diff"), const_cast<char*>("-u"), a.data(), b.data(),
        nullptr };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (!benchtool::SpawnQuiet(argv, &pid)) {
            state.SkipWithError("cannot run diff");
            break;
        }
        int status;
        // Waiting for the child makes the time cover the whole process, from its start to its
        // exit, and reaps it before the next one is started.
        waitpid(pid, &status, 0);
        double s = Seconds(t0);
        if (s < bestGnu)
            bestGnu = s;
    }
}

} // namespace

// Few repetitions by default; more with --benchmark_min_time.
BENCHMARK(EngineUnified)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("mapped")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
// The work happens in a child process, whose CPU time is not charged to this one, so wall-clock
// time has to decide how many iterations fill the half second.
BENCHMARK(GnuDiffUnified)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

namespace {

// Lines removed and added by a unified diff, counted outside the timing.
void Count(FILE* f, long& removed, long& added)
{
    removed = added = 0;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        // The second character keeps the "---" and "+++" file headers out of the counts. No
        // generated line starts with a sign, so no changed line is mistaken for a header. Even a
        // one-character line has a terminator at line[1].
        removed += line[0] == '-' && line[1] != '-';
        added += line[0] == '+' && line[1] != '+';
    }
    free(line);
}

void CompareCounts()
{
    FileSysUPtr fa(FileSys::Create(FST_TEXT));
    FileSysUPtr fb(FileSys::Create(FST_TEXT));
    fa->Set(StrRef((dir + "/a").c_str()));
    fb->Set(StrRef((dir + "/b").c_str()));
    DiffFlags flags("u");
    Error e;
    FILE* out = tmpfile();
    {
        Diff d;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        d.SetOutput(out);
        d.DiffWithFlags(flags);
    }
    // Rewinding also flushes the pending output, so Count reads the complete diff from its start.
    rewind(out);
    long r1, a1, r2, a2;
    Count(out, r1, a1);
    fclose(out);
    FILE* gnu = popen(("diff -u '" + dir + "/a' '" + dir + "/b'").c_str(), "r");
    Count(gnu, r2, a2);
    pclose(gnu);
    printf("lines removed/added: engine %ld/%ld, GNU diff %ld/%ld\n", r1, a1, r2, a2);
}

} // namespace

int main(int argc, char** argv)
{
    MakeFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareCounts();
    // A benchmark left out by a command-line filter keeps its starting maximum, and no ratio is
    // printed for it.
    if (bestGnu < std::numeric_limits<double>::max()) {
        for (int m = 0; m < 2; ++m)
            if (bestEngine[m] < std::numeric_limits<double>::max())
                printf("best of %s engine %.1f ms, GNU diff -u %.1f ms: ratio %.2f (aim <= 1.20)\n",
                    m ? "mapped" : "buffered", bestEngine[m] * 1e3, bestGnu * 1e3,
                    bestEngine[m] / bestGnu);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
