#!/usr/bin/env bash
# Install rules and the Debian package: cmake --install into a scratch prefix must give both
# programs, the help file and the manual pages; cpack -G DEB builds the package, which is then
# installed with dpkg, started, used on a catalogue of its own, and removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
export DEBIAN_FRONTEND=noninteractive
jobs=$(nproc)

apt-get install -y -qq --no-install-recommends \
  dpkg-dev file groff-base man-db libhpdf-dev fonts-dejavu-core >/dev/null

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF \
  >/dev/null
cmake --build build-package -j "$jobs"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install build-package --prefix "$scratch/prefix" >/dev/null
for f in bin/kvtrack bin/kvtrack-util share/kvtrack/KVTRACK.HLP share/man/man1/kvtrack.1 \
  share/man/man1/kvtrack-util.1; do
  [ -e "$scratch/prefix/$f" ] || { echo "cmake --install did not install $f"; exit 1; }
done
cmp form/KVTRACK.HLP "$scratch/prefix/share/kvtrack/KVTRACK.HLP"
for page in docs/man/kvtrack.1 docs/man/kvtrack-util.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
echo "install: 5 files in place, manual pages without warnings"

(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/kivotrack_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
dpkg -i "$deb" || apt-get install -f -y -qq
trap 'dpkg -r kivotrack >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

kvtrack --version
kvtrack-util --version
man -w kvtrack kvtrack-util
cd "$scratch"
mkdir catalogue && cd catalogue
kvtrack-util init
kvtrack-util import "$top/docs/demo-albums.csv"
printf 'snap Home Down Enter\nEnd Enter\n' | kvtrack --script - --screen-log screen.log
grep -q "PRINT ENTIRE ALBUM LIST" screen.log
grep -qa "PAGE #  1" KVTRACK.PRN
kvtrack-util preview --pdf listing.pdf
kvtrack-util check
cd "$top"

dpkg -r kivotrack >/dev/null
if [ -e /usr/bin/kvtrack ] || [ -e /usr/bin/kvtrack-util ]; then
  echo "kvtrack still installed after dpkg -r"
  exit 1
fi
echo "package: $(basename "$deb") built, installed, run and removed"
