#!/usr/bin/env bash
# What a packager builds: Release with the default flags, with g++ (the tests included) and with
# clang++ (the programs), each with warnings made errors, so that a warning only the optimiser
# sees (g++'s -Wrestrict at -O3, say) stops CI instead of reaching a user's build. Built, not
# run: the dev build ran every test. The tests are left out of the clang++ build to keep CI
# within its time on two cores; clang++ compiles the libraries and fuzz targets in the fuzz step.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
kv_install_packages clang
for compiler in g++ clang++; do
  dir=$(mktemp -d)
  tests=ON
  [[ $compiler == clang++ ]] && tests=OFF
  CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_WERROR=ON \
    -DKV_BUILD_TESTS=$tests >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; echo "Release build with $compiler failed"; exit 1; }
  echo "Release build with $compiler (tests $tests): clean"
  rm -rf "$dir"
done
