#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints one table (docs/performance.md explains
# every figure). Not run in CI (which builds the benchmarks). Needs cmake, a C++ compiler, libsqlite3-dev, strace, python3, the
# sqlite3 command-line tool and valgrind.
#   bench/run.sh [RUNS]          RUNS of each figure, the median shown (default 5)
# Environment: KV_BENCH_BUILD (build directory, default build-bench), KV_BENCH_DIR (where the
# catalogues are made, default a new directory under $TMPDIR, else /tmp; warm page cache either
# way).
# Sections: storage, strace, program, process, cli (kvtrack against the sqlite3 tool, at least 5
# paired runs, KV_BENCH_CLI_RUNS pairs if set, KV_BENCH_REPEATS times over, default 1), keys (the
# instructions of a main-menu highlight move, callgrind on a pty; needs valgrind), preview
# (bench/preview_bench.sh: the preview against the size of the listing, beside a plain cairo
# program; a few minutes for its 100,155 pages; KV_PREVIEW_BENCH_SIZES to choose).
# KV_BENCH_ONLY="cli" (or several names) runs those alone; KV_BENCH_STRACE=0 and KV_BENCH_CLI=0
# leave one out. KV_BENCH_CPUS (default 0,1; "" for none) pins every figure to those processors
# with taskset. KV_BENCH_PROGRAMS=DIR runs the cli section against the kvtrack and kvtrack-util
# of another build (one of an earlier commit, for the figures before a change).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(realpath -m "${KV_BENCH_BUILD:-build-bench}")
# Everything the bench makes lies under $TMPDIR (or /tmp): the catalogues and databases are
# removed at the end, the results directory is kept (its name is printed last).
tmp=${TMPDIR:-/tmp}
work=${KV_BENCH_DIR:-$(mktemp -d "$tmp/kvbench.XXXXXX")}
mkdir -p "$work"
out=$(mktemp -d "$tmp/kvbench-results.XXXXXX")
trap 'rm -rf "$work/storage" "$work/program" "$work/full" "$work/cli" "$work/keys" "$work/preview"; rmdir "$work" 2>/dev/null || true' EXIT

section() {
  case "$1" in
    strace) [ "${KV_BENCH_STRACE:-1}" != 0 ] || return 1 ;;
    cli) [ "${KV_BENCH_CLI:-1}" != 0 ] || return 1 ;;
  esac
  [ -z "${KV_BENCH_ONLY:-}" ] || [[ " $KV_BENCH_ONLY " == *" $1 "* ]]
}

needs() {
  echo "bench/run.sh: $1 is needed (apt-get install $2)" >&2
  exit 1
}
if section strace; then command -v strace >/dev/null || needs strace strace; fi
if section cli; then sqlite=$(command -v sqlite3) || needs "the sqlite3 tool" sqlite3; fi
pin=()
cpus=${KV_BENCH_CPUS-0,1}
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON -DKV_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" --target storage_bench program_bench process_bench \
  sqlite_cli_bench import_floor kvtrack kvtrack-util kvtrack-latin kvtrack-japanese >/dev/null
if section preview; then
  cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" --target kvtrack-pdf cairo_listing >/dev/null
fi

if section storage; then
  for size in 32767 65536; do
    echo "storage bench, $size albums, $runs runs ..." >&2
    "${pin[@]}" "$build/bench/storage_bench" "$work/storage" "$size" "$runs" \
      >"$out/storage-$size.tsv"
  done
fi
# Every system call, counted by strace between the bench's markers, in one run of 32,767 albums
# (a few minutes: SQLite's autocommit load alone makes about 400,000 calls under ptrace).
if section strace; then
  echo "system calls, 32767 albums (one run under strace) ..." >&2
  strace -f -qq -o "|awk -f bench/syscalls.awk >'$out/syscalls-32767.tsv'" \
    "$build/bench/storage_bench" "$work/storage" 32767 1 >/dev/null
fi

if section program; then
  echo "listing, terminal, start, $runs runs ..." >&2
  "${pin[@]}" "$build/bench/program_bench" "$work/program" 32767 "$runs" >"$out/program.tsv"
fi

if section process; then
  echo "the program as a process, 65,536 albums ..." >&2
  "$build/bench/program_bench" --make "$work/full" 65536
  {
    "$build/bench/process_bench" "$build/kvtrack" "$work/full" "End Enter" "$runs" start_and_exit
    # The first open of the catalogue: the album form, MODIFY, one album found by TAPEKEY, back
    # to the main menu (F10 for Ctrl-Esc), left.
    "$build/bench/process_bench" "$build/kvtrack" "$work/full" \
      'Home Enter M Enter "12345" Enter F10 End Enter' "$runs" open_lookup_and_exit
    # The whole album list printed (every album read through NAMEKEY), then the program left.
    "$build/bench/process_bench" "$build/kvtrack" "$work/full" "Home Down Enter End Enter" "$runs" \
      list_all_and_exit
  } >"$out/process.tsv"
  du -b "$work/full"/KVTRACK.* "$work/full"/CONTROL.DAT >"$out/files-65536.txt"
fi

# Whole processes against the sqlite3 tool: import, the entire listing, export in name order,
# the first open with one lookup; each figure in pairs (kvtrack's command, then sqlite3's).
if section cli; then
  cli_runs=${KV_BENCH_CLI_RUNS:-$((runs < 5 ? 5 : runs))}
  programs=$(realpath "${KV_BENCH_PROGRAMS:-$build}")
  [ -x "$programs/kvtrack" ] && [ -x "$programs/kvtrack-util" ] ||
    needs "kvtrack and kvtrack-util in $programs" "nothing: build them there"
  for repeat in $(seq 1 "${KV_BENCH_REPEATS:-1}"); do
    echo "kvtrack against the sqlite3 tool, 32767 albums, $cli_runs paired runs" \
      "(repeat $repeat) ..." >&2
    "${pin[@]}" "$build/bench/sqlite_cli_bench" "$programs/kvtrack" "$programs/kvtrack-util" \
      "$sqlite" "$work/cli" 32767 "$cli_runs" "$build/bench/import_floor" \
      >"$out/cli-32767-$repeat.tsv"
  done
fi

# The instructions of a key press: kvtrack on a pty under callgrind (bench/key_instructions.py).
if section keys; then
  command -v valgrind >/dev/null || needs valgrind valgrind
  echo "instructions of a main-menu highlight move (callgrind, a pty) ..." >&2
  mkdir -p "$work/keys"
  (cd "$work/keys" && "$build/kvtrack-util" init >/dev/null)
  python3 bench/key_instructions.py "$build/kvtrack" "$work/keys" 40 >"$out/keys.txt"
  rm -rf "$work/keys"
fi

if section preview; then
  echo "preview against the size of the listing, $runs runs ..." >&2
  bench/preview_bench.sh "$build" "$work/preview" "$runs" >"$out/preview.tsv"
fi

python3 bench/summarize.py "$out"
[ ! -f "$out/keys.txt" ] || cat "$out/keys.txt"
if [ -s "$out/preview.tsv" ]; then column -t -s "$(printf '\t')" "$out/preview.tsv"; fi
echo "(raw figures in $out)" >&2
