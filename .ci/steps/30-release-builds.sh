#!/usr/bin/env bash
# What a packager builds: Release with the default flags, with g++ and with clang++, the tests
# included, each with warnings made errors, so that a warning only the optimiser sees (g++'s
# -Wrestrict at -O3, say) stops CI instead of reaching a user's build. Built, not run: the dev
# build ran every test.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
kv_install_packages clang
for compiler in g++ clang++; do
  dir=$(mktemp -d)
  CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_WERROR=ON >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log"; echo "Release build with $compiler failed"; exit 1; }
  echo "Release build with $compiler: clean"
  rm -rf "$dir"
done
