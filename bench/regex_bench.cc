// Line-matching throughput over a few megabytes of generated text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/regmatch.h"

namespace {

// About 4 MB of log-like and path-like lines, the same on every run.
const std::vector<std::string>& Lines()
{
    // Built on the first call and then shared, so the benchmarks scan the same text; callers fetch
    // it before their timed loop.
    static const std::vector<std::string> lines = [] {
        static const char* words[] = { "depot", "main", "src", "lib", "client", "Server", "error",
            "warning", "sync", "file", "change", "user", "timeout", "\"quoted words\"", "'single'",
            "edit", "x86_64", "README" };
        const size_t nwords = sizeof(words) / sizeof(words[0]);
        std::vector<std::string> out;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        size_t total = 0;
        while (total < (4u << 20)) {
            std::string line = "//";
            int n = 6 + static_cast<int>(next() % 10);
            for (int i = 0; i < n; i++) {
                line += words[next() % nwords];
                line += (next() % 3) ? "/" : " ";
                // The number follows the separator and runs into the next word, as in
                // "sync/42user/".
                if (next() % 7 == 0)
                    line += std::to_string(next() % 1000);
            }
            // About one line in 50 ends in the needle, which no word in the table contains, so a
            // search passes over the rest of the line first.
            if (next() % 50 == 0)
                line += "needle";
            // The extra byte stands for the newline, which the stored line leaves out.
            total += line.size() + 1;
            out.push_back(std::move(line));
        }
        return out;
    }();
    return lines;
}

void Run(benchmark::State& state, RegMatch::regex_flags flags, const char* pattern)
{
    const std::vector<std::string>& lines = Lines();
    RegMatch m(flags);
    Error e;
    m.compile(pattern, &e);
    if (e.Test()) {
        state.SkipWithError("compile failed");
        return;
    }
    size_t bytes = 0;
    for (const std::string& l : lines)
        bytes += l.size() + 1;

    int64_t hits = 0;
    for (auto _ : state) {
        for (const std::string& l : lines)
            hits += m.matches(l.c_str(), &e);
        benchmark::DoNotOptimize(hits);
    }
    // Errors from matching gather in e and are looked at only here, outside the timed loop.
    if (e.Test())
        state.SkipWithError("match failed");
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    // hits runs over all iterations: 6000 hits in 3 passes are reported as 2000.
    state.counters["matches/pass"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_FixedString(benchmark::State& s) { Run(s, RegMatch::fixed, "needle"); }

// The same fixed-string scan with std::string::find, to read the ratio.
void BM_StdStringFind(benchmark::State& state)
{
    // find knows each line's length, while Run hands the matcher only a NUL-terminated pointer.
    const std::vector<std::string>& lines = Lines();
    size_t bytes = 0;
    for (const std::string& l : lines)
        bytes += l.size() + 1;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const std::string& l : lines)
            hits += l.find("needle") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["matches/pass"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
void BM_FixedStringIcase(benchmark::State& s)
{
    Run(s, RegMatch::fixed | RegMatch::icase, "NEEDLE");
}
void BM_Literal(benchmark::State& s) { Run(s, RegMatch::grep, "needle"); }
void BM_LiteralIcase(benchmark::State& s) { Run(s, RegMatch::grep | RegMatch::icase, "NEEDLE"); }
// Of the capitalized words only "Server" fits, as in "//depot/Server"; "README" has no lower-case
// letter after its first.
void BM_Anchored(benchmark::State& s) { Run(s, RegMatch::grep, "^//[a-z]+/[A-Z][a-z]+"); }
void BM_RequiredLiteral(benchmark::State& s) { Run(s, RegMatch::grep, ".*error.*timeout"); }
void BM_Alternation(benchmark::State& s) { Run(s, RegMatch::grep, "(sync|edit|change)/[0-9]+"); }
// A number glued to the front, as in "42user", leaves no word boundary there and so does not
// match.
void BM_WordBounded(benchmark::State& s) { Run(s, RegMatch::grep, "\\<user\\>"); }
void BM_QuotedWords(benchmark::State& s)
{
    // The leading "//" already fits the third branch, so every line matches at its first
    // character.
    Run(s, RegMatch::grep, "\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)");
}
// The text has starts for both branches but no match: the q of "quoted" is followed by u, and the
// x of "x86_64" by 8.
void BM_NoMatchScan(benchmark::State& s) { Run(s, RegMatch::grep, "[qz][qz]+|x[0-5]"); }

} // namespace

BENCHMARK(BM_FixedString);
BENCHMARK(BM_StdStringFind);
BENCHMARK(BM_FixedStringIcase);
BENCHMARK(BM_Literal);
BENCHMARK(BM_LiteralIcase);
BENCHMARK(BM_Anchored);
BENCHMARK(BM_RequiredLiteral);
BENCHMARK(BM_Alternation);
BENCHMARK(BM_WordBounded);
BENCHMARK(BM_QuotedWords);
BENCHMARK(BM_NoMatchScan);
