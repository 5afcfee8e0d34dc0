#!/usr/bin/python3
"""100,000 depot paths through a 1,000-line view: from Python through
Z9API.Z9Map, beside the same view and paths through MapApi in C++
(map_bench's BM_MapTranslate/1000), in the same run. Prints both times and
the ratio Python/C++.

    bench/map_python_vs_cpp.py [build-dir]      # default build/bench

Environment: MAP_BENCH_RUNS, timed runs of the Python side (default 3).
"""

import json
import os
import subprocess
import sys
import time

PATHS = 100000
LINES = 1000

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fill_view(m, lines, ws):
    """The lines of map_bench's FillView, in its order."""
    i = n = 0
    while n < lines:
        p = "//depot/proj%d" % i
        w = "%s/proj%d" % (ws, i)
        m.insert(p + "/...", w + "/...")
        n += 1
        if n < lines and i % 5 == 0:
            m.insert("-" + p + "/build/...", w + "/build/...")
            n += 1
        if n < lines and i % 7 == 0:
            m.insert("+//depot/shared/lib%d/*.h" % i, w + "/include/*.h")
            n += 1
        i += 1


def paths_for(lines):
    """map_bench's PathsFor: the same generator, the same paths."""
    v = []
    r = 12345
    projects = lines + lines // 10
    for i in range(PATHS):
        r = (r * 1103515245 + 12345) & 0xFFFFFFFF
        proj = (r >> 8) % projects
        kind = (r >> 4) % 4
        if kind == 0:
            v.append("//depot/proj%d/build/obj/x%d.o" % (proj, i))
        elif kind == 1:
            v.append("//depot/shared/lib%d/api%d.h" % (proj, i % 50))
        else:
            v.append("//depot/proj%d/src/module%d/file%d.cc" % (proj, i % 97, i))
    return v


def ensure_built(build):
    bench = os.path.join(build, "bench", "map_bench")
    module_dir = os.path.join(build, "python")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "-j4", "map_bench", "Z9API"], check=True,
                   stdout=subprocess.DEVNULL)
    return bench, module_dir


def cpp_side(bench):
    out = subprocess.run([bench, "--benchmark_filter=^BM_MapTranslate/%d/" % LINES,
                          "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    run = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale, run["mapped_pct"], int(run["view_lines"])


def python_side(runs):
    import Z9
    m = Z9.Map()
    fill_view(m, LINES, "//ws")
    paths = paths_for(LINES)
    m.translate(paths[0])  # resolves the view and builds its tree, as the C++ side does
    best = None
    mapped = 0
    for _ in range(runs):
        start = time.perf_counter()
        mapped = 0
        translate = m.translate
        for p in paths:
            if translate(p) is not None:
                mapped += 1
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, 100.0 * mapped / PATHS, m.count()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bench"))
    bench, module_dir = ensure_built(build)
    sys.path[:0] = [module_dir, os.path.join(ROOT, "tools")]
    runs = int(os.environ.get("MAP_BENCH_RUNS", "3"))

    cpp_time, cpp_pct, cpp_lines = cpp_side(bench)
    py_time, py_pct, py_lines = python_side(runs)
    if (cpp_lines, round(cpp_pct, 3)) != (py_lines, round(py_pct, 3)):
        print("mismatch: C++ view %d lines, %.3f%% mapped; Python view %d lines, %.3f%% mapped"
              % (cpp_lines, cpp_pct, py_lines, py_pct))
        return 1
    print("view of %d lines, %d paths, %.1f%% mapped" % (py_lines, PATHS, py_pct))
    print("C++    MapApi::Translate   %8.2f ms" % (cpp_time * 1e3))
    print("Python Z9Map.translate     %8.2f ms" % (py_time * 1e3))
    print("ratio Python/C++           %8.2f" % (py_time / cpp_time))
    return 0


if __name__ == "__main__":
    sys.exit(main())
