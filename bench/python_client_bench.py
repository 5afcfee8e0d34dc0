#!/usr/bin/python3
"""A trivial command run() from Python through Z9API beside the same
command through ClientApi in C++, and one command answered with 100,000
tagged records turned into a list of dicts beside the C++ engine handing
the same records to a ClientUser that copies them; both against the same
loopback server (pyclientserver), alternately, in the same run. Prints the
best time of each side and the ratios Python/C++.

    bench/python_client_bench.py [build-dir]      # default build/bench

Environment: CLIENT_BENCH_ROUNDS (default 3), CLIENT_BENCH_COMMANDS
(trivial commands per round, default 2000), CLIENT_BENCH_RECORDS (default
100000).
"""

import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ensure_built(build):
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "-j4", "pyclientserver", "Z9API"], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/bench"))
    ensure_built(build)
    sys.path[:0] = [os.path.join(build, "python"), os.path.join(ROOT, "tools")]
    import Z9API

    rounds = int(os.environ.get("CLIENT_BENCH_ROUNDS", "3"))
    commands = int(os.environ.get("CLIENT_BENCH_COMMANDS", "2000"))
    records = int(os.environ.get("CLIENT_BENCH_RECORDS", "100000"))

    server = subprocess.Popen([os.path.join(build, "bench", "pyclientserver")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = "127.0.0.1:" + server.stdout.readline().split()[1]

    def cxx(what, n):
        server.stdin.write("%s %d\n" % (what, n))
        server.stdin.flush()
        seconds, messages, got = server.stdout.readline().split()
        return float(seconds), int(messages), int(got)

    def python_noop():
        z9 = Z9API.Z9Adapter(port=port, charset="none")
        z9.connect()
        t0 = time.perf_counter()
        for _ in range(commands):
            out = z9.run("noop")
        spent = time.perf_counter() - t0
        z9.disconnect()
        assert out == ["ok"], out
        return spent

    def python_tagged():
        z9 = Z9API.Z9Adapter(port=port, charset="none")
        z9.connect()
        z9.set_var("count", str(records))
        t0 = time.perf_counter()
        out = z9.run("tagged")
        spent = time.perf_counter() - t0
        z9.disconnect()
        assert len(out) == records and isinstance(out[0], dict), len(out)
        return spent

    best = {k: float("inf") for k in ("py_noop", "cxx_noop", "py_tagged", "cxx_tagged")}
    try:
        for _ in range(rounds):
            best["py_noop"] = min(best["py_noop"], python_noop())
            s, m, _ = cxx("noop", commands)
            assert m == commands
            best["cxx_noop"] = min(best["cxx_noop"], s)
            best["py_tagged"] = min(best["py_tagged"], python_tagged())
            s, _, r = cxx("tagged", records)
            assert r == records
            best["cxx_tagged"] = min(best["cxx_tagged"], s)
    finally:
        server.stdin.close()
        server.wait(timeout=30)

    print("trivial command: python %.1f us  c++ %.1f us  ratio %.3f  (goal: at most 1.20)" % (
        best["py_noop"] / commands * 1e6, best["cxx_noop"] / commands * 1e6,
        best["py_noop"] / best["cxx_noop"]))
    print("%d tagged records: python %.1f ms  c++ %.1f ms  ratio %.2f" % (
        records, best["py_tagged"] * 1e3, best["cxx_tagged"] * 1e3,
        best["py_tagged"] / best["cxx_tagged"]))


if __name__ == "__main__":
    main()
