#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang): the catalogue files, for a short time.
set -euo pipefail
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKV_LIBFUZZER=ON \
  -DKV_BUILD_TESTS=ON >/dev/null
cmake --build build-fuzz --target fuzz_files
mkdir -p build-fuzz/corpus
build/tests/fuzz_files_runner --write-corpus build-fuzz/corpus
build-fuzz/fuzz_files -max_total_time=25 -timeout=10 -rss_limit_mb=2048 build-fuzz/corpus
