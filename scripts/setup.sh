#!/usr/bin/env bash
# Installs every Debian package the library, its tests and its benchmarks need.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libssl-dev zlib1g-dev librust-blake3-dev
  liblua5.3-dev lua5.3 lua-cjson lua-cjson-dev lua-argparse
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
  python3-dev python3-pytest
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  b3sum diffutils git openssl unicode-data
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
