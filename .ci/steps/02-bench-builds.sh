#!/usr/bin/env bash
# The benchmarks of bench/ built, never run (their figures are taken by hand, bench/run.sh), in
# build/ beside the libraries scripts/test.sh made there: a change of an interface they use
# stops CI instead of leaving them to rot. The target `bench` is every program of bench/; on two
# cores this takes some ten seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
kv_install_packages libsqlite3-dev
cmake -S . -B build -DKV_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)" --target bench
