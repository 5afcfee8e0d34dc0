// View translation: 100,000 paths through views of 100, 1,000 and 10,000
// lines of includes, excludes and overlays, and the join of two 1,000-line
// views. The complexity fit printed after the translation runs shows how the
// cost per path grows with the view's length (the search trees should keep
// it near logarithmic).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "map/maptable.h"
#include "support/mapapi.h"
#include "support/strbuf.h"

namespace {

// Builds synthetic views and paths, then times translation in both directions and the joining of
// two views. FillView and PathsFor share a naming scheme of numbered projects, which is what makes
// the paths hit includes, excludes and overlays, or miss the view altogether. Their output depends
// only on the line count, so runs are comparable. The benchmarks prepare their input outside the
// timed loops and report the view's size or the share of mapped paths as counters.
constexpr int Paths = 100000;

// Line i maps one project; every fifth project leaves out its build
// directory, every seventh takes a shared library directory over it.
void FillView(MapApi& m, int lines, const char* ws)
{
    // i numbers the projects and n counts the lines inserted, which is why only n ends the loop.
    // Project 0 takes three lines, projects 1 to 4 one each and project 5 two, making nine lines
    // after six projects. The tests on n before the optional lines keep the view at exactly the
    // requested length.
    for (int i = 0, n = 0; n < lines; ++i) {
        std::string p = "//depot/proj" + std::to_string(i);
        std::string w = std::string(ws) + "/proj" + std::to_string(i);
        m.Insert(StrRef((p + "/...").c_str()), StrRef((w + "/...").c_str()), MapInclude);
        if (++n < lines && i % 5 == 0) {
            m.Insert(
                StrRef((p + "/build/...").c_str()), StrRef((w + "/build/...").c_str()), MapExclude);
            ++n;
        }
        if (n < lines && i % 7 == 0) {
            m.Insert(StrRef(("//depot/shared/lib" + std::to_string(i) + "/*.h").c_str()),
                StrRef((w + "/include/*.h").c_str()), MapOverlay);
            ++n;
        }
    }
}

std::vector<std::string> PathsFor(int lines)
{
    std::vector<std::string> v;
    v.reserve(Paths);
    unsigned r = 12345;
    // Taking one project per line overshoots on purpose of the numbering: 35 projects fill 47
    // lines, so a view of 1,000 lines holds about 745 projects while the numbers drawn run from 0
    // to 1,099. The higher ones match no line and exercise failed lookups.
    const int projects = lines;
    for (int i = 0; i < Paths; ++i) {
        r = r * 1103515245u + 12345u;
        int proj = static_cast<int>((r >> 8) % static_cast<unsigned>(projects + projects / 10));
        // Bits 4 and 5 choose the kind, apart from the bits that chose the project: about a
        // quarter are build outputs, a quarter shared headers and half sources. Build outputs are
        // excluded only for every fifth project, and headers can match only for every seventh.
        switch ((r >> 4) % 4) {
        case 0:
            v.push_back(
                "//depot/proj" + std::to_string(proj) + "/build/obj/x" + std::to_string(i) + ".o");
            break;
        case 1:
            v.push_back("//depot/shared/lib" + std::to_string(proj) + "/api" +
                std::to_string(i % 50) + ".h");
            break;
        default:
            v.push_back("//depot/proj" + std::to_string(proj) + "/src/module" +
                std::to_string(i % 97) + "/file" + std::to_string(i) + ".cc");
            break;
        }
    }
    return v;
}

void BM_MapTranslate(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    MapApi m;
    FillView(m, lines, "//ws");
    std::vector<std::string> paths = PathsFor(lines);
    // Made before the timed loop so that it measures translation alone. paths must not change
    // while these refer to its strings.
    std::vector<StrRef> refs;
    for (const std::string& p : paths)
        refs.emplace_back(p.c_str(), static_cast<unsigned>(p.size()));
    StrBuf out;
    m.Translate(refs[0], out, MapLeftRight); // disambiguates and builds the tree
    long mapped = 0;
    for (auto _ : state) {
        for (const StrRef& p : refs)
            mapped += m.Translate(p, out, MapLeftRight);
        benchmark::DoNotOptimize(mapped);
    }
    state.SetItemsProcessed(state.iterations() * Paths);
    // The complexity fit uses the view's length as N, not the number of paths, which is the same
    // for each size.
    state.SetComplexityN(m.Count());
    state.counters["view_lines"] = m.Count();
    state.counters["tree_depth"] = m.Table()->TreeDepth(LHS);
    // mapped adds up over the iterations, so it is divided by their number too: 210,000 hits in
    // three passes over 100,000 paths give 70.
    state.counters["mapped_pct"] =
        100.0 * static_cast<double>(mapped) / (static_cast<double>(state.iterations()) * Paths);
}
BENCHMARK(BM_MapTranslate)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity();

void BM_MapTranslateBack(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    MapApi m;
    FillView(m, lines, "//ws");
    std::vector<std::string> paths = PathsFor(lines);
    std::vector<StrBuf> back;
    StrBuf out;
    // Right-hand paths come from translating forwards first. Paths that do not map are dropped, so
    // the item count below uses back.size() rather than Paths.
    for (const std::string& p : paths)
        if (m.Translate(StrRef(p.c_str()), out, MapLeftRight))
            back.push_back(out);
    for (auto _ : state) {
        long n = 0;
        for (const StrBuf& p : back)
            n += m.Translate(p, out, MapRightLeft);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(back.size()));
}
BENCHMARK(BM_MapTranslateBack)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MapJoin(benchmark::State& state)
{
    MapApi depot, local;
    FillView(depot, 1000, "//ws");
    for (int i = 0; i < 1000; ++i) {
        // 3 and 1400 have no common factor, so the 1,000 numbers are all different, but out of
        // order: 466 gives 1398 and 467 gives 1. Those beyond the depot view's last project find
        // no partner in the join.
        std::string w = "//ws/proj" + std::to_string(i * 3 % 1400);
        local.Insert(StrRef((w + "/...").c_str()),
            StrRef(("/home/u/ws/p" + std::to_string(i) + "/...").c_str()), MapInclude);
    }
    // The results are dropped; calling here keeps any work that counting sets off out of the timed
    // loop.
    depot.Count();
    local.Count();
    int lines = 0;
    for (auto _ : state) {
        // The views meet at their //ws side, the right of depot and the left of local. The joined
        // map belongs to the caller, so each iteration also pays for freeing it.
        std::unique_ptr<MapApi> j(MapApi::Join(&depot, MapLeftRight, &local, MapLeftRight));
        lines = j->Count();
    }
    state.counters["result_lines"] = lines;
}
BENCHMARK(BM_MapJoin)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
