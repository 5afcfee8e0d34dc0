#!/usr/bin/env bash
# Builds each libFuzzer target under fuzz/ with clang and runs it for a
# fixed number of inputs over its seed corpus (with a time cap, so a slow
# target cannot hold CI up).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/fuzz}
runs=${FUZZ_RUNS:-20000}
seconds=${FUZZ_SECONDS:-60}

shopt -s nullglob
targets=(fuzz/*_fuzz.cc)
[ ${#targets[@]} -gt 0 ] || exit 0

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ9_FUZZ=ON -DZ9_BENCH=OFF >/dev/null
ninja -C "$out" -j "$(nproc)" z9fuzz
for t in "${targets[@]}"; do
  name=$(basename "$t" .cc)
  corpus="fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $name: $runs inputs (at most ${seconds}s)"
  (cd "$work" && "$out/fuzz/$name" -runs="$runs" -max_total_time="$seconds" -timeout=30 \
     -artifact_prefix="$out/$name-" -print_final_stats=0 . >"$out/$name.log" 2>&1) ||
    { tail -50 "$out/$name.log"; exit 1; }
  rm -rf "$work"
done
