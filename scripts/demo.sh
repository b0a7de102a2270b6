#!/usr/bin/env bash
# Builds KIVOTRACK and starts it on the demo catalogue in demo/ (made on first use from
# docs/demo-albums.csv; an existing catalogue there is never touched). What the build needs and
# is missing is installed first (Debian and Ubuntu; see scripts/packages.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/packages.sh"
kv_install_packages "${KV_BUILD_PACKAGES[@]}"

# The build of scripts/test.sh, in build/; made without the tests when it is not there yet, so
# that the demo needs none of their packages.
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[[ -e $top/build/CMakeCache.txt ]] || configure+=(-G Ninja -DKV_BUILD_TESTS=OFF)
cmake -S "$top" -B "$top/build" "${configure[@]}" >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target kvtrack kvtrack-util

mkdir -p "$top/demo"
cd "$top/demo"
if [ ! -e KVTRACK.DAT ]; then
  "$top/build/kvtrack-util" init
  "$top/build/kvtrack-util" import "$top/docs/demo-albums.csv"
fi
export KVTRACK_PRINTER="${KVTRACK_PRINTER:-$top/demo/KVTRACK.PRN}"
exec "$top/build/kvtrack"
