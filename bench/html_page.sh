#!/usr/bin/env bash
# The page of kvtrack-util export --html at 32,767 albums in headless Chromium (docs/performance.md
# explains every figure). Not run in CI (which builds the benchmarks). Needs cmake, a C++ compiler and Debian's chromium (or a
# browser named in KV_CHROMIUM).
#   bench/html_page.sh [RUNS]       RUNS page loads, each with its searches (default 5)
#   bench/html_page.sh --screenshot docs/images/html-page-phone.png
#                                   the picture of the README: the demo catalogue at 390 x 844
# Environment: KV_BENCH_BUILD (build directory, default build-bench). Everything it makes lies in
# a new directory under $TMPDIR (else /tmp), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${KV_BENCH_BUILD:-build-bench}")
command -v "${KV_CHROMIUM:-chromium}" >/dev/null ||
  { echo "bench/html_page.sh: chromium is needed (apt-get install chromium)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=ON -DKV_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target html_page_bench kvtrack-util kvtrack-latin >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/kvhtml.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ${1:-} == --screenshot ]]; then
  out=$(realpath -m "${2:?--screenshot needs the PNG file to write}")
  "$build/kvtrack-util" -C "$work" init >/dev/null
  "$build/kvtrack-util" -C "$work" import docs/demo-albums.csv >/dev/null
  "$build/kvtrack-util" -C "$work" export --html >"$work/albums.html"
  "$build/bench/html_page_bench" --screenshot "$work/albums.html" "#q=silver" "$out"
  echo "$out"
  exit 0
fi
echo "the page of 32,767 albums in $(chromium --version 2>/dev/null || echo chromium)," \
  "${1:-5} runs, medians:" >&2
"$build/bench/html_page_bench" "$build/kvtrack-util" "$work/bench" "${1:-5}"
