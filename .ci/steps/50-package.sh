#!/usr/bin/env bash
# Install rules and the Debian package, from the build of scripts/test.sh (build/): cmake
# --install --strip into a scratch prefix must give both programs stripped, the help file, the
# manual pages (compressed, naming the help file under that prefix), the copyright file and the
# changelog; cpack -G DEB builds the package, lintian must find no error in it, and it is then
# installed with dpkg, started, used on a catalogue of its own, and removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$(pwd)
export DEBIAN_FRONTEND=noninteractive
source scripts/packages.sh
kv_install_packages dpkg-dev file groff-base man-db lintian libcairo2-dev fonts-dejavu-core \
  libzint-dev

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install build --prefix "$scratch/prefix" --strip >/dev/null
# kvtrack-util's modules of Latin spelling, Japanese reading, PDF and barcodes lie in
# LIBDIR/kivotrack
# (lib, or lib/<multiarch>).
module_dir=lib/kivotrack
for candidate in "$scratch"/prefix/lib/kivotrack "$scratch"/prefix/lib/*/kivotrack; do
  [ -d "$candidate" ] && { module_dir=${candidate#"$scratch/prefix/"}; break; }
done
installed=(bin/kvtrack bin/kvtrack-util "$module_dir/libkvtrack-latin.so"
           "$module_dir/libkvtrack-japanese.so" "$module_dir/libkvtrack-pdf.so"
           "$module_dir/libkvtrack-barcode.so"
           share/kvtrack/KVTRACK.HLP share/man/man1/kvtrack.1.gz
           share/man/man1/kvtrack-util.1.gz share/doc/kivotrack/copyright
           share/doc/kivotrack/changelog.gz)
for f in "${installed[@]}"; do
  [ -e "$scratch/prefix/$f" ] || { echo "cmake --install did not install $f"; exit 1; }
done
for program in kvtrack kvtrack-util; do
  file "$scratch/prefix/bin/$program" | grep -q ', stripped' ||
    { echo "cmake --install --strip left bin/$program unstripped"; exit 1; }
done
cmp data/KVTRACK.HLP "$scratch/prefix/share/kvtrack/KVTRACK.HLP"
# The installed kvtrack-util finds its modules from its own place: it spells a name in Cyrillic
# in Latin letters, and reads one in Japanese.
spelled() {  # spelled KVTRACK-UTIL: both names imported into a catalogue of its own
  local dir
  dir=$(mktemp -d "$scratch/spelled.XXXXXX")
  "$1" -C "$dir" init >/dev/null
  printf 'TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\n,\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe,A,,,\n,%s,A,,,\n' \
    $'\xe5\x9d\x82\xe6\x9c\xac\xe9\xbe\x8d\xe4\xb8\x80\xe3\x81\xae\xe6\x9b\xb2' >"$dir/in.csv"
  # Read whole, not through grep -q: a grep that ends at its match would leave the tool writing
  # its last line into a closed pipe.
  local said
  said=$("$1" -C "$dir" import "$dir/in.csv" 2>&1)
  grep -q 'transliterated as "KINO"' <<<"$said" &&
    grep -q 'transliterated as "SAKAMOTO RYUICHI NO KYOKU"' <<<"$said"
}
spelled "$scratch/prefix/bin/kvtrack-util" ||
  { echo "the installed kvtrack-util does not spell a name in Latin"; exit 1; }
# Every warning, but that a line cannot be adjusted in the installed pages: they name the help
# file under the scratch prefix, whose length is $TMPDIR's.
for page in build/man/kvtrack.1 build/man/kvtrack-util.1 "$scratch"/prefix/share/man/man1/*.1.gz; do
  unwarned=()
  [[ $page == *.gz ]] && unwarned=(-Wbreak)
  warnings=$(zcat -f "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww "${unwarned[@]}" -z 2>&1)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
help_file_named() {  # help_file_named PAGE PATH: the page, as man shows it, names PATH
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$1" 2>/dev/null | grep -F "$2" >/dev/null
}
installed_help="$scratch/prefix/share/kvtrack/KVTRACK.HLP"
help_file_named "$scratch/prefix/share/man/man1/kvtrack.1.gz" "$installed_help" ||
  { echo "the installed kvtrack(1) does not name $installed_help"; exit 1; }
version=$(sed -n 's/^project(kivotrack VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zgrep -q "KIVOTRACK $version" "$scratch/prefix/share/man/man1/kvtrack-util.1.gz" ||
  { echo "kvtrack-util(1) does not name version $version"; exit 1; }
echo "install: ${#installed[@]} files in place, programs stripped, manual pages without warnings," \
  "for this prefix and version"

(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/kivotrack_"$version"_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
# What a Debian maintainer's first look finds; an error fails the step. (As root lintian says it
# would rather not be: that line is left out.)
if said=$(lintian --fail-on error "$deb" 2>&1); then linted=0; else linted=$?; fi
grep -v 'running with root privileges' <<<"$said" || true
((linted == 0)) || { echo "lintian finds errors in $deb"; exit 1; }
echo "lintian: no error"
dpkg -i "$deb" || apt-get install -f -y -qq
trap 'dpkg -r kivotrack >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

[[ $(kvtrack --version) == "kvtrack $version" ]]
[[ $(kvtrack-util --version) == "kvtrack-util (KIVOTRACK) $version" ]]
man -w kvtrack kvtrack-util
help_file_named "$(man -w kvtrack)" /usr/share/kvtrack/KVTRACK.HLP ||
  { echo "the packaged kvtrack(1) does not name /usr/share/kvtrack/KVTRACK.HLP"; exit 1; }
cd "$scratch"
mkdir catalogue && cd catalogue
kvtrack-util init
kvtrack-util import "$top/docs/demo-albums.csv"
spelled /usr/bin/kvtrack-util || { echo "the packaged kvtrack-util does not spell in Latin"; exit 1; }
printf 'snap Home Down Enter\nEnd Enter\n' | kvtrack --script - --screen-log screen.log
grep -q "PRINT ENTIRE ALBUM LIST" screen.log
grep -qa "PAGE #  1" KVTRACK.PRN
kvtrack-util preview --pdf listing.pdf
pdfinfo listing.pdf >/dev/null 2>&1 || ! command -v pdfinfo >/dev/null ||
  { echo "the packaged kvtrack-util wrote no PDF that pdfinfo reads"; exit 1; }
# Labels, through the installed barcode module: the codes read back from the page.
[[ $(kvtrack-util labels --pdf labels.pdf --tapes 1-3) == "labels.pdf: 3 labels on 1 page" ]]
if command -v pdftoppm >/dev/null && command -v zbarimg >/dev/null; then
  pdftoppm -r 300 -gray -singlefile labels.pdf labels
  codes=$(zbarimg -q --raw labels.pgm 2>/dev/null) || true
  [[ $(sort -n <<<"$codes" | tr '\n' ' ') == "1 2 3 " ]] ||
    { echo "the packaged kvtrack-util's labels do not scan: $codes"; exit 1; }
fi
kvtrack-util check
cd "$top"

dpkg -r kivotrack >/dev/null
if [ -e /usr/bin/kvtrack ] || [ -e /usr/bin/kvtrack-util ]; then
  echo "kvtrack still installed after dpkg -r"
  exit 1
fi
echo "package: $(basename "$deb") built, installed, run and removed"
