#!/usr/bin/env bash
# Builds KIVOTRACK and runs every test, installing first what is missing for that (Debian and
# Ubuntu; see scripts/packages.sh).
#   scripts/test.sh                the build in build/, as a user builds it (RelWithDebInfo)
#   scripts/test.sh --preset NAME  a preset of CMakePresets.json instead: dev (build/, warnings
#                                  are errors; the developers' and CI's), release, asan
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/packages.sh

preset=
case "${1:-}" in
  "") ;;
  --preset) preset=${2:?--preset needs a name} ;;
  *) echo "usage: scripts/test.sh [--preset NAME]" >&2; exit 2 ;;
esac

kv_install_packages "${KV_BUILD_PACKAGES[@]}" "${KV_TEST_PACKAGES[@]}"
jobs=$(nproc)

if [[ -n $preset ]]; then
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
else
  new=()
  [[ -e build/CMakeCache.txt ]] || new=(-G Ninja)
  cmake -S . -B build "${new[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=ON
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
fi
