#!/usr/bin/env bash
# What a packager builds: Release with the default flags, with clang++ (the programs), warnings
# made errors, so that a warning only clang's optimiser sees stops CI instead of reaching a
# user's build. Built, not run: the dev build ran every test. g++'s Release build is the dev
# build itself (the dev preset is Release, -O3, with -g added, which changes no warning), so
# g++'s warnings at -O3 (its -Wrestrict, say) stop the first step already, the tests included.
# The tests are left out of the clang++ build to keep CI within its time on two cores; clang++
# compiles the libraries and fuzz targets in the fuzz step.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
kv_install_packages clang
for compiler in clang++; do
  dir=$(mktemp -d)
  tests=OFF
  CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_WERROR=ON \
    -DKV_BUILD_TESTS=$tests >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; echo "Release build with $compiler failed"; exit 1; }
  echo "Release build with $compiler (tests $tests): clean"
  rm -rf "$dir"
done
