#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and one with address and undefined-behaviour sanitizers; the threaded
# tests also under the thread sanitizer.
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

# The tests that run worker threads, under the thread sanitizer; only those,
# to keep the run short.
tsan_tests=(client_clientreceive_test client_clientmatch_test)
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZ9_TSAN=ON \
  -DZ9_BENCH=OFF >/dev/null
ninja -C "$root/build/tsan" -j "$jobs" "${tsan_tests[@]}"
(cd "$root/build/tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" --timeout 300 -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\.")

scripts/fuzz.sh "$root/build/fuzz"

echo "all tests passed"
