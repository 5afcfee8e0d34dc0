#!/usr/bin/env bash
# Builds each libFuzzer target under fuzz/ with clang and runs it briefly
# over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-20}

shopt -s nullglob
targets=(fuzz/*_fuzz.cc)
[ ${#targets[@]} -gt 0 ] || exit 0

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DZ9_FUZZ=ON -DZ9_BENCH=OFF >/dev/null
ninja -C "$out" -j "$(nproc)" z9fuzz
for t in "${targets[@]}"; do
  name=$(basename "$t" .cc)
  corpus="fuzz/corpus/${name%_fuzz}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzzing $name for ${seconds}s"
  "$out/fuzz/$name" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$out/$name.log" 2>&1 ||
    { tail -50 "$out/$name.log"; exit 1; }
  rm -rf "$work"
done
