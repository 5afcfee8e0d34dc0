// VVarTree against std::map on the same integer keys: insertion of N
// shuffled keys, and lookup of every one of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "support/strbuf.h"
#include "support/vvartree.h"

namespace {

// Supplies the tree's hooks for int elements. Copy and Delete belong together: one allocates with
// new and the other must release with the matching delete.
class IntTree : public VVarTree {
public:
    // Clearing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's Delete.
    ~IntTree() override { Clear(); }
    int Compare(const void* a, const void* b) const override
    {
        int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
        // Compares instead of subtracting, because the difference of two distant ints can overflow
        // and give the wrong sign.
        return x < y ? -1 : x > y ? 1 : 0;
    }
    void* Copy(const void* src) const override { return new int(*static_cast<const int*>(src)); }
    void Delete(void* e) const override { delete static_cast<int*>(e); }
    void Dump(void* e, StrBuf& buf) const override { buf << *static_cast<int*>(e); }
};

// The numbers 0 to n-1, each once, so no insertion meets a duplicate. The fixed seed gives both
// containers the same order in every run.
std::vector<int> Keys(int n)
{
    std::vector<int> k(n);
    std::iota(k.begin(), k.end(), 0);
    std::shuffle(k.begin(), k.end(), std::mt19937(42));
    return k;
}

void BM_VVarTreeInsert(benchmark::State& state)
{
    std::vector<int> keys = Keys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The tree is made and destroyed inside the loop, so its tear-down counts in the time, as
        // the freeing of the map does.
        IntTree t;
        for (int& k : keys)
            t.Put(&k, nullptr, VVarTree::Insert);
        benchmark::DoNotOptimize(t.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapInsert(benchmark::State& state)
{
    std::vector<int> keys = Keys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::map<int, int*> m;
        // Each value is a separately allocated int, to set beside the elements IntTree allocates
        // in Copy.
        for (int k : keys)
            m.emplace(k, new int(k));
        benchmark::DoNotOptimize(m.size());
        for (auto& kv : m)
            delete kv.second;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VVarTreeFind(benchmark::State& state)
{
    std::vector<int> keys = Keys(static_cast<int>(state.range(0)));
    IntTree t;
    for (int& k : keys)
        t.Put(&k, nullptr, VVarTree::Insert);
    // A second shuffle with another seed makes the lookup order unrelated to the insertion order,
    // so the search does not simply follow the order in which elements were added.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (auto _ : state) {
        for (int& k : keys)
            benchmark::DoNotOptimize(t.Get(&k));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdMapFind(benchmark::State& state)
{
    std::vector<int> keys = Keys(static_cast<int>(state.range(0)));
    std::map<int, int*> m;
    for (int k : keys)
        m.emplace(k, new int(k));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (auto _ : state) {
        for (int k : keys)
            benchmark::DoNotOptimize(m.find(k));
    }
    // The values are freed after the timed loop, so only the lookups are measured.
    for (auto& kv : m)
        delete kv.second;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Range multiplies by 8 by default, which gives 1024, 4096, 32768 and 262144 keys.
BENCHMARK(BM_VVarTreeInsert)->Range(1 << 10, 1 << 18);
BENCHMARK(BM_StdMapInsert)->Range(1 << 10, 1 << 18);
BENCHMARK(BM_VVarTreeFind)->Range(1 << 10, 1 << 18);
BENCHMARK(BM_StdMapFind)->Range(1 << 10, 1 << 18);
