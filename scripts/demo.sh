#!/usr/bin/env bash
# Builds KIVOTRACK and starts it on the demo catalogue in demo/ (made on first use from
# docs/demo-albums.csv; an existing catalogue there is never touched).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)"
mkdir -p "$top/demo"
cd "$top/demo"
if [ ! -e KVTRACK.DAT ]; then
  "$top/build/kvtrack-util" init
  "$top/build/kvtrack-util" import "$top/docs/demo-albums.csv"
fi
export KVTRACK_PRINTER="${KVTRACK_PRINTER:-$top/demo/KVTRACK.PRN}"
exec "$top/build/kvtrack"
