#!/usr/bin/env bash
# kvtrack-util preview against the size of the listing: the text and the PDF of the entire
# listing of 1,000, 8,000 and 32,767 albums, and of 165 such listings of 32,767 albums one after
# the other (100,155 pages), beside bench/cairo_listing (the plain cairo program that draws the
# same pages) and, when given, another kvtrack-util (an earlier build, to compare before and
# after). Peak RSS of each run from /usr/bin/time -v, wall time from bash's clock around it (the
# start of /usr/bin/time included, the same for every command), the median of RUNS runs.
#   bench/preview_bench.sh BUILD WORK RUNS [OTHER_KVTRACK_UTIL]
# BUILD holds kvtrack, kvtrack-util (with its modules) and bench/cairo_listing; WORK is where the
# catalogues, listings and PDFs are made (about 1.2 GB for the 100,155 pages), removed at the end.
# KV_PREVIEW_BENCH_SIZES="1000 8000" leaves out the others ("pages" names the 100,155 pages).
set -euo pipefail
build=$1 work=$2 runs=$3 other=${4:-}
sizes=${KV_PREVIEW_BENCH_SIZES:-1000 8000 32767 pages}
mkdir -p "$work"
trap 'rm -rf "$work"/preview-*' EXIT

# The albums: names from 5,000 groups and 900 album names, as the other benches draw them, from
# a fixed seed (an LCG of awk's own, so every awk gives the same file).
albums_csv() {
  awk -v n="$1" 'BEGIN {
    s = 20240611; print "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER"
    split("ZERO BELLS VELVET CANYON NORTH RIVER SILVER HARBOUR ECHO LANTERN", w, " ")
    for (i = 1; i <= n; i++) {
      s = (s * 1103515245 + 12345) % 2147483648; g = s % 5000
      s = (s * 1103515245 + 12345) % 2147483648; a = s % 900
      printf "%d,%s %s %04d,%s %s %03d,CD-%05d,%d,%s\n", i, w[g % 10 + 1], w[(g / 10) % 10 + 1], g,
        w[a % 10 + 1], w[(a / 10) % 10 + 1], a, (s / 7) % 100000, 1950 + s % 75, substr("YN ", s % 3 + 1, 1)
    }
  }'
}

# A catalogue of N albums and its entire listing, printed by the program (once).
listing() {
  local n=$1 dir="$work/preview-$1"
  if [ -e "$dir/listing.prn" ]; then
    echo "$dir/listing.prn"
    return
  fi
  mkdir -p "$dir"
  albums_csv "$n" >"$dir/albums.csv"
  (cd "$dir" && "$build/kvtrack-util" init >/dev/null && "$build/kvtrack-util" import albums.csv >/dev/null &&
    printf 'Home Down Enter\nEnd Enter\n' >keys.txt &&
    KVTRACK_PRINTER=listing.prn "$build/kvtrack" --script keys.txt --screen-log /dev/null)
  echo "$dir/listing.prn"
}

# measure LABEL COMMAND...: the median wall seconds and peak RSS (KiB) of RUNS runs.
measure() {
  local label=$1
  shift
  local walls=() rss=() i
  for ((i = 0; i < runs; ++i)); do
    local start=$EPOCHREALTIME
    /usr/bin/time -v -o "$work/preview-time.txt" "$@" >/dev/null 2>"$work/preview-err.txt" ||
      { echo "$label: $* failed: $(cat "$work/preview-err.txt")" >&2; return 1; }
    walls+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", b - a}')")
    rss+=("$(awk -F': ' '/Maximum resident/ {print $2}' "$work/preview-time.txt")")
  done
  printf '%s\t%s\t%s\n' "$label" \
    "$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')" \
    "$(printf '%s\n' "${rss[@]}" | sort -g | awk '{v[NR] = $1} END {printf "%.1f MiB", v[int((NR + 1) / 2)] / 1024}')"
}

printf 'figure\twall s (median)\tpeak RSS (median)\n'
for size in $sizes; do
  if [ "$size" = pages ]; then
    one=$(listing 32767)
    stream="$work/preview-pages.prn"
    : >"$stream"
    for ((i = 0; i < 165; ++i)); do cat "$one" >>"$stream"; done
    what="165 listings of 32767 albums"
  else
    stream=$(listing "$size")
    what="$size albums"
  fi
  pages=$("$build/kvtrack-util" preview "$stream" --pdf "$work/preview-out.pdf" | awk '{print $2}')
  bytes=$(stat -c %s "$stream")
  measure "$what ($pages pages, $bytes bytes): preview --text" "$build/kvtrack-util" preview "$stream" --text
  measure "$what: preview --pdf" "$build/kvtrack-util" preview "$stream" --pdf "$work/preview-out.pdf"
  measure "$what: cairo_listing" "$build/bench/cairo_listing" "$stream" "$work/preview-ref.pdf"
  # (An earlier build whose PDF holds every page until it is saved is not run on the 100,155
  # pages: it would take gigabytes.)
  if [ -n "$other" ] && [ "$size" != pages ]; then
    measure "$what: other preview --text" "$other" preview "$stream" --text
    measure "$what: other preview --pdf" "$other" preview "$stream" --pdf "$work/preview-other.pdf"
  fi
  rm -f "$work"/preview-*.pdf
done
