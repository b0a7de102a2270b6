#!/usr/bin/env bash
# The memory an import pays for the spelling of other scripts: peak RSS (/usr/bin/time -v) and
# elapsed time of `kvtrack-util import` of 30,000 rows into a new catalogue, the rows in code page
# 437, then one of them in Cyrillic, in Greek, in Japanese (Han and kana), one in Han without kana
# read as Japanese for a later row of its artist, and every row in Japanese; and of `find` for a
# text of each kind. docs/performance.md gives the figures. Not run in CI.
#   bench/spelling_rss.sh [KVTRACK-UTIL] [RUNS]   (default build/kvtrack-util, 5 runs: the
#                                                  median shown)
set -euo pipefail
cd "$(dirname "$0")/.."
util=$(realpath "${1:-build/kvtrack-util}")
runs=${2:-5}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian's package time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kvspelling.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

header="TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER"
ascii_rows() {  # ascii_rows N: N rows of plain ASCII
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf ",GROUP %d,ALBUM %d,ORD-%d,1990,N\n", i, i, i }'
}
{ echo "$header"; ascii_rows 30000; } >ascii.csv
{ echo "$header"; ascii_rows 29999; echo ",Тихая Гавань,Ночной Трамвай,,1987,N"; } >cyrillic.csv
{ echo "$header"; ascii_rows 29999; echo ",Όνειρο στη Θάλασσα,Λιμάνι,,1979,N"; } >greek.csv
{ echo "$header"; ascii_rows 29999; echo ",山田太郎,夜の列車,,1984,N"; } >japanese.csv
{ echo "$header"; echo ",山田太郎,音楽,,1984,N"; ascii_rows 29998; echo ",山田太郎,夜の列車,,1984,N"; } \
  >han-guessed.csv
{ echo "$header"
  awk 'BEGIN { for (i = 0; i < 30000; i++) printf ",山田太郎 %d,夜の列車 %d,,1984,N\n", i, i }'; } \
  >all-japanese.csv

# measure COMMAND...: "RSS-KiB SECONDS" of each run, one line a run
measure() {
  local i
  for ((i = 0; i < runs; i++)); do
    rm -f KVTRACK.* CONTROL.DAT
    "$util" init >/dev/null
    [ "$1" = find ] && "$util" import japanese.csv >/dev/null 2>&1
    /usr/bin/time -f "%M %e" -o time.txt "$util" "$@" >/dev/null 2>&1 || true
    tail -n 1 time.txt  # after the line "Command exited with non-zero status" of a find that finds none
  done
}
median() { sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-34s %10s %8s\n' "command" "peak KiB" "seconds"
report() {
  local label=$1 lines
  shift
  lines=$(measure "$@")
  printf '%-34s %10s %8s\n' "$label" "$(cut -d' ' -f1 <<<"$lines" | median)" \
    "$(cut -d' ' -f2 <<<"$lines" | median)"
}
report "--version" --version
for f in ascii cyrillic greek japanese han-guessed all-japanese; do
  report "import $f.csv" import "$f.csv"
done
report "find GROUP" find "GROUP 5"
report "find Гавань" find "Гавань"
report "find 山田" find "山田"
report "find 夜の列車" find "夜の列車"
