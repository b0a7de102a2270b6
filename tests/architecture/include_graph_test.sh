#!/usr/bin/env bash
# Each layer includes only itself and the layers below it (the order of docs/architecture.md):
# the keyed file manager in engine/ knows nothing of the catalogue in data/, screens/ nothing of
# data/, and so on up to app/. Every quoted include of every file of a layer is checked against
# the table below; one that reaches up or sideways fails the test, named with its file and line.
# The tests of the keyed file manager are held to it as well, so that they show it working alone.
# The build is held to the same table: a target of a layer's folder that links a target of a
# folder the layer may not include (LINKS, the list cmake/layer_links.cmake writes when the
# build is configured), and a layer's CMakeLists.txt that names a file of such a folder (a
# source or a file built in from there), fail it too.
set -euo pipefail
root=${1:?usage: include_graph_test.sh SOURCE_DIR [LINKS]}
links=${2:-}
[[ -z $links ]] || links=$(realpath "$links")
cd "$root"

# A layer (a folder), and what it may include besides its own files: folders, or single files.
declare -A may_include=(
  [platform]=""
  [engine]="platform"
  [screens]="platform"
  [data]="engine platform"
  [listings]="data screens engine platform"
  [form]="data screens engine platform"
  [app]="form listings data screens engine platform"
  [tools]="data engine platform"
  [tests/engine]="engine platform tests/support/device_error_doubles.h tests/support/memory_file_io.h"
)
# Headers the build makes, in no folder of the sources.
generated=" kivotrack_version.h "

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

allowed() {  # allowed LAYER PATH
  local entry
  for entry in "$1" ${may_include[$1]}; do
    [[ "$2" == "$entry" || "$2" == "$entry"/* ]] && return 0
  done
  return 1
}

# Every folder that builds a layer library has its place in the table.
for cmake_file in */CMakeLists.txt; do
  folder=${cmake_file%/CMakeLists.txt}
  if grep -q '^kv_layer(' "$cmake_file" && [[ -z ${may_include[$folder]+set} ]]; then
    fail "$folder/ builds a layer that has no place in the table of $0"
  fi
done

checked=0
for layer in "${!may_include[@]}"; do
  [[ -d "$layer" ]] || { fail "$layer/: no such folder"; continue; }
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")
    checked=$((checked + 1))
    if [[ "$included" != */* ]]; then
      [[ "$generated" == *" $included "* ]] || fail "$file:$line: \"$included\" names no folder"
    elif ! allowed "$layer" "$included"; then
      fail "$file:$line: $layer/ includes \"$included\", which is not below it"
    fi
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
             xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null || true)
done

# The build: what each layer's targets link, and the files of other folders its CMakeLists.txt
# names. Of the folders, those that build something are held to the table (tests/ and bench/
# are below none: the programs' libraries link no test double); the top, with its generated
# headers, and cmake/ are below all.
declare -A builds=()
if [[ -n $links ]]; then
  while read -r folder _ linked_folder _; do
    builds[$folder]=1
    builds[$linked_folder]=1
  done <"$links"
fi
reaches() {  # reaches LAYER FOLDER: LAYER may link or name a file of FOLDER
  [[ $2 == . ]] && return 0
  [[ -n ${may_include[$2]+set} || -n ${builds[$2]+set} ]] || return 0
  allowed "$1" "$2"
}
linked=0
if [[ -n $links ]]; then
  [[ -s $links ]] || fail "$links: no links of the build to check"
  while read -r folder target linked_folder link; do
    [[ -n ${may_include[$folder]+set} ]] || continue
    linked=$((linked + 1))
    reaches "$folder" "$linked_folder" ||
      fail "$folder/: $target links $link ($linked_folder/), which is not below it"
  done <"$links"
  ((linked > 0)) || fail "$links: no target of a layer links anything"
fi
for layer in "${!may_include[@]}"; do
  [[ -f $layer/CMakeLists.txt ]] || continue
  while IFS=: read -r line named; do
    named=${named#*/}
    reaches "$layer" "${named%%/*}" ||
      fail "$layer/CMakeLists.txt:$line: names $named, a file of ${named%%/*}/, which is not below it"
  done < <(grep -noE '\$\{(CMAKE|PROJECT)_SOURCE_DIR\}/[A-Za-z0-9_.]+(/[^ )"]*)?' \
             "$layer/CMakeLists.txt" || true)
done

if ((checked == 0)); then
  fail "no include was found to check"
fi
if ((failures > 0)); then
  echo "$failures fault(s) against the layers" >&2
  exit 1
fi
if [[ -n $links ]]; then
  echo "$checked includes and $linked links of the layers checked, every one downward"
else
  echo "$checked includes checked, every one downward"
fi
