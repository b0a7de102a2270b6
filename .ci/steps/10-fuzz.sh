#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang, with AddressSanitizer and UndefinedBehaviorSanitizer): the
# catalogue files (data-file headers and records, key-file pages), the help file, the headless
# key script, the CSV import and the terminal key decoder, 60 seconds each. Each target starts
# from its corpus in tests/fuzz/corpus (the catalogue files are written by the plain runner);
# what a run finds is kept in build-fuzz, the repository's corpora stay as they are.
set -euo pipefail
seconds=${KV_FUZZ_SECONDS:-60}
targets=(files help_file key_script key_decoder csv)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKV_LIBFUZZER=ON \
  -DKV_BUILD_TESTS=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

rm -rf build-fuzz/corpus
mkdir -p build-fuzz/corpus/files
build/tests/fuzz_files_runner --write-corpus build-fuzz/corpus/files
for name in "${targets[@]:1}"; do
  cp -r "tests/fuzz/corpus/$name" build-fuzz/corpus/
done

for name in "${targets[@]}"; do
  echo "--- fuzz_$name, ${seconds} s"
  if ! build-fuzz/fuzz_$name -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/crash-$name-" "build-fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1; then
    tail -n 60 "build-fuzz/$name.log"
    exit 1
  fi
  grep -E '^Done' "build-fuzz/$name.log"
done
