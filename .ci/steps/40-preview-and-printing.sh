#!/usr/bin/env bash
# The listing preview with its PDF output, and real printing through CUPS: installs libharu, the
# font, poppler's tools and CUPS, builds in build-preview and runs those suites. Here nothing of
# them may be skipped: a build without libhpdf, missing poppler tools or no cupsd fail the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
jobs=$(nproc)

apt-get install -y -qq --no-install-recommends \
  libhpdf-dev fonts-dejavu-core poppler-utils cups-daemon cups-client cups-core-drivers \
  >/dev/null

configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
cmake -S . -B build-preview -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$configure_log"
grep -q "libhpdf found" "$configure_log" || { cat "$configure_log"; exit 1; }
cmake --build build-preview -j "$jobs"
build-preview/kvtrack-util --help | grep -q "preview \[FILE\] --pdf"

KV_REQUIRE_CUPS=1 ctest --test-dir build-preview --output-on-failure -j "$jobs" -L 'preview|cups' \
  | tee build-preview/ctest.log
if grep -qE '\*\*\*Skipped|Not Run' build-preview/ctest.log; then
  echo "preview or CUPS tests were skipped"
  exit 1
fi
