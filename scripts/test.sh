#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and one with address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

# Lower layers never include upper ones.
/usr/bin/python3 scripts/checklayers.py

jobs=$(nproc)
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

build "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DZ9_SANITIZE=ON -DZ9_BENCH=OFF

scripts/fuzz.sh "$root/build/fuzz"

echo "all tests passed"
