# The album's fields for the shell tests, as kvtrack-util names them, so that a field added to
# the record takes its place in every row and key path: the CSV header export writes, a row of
# the first cells given, and the number of the form's fields after the Tape Number (the form
# goes through every field of the record, in the header's order, the Tape Number first).
# A script sources this file.
# shellcheck shell=bash

# album_csv_header UTIL: the header line, without its line end.
album_csv_header() {
  local dir header
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kvheader.XXXXXX") || return 1
  header=$("$1" -C "$dir" init >/dev/null && "$1" -C "$dir" export | head -1 | tr -d '\r')
  rm -rf "$dir"
  [[ -n $header ]] && printf '%s\n' "$header"
}

# csv_row HEADER CELL...: the cells given, in the order of the fields, the others empty.
csv_row() {
  local header=$1 row
  shift
  local -a fields
  IFS=, read -ra fields <<<"$header"
  row=$1
  shift
  local i
  for ((i = 1; i < ${#fields[@]}; i++)); do
    row+=",${1-}"
    (($# > 0)) && shift
  done
  printf '%s\n' "$row"
}

# fields_after_tape HEADER: how many fields the form goes through after the Tape Number.
fields_after_tape() {
  local -a fields
  IFS=, read -ra fields <<<"$1"
  echo $((${#fields[@]} - 1))
}
