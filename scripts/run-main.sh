#!/usr/bin/env bash
# Installs what is missing, builds the library and its Python module and
# runs the main job: a Python program that starts the bundled stand-in
# server, connects, runs a few commands and prints their results.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ9_BENCH=OFF >/dev/null
ninja -C build/main Z9API rpcexample z9example
PYTHONPATH=build/main/python:tools /usr/bin/python3 examples/z9demo.py
