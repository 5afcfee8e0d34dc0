// Our way and a baseline doing the same work, timed alternately in one
// run: each iteration times both. The counters show the mean time of each
// (ours_us, base_us) and their ratio (ours / baseline), the figure the
// goals are set in; best_ratio compares the best times, which hides stalls
// but also the noise of a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace benchratio {

// Seconds for reps calls of f, or a negative value when a call failed.
template <class F> double Time(F& f, int reps)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        if (!f())
            return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ours() and base() return false on failure. Register with UseManualTime:
// the iteration time reported is ours.
template <class Ours, class Base>
void Compare(benchmark::State& st, Ours ours, Base base, int reps = 1)
{
    double bestOurs = std::numeric_limits<double>::infinity();
    double bestBase = bestOurs;
    double sumOurs = 0, sumBase = 0;
    long long rounds = 0;
    for (auto _ : st) {
        double b = Time(base, reps);
        double o = Time(ours, reps);
        if (b < 0 || o < 0) {
            st.SkipWithError(o < 0 ? "ours failed" : "baseline failed");
            return;
        }
        bestOurs = std::min(bestOurs, o);
        bestBase = std::min(bestBase, b);
        sumOurs += o;
        sumBase += b;
        ++rounds;
        st.SetIterationTime(o);
    }
    if (!rounds)
        return;
    st.counters["ours_us"] = sumOurs * 1e6 / reps / rounds;
    st.counters["base_us"] = sumBase * 1e6 / reps / rounds;
    st.counters["ratio"] = sumOurs / sumBase;
    st.counters["best_ratio"] = bestOurs / bestBase;
}

} // namespace benchratio
