#!/usr/bin/env bash
# Chunk maps and gzip files beside the system's tools, on the same file in
# the same run:
#   - building a file's chunk map (chunking and digesting every chunk)
#     beside `b3sum --num-threads 1` of the whole file;
#   - writing a gzip file and reading it back beside `gzip -<level> -c`
#     and `gzip -dc`, at the same level.
#
#   bench/chunkmap_gzip_vs_tools.sh [build-dir]     (default: build/bench)
#
# CHUNKMAP_BENCH_MB    size of the chunking file in MiB (default 256; 1024
#                      for the 1 GiB comparison)
# GZIP_BENCH_MB        size of the gzip file in MiB (default 64)
# GZIP_BENCH_LEVEL     compression level of both sides (default 6)
# BENCH_RUNS           timed runs of each program (default 5; the best counts)
#
# Prints seconds and MiB/s of each side and our rate over the tool's; it
# asserts nothing about speed, but fails when the outputs disagree.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/bench}
cmb=${CHUNKMAP_BENCH_MB:-256}
gmb=${GZIP_BENCH_MB:-64}
level=${GZIP_BENCH_LEVEL:-6}
runs=${BENCH_RUNS:-5}

for tool in openssl b3sum gzip cmp; do
    command -v "$tool" >/dev/null || { echo "chunkmap_gzip_vs_tools: $tool not found" >&2; exit 1; }
done

prog=$build/bench/chunkgzipfile
if [[ ! -x $prog ]]; then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target chunkgzipfile >/dev/null
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/chunkgzipbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Pseudo-random bytes, the same every run, for chunking.
openssl enc -aes-256-ctr -nosalt -pbkdf2 -pass pass:chunk-bench </dev/zero 2>/dev/null |
    head -c $((cmb * 1024 * 1024)) >"$tmp/random" || true
# Text that compresses, for gzip: numbered lines with a little noise.
awk -v n=$((gmb * 1024 * 1024)) 'BEGIN {
    srand(1); s = 0
    while (s < n) { l = sprintf("%d the line of text number %d, %x\n", s, int(rand() * 1e6), s); printf "%s", l; s += length(l) }
}' | head -c $((gmb * 1024 * 1024)) >"$tmp/text"
cat "$tmp/random" "$tmp/text" >/dev/null

if [[ -n ${EPOCHREALTIME:-} ]]; then
    now() { echo "${EPOCHREALTIME/,/.}"; }
else
    now() { date +%s.%N; }
fi

# Best seconds of "$@" over the runs, in $best; the command's standard
# output goes to $tmp/out.
best=
timed() {
    local t0 t1 s i
    best=
    for ((i = 0; i < runs; i++)); do
        t0=$(now)
        "$@" >"$tmp/out"
        t1=$(now)
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
        best=$(awk -v a="$best" -v b="$s" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }')
    done
}

report() { # name MiB ours tool
    awk -v n="$1" -v mb="$2" -v a="$3" -v b="$4" 'BEGIN {
        printf "%-10s %8.3f s %8.0f MiB/s   %8.3f s %8.0f MiB/s   rate ours/tool %.3f\n",
            n, a, mb / a, b, mb / b, b / a }'
}

printf '%-10s %24s   %24s   (best of %d)\n' "" ours tool "$runs"
status=0

timed "$prog" map "$tmp/random"
ours=$best
timed b3sum --num-threads 1 "$tmp/random"
report "chunkmap" "$cmb" "$ours" "$best"
echo "           ($cmb MiB: chunk map beside b3sum --num-threads 1; the aim is 0.7 or more)"

timed "$prog" gzip "$level" "$tmp/text" "$tmp/ours.gz"
ours=$best
timed sh -c "gzip -$level -c '$tmp/text' > '$tmp/tool.gz'"
report "gzip -$level" "$gmb" "$ours" "$best"
gzip -dc "$tmp/ours.gz" | cmp -s - "$tmp/text" || { echo "our gzip file does not read back" >&2; status=1; }
printf '           (%s MiB of text; our file %d bytes, the tool'"'"'s %d)\n' "$gmb" \
    "$(stat -c %s "$tmp/ours.gz")" "$(stat -c %s "$tmp/tool.gz")"

timed "$prog" gunzip "$tmp/tool.gz" "$tmp/back"
ours=$best
timed sh -c "gzip -dc '$tmp/tool.gz' > '$tmp/back2'"
report "gunzip" "$gmb" "$ours" "$best"
cmp -s "$tmp/back" "$tmp/text" || { echo "the tool's gzip file read back wrong" >&2; status=1; }
exit $status
