#!/usr/bin/env bash
# Fuzzing with libFuzzer (fuzz preset: clang, coverage instrumentation, ASan and UBSan, warnings
# are errors; only the fuzz targets and the libraries they test are built, the programs with
# clang++ being the Release step's): the catalogue files (data-file headers and records, key-file
# pages), the help file, the headless key script, the CSV import and the terminal key decoder,
# 60 seconds each, all five at once. Each target starts from its corpus in tests/fuzz/corpus (the
# catalogue files are written by the plain runner); what a run finds is kept in build-fuzz, the
# repository's corpora stay as they are.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${KV_FUZZ_SECONDS:-60}
targets=(files help_file key_script key_decoder csv)

cmake --preset fuzz >/dev/null
fuzzers=(fuzz_files_runner)
for name in "${targets[@]}"; do fuzzers+=("fuzz_$name"); done
cmake --build --preset fuzz -j "$(nproc)" --target "${fuzzers[@]}"

rm -rf build-fuzz/corpus
mkdir -p build-fuzz/corpus/files
build-fuzz/tests/fuzz_files_runner --write-corpus build-fuzz/corpus/files
for name in "${targets[@]:1}"; do
  cp -r "tests/fuzz/corpus/$name" build-fuzz/corpus/
done

declare -A running
for name in "${targets[@]}"; do
  build-fuzz/fuzz_$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/crash-$name-" "build-fuzz/corpus/$name" \
    >"build-fuzz/$name.log" 2>&1 &
  running[$name]=$!
done
failed=0
for name in "${targets[@]}"; do
  if wait "${running[$name]}"; then
    echo "--- fuzz_$name, ${seconds} s: $(grep -E '^Done' "build-fuzz/$name.log")"
  else
    echo "--- fuzz_$name found a fault:"
    tail -n 60 "build-fuzz/$name.log"
    failed=1
  fi
done
exit "$failed"
