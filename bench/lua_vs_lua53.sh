#!/usr/bin/env bash
# The script host (both limits set) beside Debian's stand-alone lua5.3 on the
# same Lua files, in the same run: a CPU-bound loop and an allocation-heavy
# table build.
#
#   bench/lua_vs_lua53.sh [build-dir]     (default: build/bench)
#
# LUA_BENCH_SCALE  rounds in each file (default 3: a few seconds in all)
# LUA_BENCH_RUNS   timed runs of each side (default 3; the best counts)
#
# Prints file, host seconds, lua5.3 seconds and host/lua5.3; asserts nothing
# about speed, but fails when the two print different results.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/bench}
export LUA_BENCH_SCALE=${LUA_BENCH_SCALE:-3}
runs=${LUA_BENCH_RUNS:-3}

command -v lua5.3 >/dev/null || { echo "lua_vs_lua53: lua5.3 not found (scripts/setup.sh)" >&2; exit 1; }
prog=$build/bench/luahost
if [[ ! -x $prog ]]; then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target luahost -- -j4 >/dev/null
fi

# Best wall-clock seconds of `runs` runs; the output must match $want.
best() {
    local want=$1; shift
    local b="" t0 t1 out s
    for ((i = 0; i < runs; i++)); do
        t0=$(date +%s.%N)
        out=$("$@")
        t1=$(date +%s.%N)
        if [[ $out != "$want" ]]; then
            echo "lua_vs_lua53: $* printed '$out', expected '$want'" >&2
            exit 1
        fi
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        if [[ -z $b ]] || awk -v s="$s" -v b="$b" 'BEGIN { exit !(s < b) }'; then b=$s; fi
    done
    echo "$b"
}

# Lua 5.3 calls its count hook machinery on every instruction once a count
# hook is set, whatever the count; "hooked" is lua5.3 with the same hook the
# host sets (every 32768 instructions, doing nothing), to tell that cost
# from the host's own.
hook="debug.sethook(function() end, '', 32768)"
printf "%-8s %8s %8s %8s %12s %13s\n" file host lua5.3 hooked host/lua5.3 host/hooked
for f in cpu alloc; do
    file=$root/bench/lua/$f.lua
    want=$(lua5.3 "$file")
    h=$(best "$want" "$prog" "$file")
    l=$(best "$want" lua5.3 "$file")
    k=$(best "$want" lua5.3 -e "$hook" "$file")
    awk -v f="$f" -v h="$h" -v l="$l" -v k="$k" \
        'BEGIN { printf "%-8s %8.3f %8.3f %8.3f %12.2f %13.2f\n", f, h, l, k, h / l, h / k }'
done
