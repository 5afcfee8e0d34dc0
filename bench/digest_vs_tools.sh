#!/usr/bin/env bash
# The library's whole-file MD5, SHA-256 and BLAKE3 beside `openssl dgst` and
# `b3sum --num-threads 1` on the same file, in the same run.
#
#   bench/digest_vs_tools.sh [build-dir]     (default: build/bench)
#
# DIGEST_BENCH_MB    file size in MiB (default 1024)
# DIGEST_BENCH_RUNS  timed runs of each program (default 5; the best counts)
# DIGEST_BENCH_ARGS  extra options for digestfile (-l, -b 1m)
#
# The build directory is configured (Release) and digestfile built there
# when it is missing. Prints algorithm, our seconds, tool seconds and
# ours/tool; asserts nothing about speed, but fails when a digest differs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/bench}
mb=${DIGEST_BENCH_MB:-1024}
runs=${DIGEST_BENCH_RUNS:-5}
read -r -a extra <<< "${DIGEST_BENCH_ARGS:-}"

for tool in openssl b3sum; do
    command -v "$tool" >/dev/null || { echo "digest_vs_tools: $tool not found" >&2; exit 1; }
done

prog=$build/bench/digestfile
if [[ ! -x $prog ]]; then
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target digestfile >/dev/null
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/digestbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
file=$tmp/data

# The same pseudo-random bytes every run: AES-CTR of zeros under a fixed key.
echo "digest_vs_tools: making $mb MiB of pseudo-random bytes" >&2
openssl enc -aes-256-ctr -nosalt -pbkdf2 -pass pass:digest-bench </dev/zero 2>/dev/null |
    head -c $((mb * 1024 * 1024)) >"$file" || true  # openssl ends on SIGPIPE
if [[ $(stat -c %s "$file") -ne $((mb * 1024 * 1024)) ]]; then
    echo "digest_vs_tools: could not make the data file" >&2
    exit 1
fi
cat "$file" >/dev/null  # the warm-up read: both sides start from the page cache

# bash's own clock when it has one: no process started inside the timing
if [[ -n ${EPOCHREALTIME:-} ]]; then
    now() { echo "${EPOCHREALTIME/,/.}"; }
else
    now() { date +%s.%N; }
fi

# One run of "$@": its seconds in $secs, its digest (first word, lower case)
# in $digest.
secs= digest=
timed() {
    local t0 t1
    t0=$(now)
    "$@" >"$tmp/out"
    t1=$(now)
    secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    digest=$(awk 'NR == 1 { print tolower($1) }' "$tmp/out")
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

printf '%-8s %10s %10s %8s   (%d MiB, best of %d)\n' algorithm ours tool ratio "$mb" "$runs"
status=0
for alg in md5 sha256 blake3; do
    case $alg in
        md5) tool=(openssl dgst -md5 -r "$file") ;;
        sha256) tool=(openssl dgst -sha256 -r "$file") ;;
        blake3) tool=(b3sum --num-threads 1 "$file") ;;
    esac
    best_ours= best_tool= note=
    for ((i = 0; i < runs; i++)); do
        timed "$prog" "${extra[@]}" "$alg" "$file"
        best_ours=$(min "$best_ours" "$secs")
        ours=$digest
        timed "${tool[@]}"
        best_tool=$(min "$best_tool" "$secs")
        if [[ -z $ours || $ours != "$digest" ]]; then
            note="  DIGESTS DIFFER: ${ours:-none} vs $digest"
            status=1
        fi
    done
    ratio=$(awk -v a="$best_ours" -v b="$best_tool" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }')
    printf '%-8s %10.3f %10.3f %8s%s\n' "$alg" "$best_ours" "$best_tool" "$ratio" "$note"
done
exit $status
