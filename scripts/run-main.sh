#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the main example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ9_BENCH=OFF >/dev/null
ninja -C build/main z9example
build/main/z9example
