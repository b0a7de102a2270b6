#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints one table (docs/performance.md explains
# every figure). Not run in CI. Needs cmake, a C++ compiler, libsqlite3-dev, strace, python3.
#   bench/run.sh [RUNS]          RUNS of each figure, the median shown (default 5)
# Environment: KV_BENCH_BUILD (build directory, default build-bench), KV_BENCH_DIR (where the
# catalogues are made, default a new directory under /tmp; warm page cache either way).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(realpath -m "${KV_BENCH_BUILD:-build-bench}")
work=${KV_BENCH_DIR:-$(mktemp -d /tmp/kvbench.XXXXXX)}
mkdir -p "$work"
out="$work/results"
mkdir -p "$out"

command -v strace >/dev/null || { echo "bench/run.sh: strace is needed (apt-get install strace)"; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=ON -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target storage_bench program_bench process_bench kvtrack >/dev/null

for size in 32767 65536; do
  echo "storage bench, $size albums, $runs runs ..." >&2
  "$build/bench/storage_bench" "$work/storage" "$size" "$runs" >"$out/storage-$size.tsv"
done
# Every system call, counted by strace between the bench's markers, in one run of 32,767 albums
# (a few minutes: SQLite's autocommit load alone makes about 400,000 calls under ptrace).
if [ "${KV_BENCH_STRACE:-1}" != 0 ]; then
  echo "system calls, 32767 albums (one run under strace) ..." >&2
  strace -f -qq -o "|awk -f bench/syscalls.awk >'$out/syscalls-32767.tsv'" \
    "$build/bench/storage_bench" "$work/storage" 32767 1 >/dev/null
fi

echo "listing, terminal, start, $runs runs ..." >&2
"$build/bench/program_bench" "$work/program" 32767 "$runs" >"$out/program.tsv"

echo "the program as a process, 65,536 albums ..." >&2
"$build/bench/program_bench" --make "$work/full" 65536
{
  "$build/bench/process_bench" "$build/kvtrack" "$work/full" "End Enter" "$runs" start_and_exit
  # The whole album list printed (every album read through NAMEKEY), then the program left.
  "$build/bench/process_bench" "$build/kvtrack" "$work/full" "Home Down Enter End Enter" "$runs" \
    list_all_and_exit
} >"$out/process.tsv"
du -b "$work/full"/KVTRACK.* "$work/full"/CONTROL.DAT >"$out/files-65536.txt"

python3 bench/summarize.py "$out"
echo "(raw figures in $out)" >&2
