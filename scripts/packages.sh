# The Debian and Ubuntu packages KIVOTRACK is built and tested with, and the one way the scripts
# install them. Sourced by scripts/test.sh, scripts/demo.sh and .ci/run (bash).

# To build both programs (ICU, and MeCab with its IPA dictionary in UTF-8, for kvtrack-util's
# import and find); cairo (with FreeType) and its font for kvtrack-util preview --pdf, and libzint
# for the barcodes of kvtrack-util labels.
KV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libicu-dev libmecab-dev
                   mecab-ipadic-utf8 libcairo2-dev fonts-dejavu-core libzint-dev)
# To build and run the tests: GoogleTest, libvterm, tmux, poppler's tools for the preview's and
# the labels', zbarimg to read the labels' barcodes back, unshare and mount for a full disk of a
# test's own (a tmpfs in a mount namespace, as root), and Chromium for the page of export --html
# (a large package, some 350 MB installed: the tests of the page are skipped without it).
KV_TEST_PACKAGES=(libgtest-dev libvterm-dev tmux poppler-utils zbar-tools util-linux mount
                  chromium)
# CI's further steps: SQLite 3 for the benchmarks it builds, clang and its libFuzzer, a private
# CUPS, the Debian package, its pages and lintian.
KV_CI_PACKAGES=(libsqlite3-dev clang libclang-rt-14-dev cups-daemon cups-client cups-core-drivers
                dpkg-dev file groff-base man-db lintian)

# kv_install_packages PACKAGE...: installs those of the packages that are not installed, with
# apt-get (through sudo when not root); nothing at all when every one is there. On a system
# without dpkg and apt-get it names what to install and goes on: the build then tells what it
# did not find.
kv_install_packages() {
  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "This is no Debian or Ubuntu system: install with its package manager what these" \
      "Debian packages hold: $*" >&2
    return 0
  fi
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} > 0)) || return 0
  local as_root=()
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      echo "Not root and no sudo: install these packages, then run this again: ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "Installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
