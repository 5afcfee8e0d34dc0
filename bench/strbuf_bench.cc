// StrBuf appends and dictionary sets and gets, each beside the same work on
// the standard library in the same run: the ratio column is our time over
// the std container's.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/benchratio.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

namespace {

const size_t kTotal = 1 << 20;

// Args: piece size, 1 for a new string each round (growth included), 0 for
// one string cleared and refilled.
void BM_Append(benchmark::State& state)
{
    const size_t piece = static_cast<size_t>(state.range(0));
    const bool fresh = state.range(1) != 0;
    const std::string bytes(piece, 'p');
    const size_t n = kTotal / piece;
    StrBuf kept;
    std::string keptStd;
    const int reps = piece < 1024 ? 4 : 16;
    benchratio::Compare(
        state,
        [&] {
            StrBuf local;
            StrBuf& s = fresh ? local : kept;
            s.Clear();
            for (size_t i = 0; i < n; ++i)
                s.Append(bytes.data(), static_cast<unsigned>(piece));
            benchmark::DoNotOptimize(s.Text());
            return s.Length() == n * piece;
        },
        [&] {
            std::string local;
            std::string& s = fresh ? local : keptStd;
            s.clear();
            for (size_t i = 0; i < n; ++i)
                s.append(bytes.data(), piece);
            benchmark::DoNotOptimize(s.data());
            return s.size() == n * piece;
        },
        reps);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reps * kTotal));
}
BENCHMARK(BM_Append)->ArgsProduct({ { 16, 1024, 65536 }, { 0, 1 } })->UseManualTime()->MinTime(0.3);

// A message's worth of variables set and each read back, as a received
// message is parsed and then read: Args: the number of variables.
template <class Dict> void DictCase(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("depotFile" + std::to_string(i));
    const std::string value("//depot/main/src/file.cc");
    Dict d;
    std::unordered_map<std::string, std::string> m;
    const int reps = 2048 / n;
    benchratio::Compare(
        state,
        [&] {
            d.Clear();
            for (const std::string& k : names)
                d.SetVar(StrRef(k.c_str(), static_cast<unsigned>(k.size())),
                    StrRef(value.c_str(), static_cast<unsigned>(value.size())));
            for (const std::string& k : names)
                if (!d.GetVar(StrRef(k.c_str(), static_cast<unsigned>(k.size()))))
                    return false;
            return true;
        },
        [&] {
            m.clear();
            for (const std::string& k : names)
                m.emplace(k, value);
            for (const std::string& k : names)
                if (m.find(k) == m.end())
                    return false;
            return true;
        },
        reps);
    state.SetItemsProcessed(state.iterations() * reps * n);
}

void BM_StrBufDict(benchmark::State& state) { DictCase<StrBufDict>(state); }
void BM_StrPtrDict(benchmark::State& state) { DictCase<StrPtrDict>(state); }
BENCHMARK(BM_StrBufDict)->Arg(8)->Arg(32)->Arg(128)->UseManualTime()->MinTime(0.3);
BENCHMARK(BM_StrPtrDict)->Arg(8)->Arg(32)->Arg(128)->UseManualTime()->MinTime(0.3);

} // namespace
