// StrBuf appends and StrBufDict indexed variables, each beside the same work
// on the standard library, so the ratio can be read off one run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "support/strbuf.h"
#include "support/strbufdict.h"

static void BM_StrBufAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        StrBuf s;
        for (int i = 0; i < n; ++i)
            s.Append("depot/path/", 11);
        benchmark::DoNotOptimize(s.Text());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StrBufAppend)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_StdStringAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.append("depot/path/", 11);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdStringAppend)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_StrBufDictIndexed(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    StrBufDict d;
    StrRef value("//depot/main/src/file.cc");
    StrRef name("depotFile");
    for (auto _ : state) {
        d.Clear();
        for (int i = 0; i < n; ++i)
            d.SetVar(name, i, value);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(d.GetVar(name, i));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StrBufDictIndexed)->Arg(8)->Arg(32)->Arg(128);

static void BM_UnorderedMapIndexed(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::unordered_map<std::string, std::string> d;
    const std::string value("//depot/main/src/file.cc");
    for (auto _ : state) {
        d.clear();
        for (int i = 0; i < n; ++i)
            d.emplace("depotFile" + std::to_string(i), value);
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(d.find("depotFile" + std::to_string(i)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnorderedMapIndexed)->Arg(8)->Arg(32)->Arg(128);
