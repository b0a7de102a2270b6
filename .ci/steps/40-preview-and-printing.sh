#!/usr/bin/env bash
# The listing preview with its PDF output, the tape labels, the page of export --html in a
# browser, and real printing through CUPS, on the build of scripts/test.sh (build/, which .ci/run
# made with cairo, the font, libzint, poppler's tools, zbarimg, Chromium and CUPS installed). Here
# nothing of them may be skipped: a kvtrack-util without --pdf or labels, missing poppler tools,
# zbarimg or Chromium, or no cupsd fail the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
kv_install_packages libcairo2-dev fonts-dejavu-core libzint-dev poppler-utils zbar-tools \
  chromium cups-daemon cups-client cups-core-drivers

if build/kvtrack-util --help | grep "without cairo" >/dev/null ||
  ! build/kvtrack-util --help | grep "preview \[FILE\] \[--last\] --pdf" >/dev/null ||
  [ ! -e build/libkvtrack-pdf.so ]; then
  echo "build/kvtrack-util was built without cairo (no libkvtrack-pdf.so)"
  exit 1
fi
if [ ! -e build/libkvtrack-barcode.so ]; then
  echo "build/kvtrack-util was built without labels (no libkvtrack-barcode.so)"
  exit 1
fi
# A TMPDIR of the step's own that the user lp, who runs CUPS's filters, can pass through: under
# the TMPDIR given when lp can reach it, else under /tmp.
base=${TMPDIR:-/tmp}
setpriv --reuid=lp --regid=lp --clear-groups -- test -x "$base" 2>/dev/null || base=/tmp
export TMPDIR
TMPDIR=$(mktemp -d "$base/kv-printing.XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT
chmod 711 "$TMPDIR"
KV_REQUIRE_CUPS=1 ctest --test-dir build --output-on-failure -j "$(nproc)" \
  -L 'preview|cups|labels' | tee build/ctest-preview.log
ctest --test-dir build --output-on-failure -j "$(nproc)" -R '^HtmlPage\.' |
  tee -a build/ctest-preview.log
if grep -E '\*\*\*Skipped|Not Run' build/ctest-preview.log | grep -q .; then
  echo "preview, labels, page or CUPS tests were skipped"
  exit 1
fi
