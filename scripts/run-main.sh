#!/usr/bin/env bash
# Installs what is missing, builds the library and runs the main job: a
# client that connects to the bundled stand-in server over a child's pipes,
# invokes a function and prints what came back.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ9_BENCH=OFF >/dev/null
ninja -C build/main rpcexample
build/main/rpcexample tests/peers/z9peer.py
