#!/usr/bin/env bash
# Printing a listing through CUPS as a user does, with KVTRACK_PRINTER='|lp -d QUEUE -o raw':
# a cupsd of our own (private configuration, spool and socket; the machine's CUPS is not
# touched) with a queue whose device is a file. The bytes that arrive must be the bytes the
# program sent. Then the queue is stopped and refuses jobs: lp fails and the printer prompt
# must come up. Needs root (cupsd runs its filters as another user) and Debian's cups. Everything
# is made under $TMPDIR; a failure shows what lpadmin and cupsd said.
# Usage: raw_printing_test.sh BUILD_DIR. Exit 77 = skipped (KV_REQUIRE_CUPS=1 makes it a failure).
set -uo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../album_fields.sh"
queue=kvtrack_dot_matrix
failures=0

skip() {
  echo "SKIP: $*"
  [ "${KV_REQUIRE_CUPS:-0}" = 1 ] && exit 1
  exit 77
}
fail() {
  echo "FAIL: $*$(disk_full_note)"
  failures=$((failures + 1))
}
# Says so when the disk of the work directory is full: every later step would fail without it.
disk_full_note() {
  local free_kb
  free_kb=$(df -Pk "${work:-.}" 2>/dev/null | awk 'NR == 2 { print $4 }')
  [[ -n $free_kb ]] && ((free_kb < 1024)) && echo " (the disk holding ${work:-.} is full)"
}
# The scheduler's errors, for a failure that may be its doing.
cupsd_errors() {
  echo "--- cupsd's error lines ($work/log/error_log):"
  grep -E '^E ' "$work/log/error_log" 2>/dev/null | grep -vE 'Filter .* not found|banner directory' |
    tail -20
}
pass() { echo "ok: $*"; }

[ "$(id -u)" = 0 ] || skip "not root: cupsd cannot be started here"
for tool in cupsd lpadmin lp lpstat cupsdisable cupsreject; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null ||
    skip "$tool not installed (package cups)"
done
export PATH=$PATH:/usr/sbin

work=$(mktemp -d "${TMPDIR:-/tmp}/kvcups.XXXXXX")
chmod 755 "$work"  # the filters run as lp and read the spool below
cupsd_pid=
cleanup() {
  if [ -n "$cupsd_pid" ]; then
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The filters run as lp and read the spool: every directory above it must let lp through.
if ! setpriv --reuid=lp --regid=lp --clear-groups -- test -x "$work" 2>/dev/null; then
  skip "the user lp, that cupsd's filters run as, cannot reach $work:" \
    "TMPDIR must be open to others (chmod o+x)"
fi

# --- a private scheduler on a socket of its own
mkdir -p "$work"/conf/ppd "$work"/spool/tmp "$work"/cache "$work"/state "$work"/log "$work"/out \
  "$work"/catalogue
chmod 777 "$work"/out
cat >"$work/conf/cups-files.conf" <<CONF
ServerRoot $work/conf
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
SystemGroup root
FileDevice Yes
CONF
cat >"$work/conf/cupsd.conf" <<CONF
LogLevel debug
Listen $work/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
export CUPS_SERVER=$work/cups.sock
cupsd -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" 2>"$work/log/cupsd.err" &
cupsd_pid=$!
# Until the scheduler answers requests, for as long as it runs (two minutes at most).
accepting() { lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
deadline=$((SECONDS + 120))
until accepting || ! kill -0 "$cupsd_pid" 2>/dev/null || ((SECONDS >= deadline)); do
  sleep 0.05
done
if ! accepting; then
  kill -0 "$cupsd_pid" 2>/dev/null && echo "cupsd runs but does not answer" || echo "cupsd ended"
  cat "$work/log/cupsd.err"
  cupsd_errors
  skip "cupsd did not start"
fi
if ! lpadmin -p "$queue" -E -v "file://$work/out/listing.prn" -P "$here/dot_matrix.ppd" \
  2>"$work/log/lpadmin.err"; then
  fail "lpadmin could not add the queue: $(cat "$work/log/lpadmin.err")"
  cupsd_errors
  exit 1
fi

# --- a catalogue of 60 albums: a listing of two pages
cd "$work/catalogue" || exit 1
header=$(album_csv_header "$bin/kvtrack-util")
{
  echo "$header"
  for i in $(seq 60); do
    csv_row "$header" "$i" "GROUP $((10 + i / 5))" "ALBUM $((100 + i))" "LP-$((5000 + i))" \
      "$((1960 + i % 30))" Y
  done
} >albums.csv
"$bin/kvtrack-util" init >/dev/null && "$bin/kvtrack-util" import albums.csv >/dev/null ||
  { fail "kvtrack-util could not make the catalogue"; exit 1; }

# --- print the entire album list through lp; tee keeps a copy of what the program sent
printf 'Home Down Enter\nEnd Enter\n' >print.keys
KVTRACK_PRINTER="|tee sent.prn | lp -d $queue -o raw" "$bin/kvtrack" --script print.keys \
  --screen-log print.log
status=$?
[ "$status" = 0 ] && pass "listing printed, program ended with 0" || fail "program ended with $status"

# The job leaves the queue once its bytes are in the file, or stops (two minutes at most).
deadline=$((SECONDS + 120))
until [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && [ -s "$work/out/listing.prn" ] ||
  grep -q 'Job stopped' "$work/log/error_log" || ((SECONDS >= deadline)); do
  sleep 0.05
done
if cmp -s sent.prn "$work/out/listing.prn"; then
  pass "the bytes arrived unchanged ($(wc -c <sent.prn) bytes)"
else
  fail "what arrived differs from what was sent"
  lpstat -o "$queue" 2>&1
fi
lfs=$(tr -cd '\n' <sent.prn | wc -c)
[ "$lfs" = 124 ] && pass "two pages of 62 lines sent" || fail "$lfs line feeds sent, not 124"
[ "$(head -c 2 sent.prn | od -An -tx1 | tr -d ' ')" = 1b0f ] && pass "starts with ESC SI" ||
  fail "the stream does not start with ESC SI"
grep -qa 'PAGE #  2' sent.prn && pass "page 2 footer sent" || fail "no page 2 footer"

# --- the queue stopped and refusing jobs: lp fails, the printer prompt comes up, ABORT ends
cupsdisable "$queue" && cupsreject "$queue"
rm -f "$work/out/listing.prn"
printf 'Home Down Enter\nsnap\na\n' >stopped.keys
KVTRACK_PRINTER="|lp -d $queue -o raw" "$bin/kvtrack" --script stopped.keys --screen-log stopped.log
status=$?
[ "$status" = 255 ] && pass "ABORT at the prompt ended with 255" || fail "program ended with $status"
grep -q 'ERROR ON PRINTER' stopped.log && grep -q 'PRINTER OFF-LINE' stopped.log &&
  grep -q 'ACTION:  RETRY  ABORT  IGNORE' stopped.log && pass "printer prompt shown" ||
  { fail "no printer prompt"; cat stopped.log; }
[ ! -e "$work/out/listing.prn" ] && pass "nothing printed on the stopped queue" ||
  fail "a job reached the stopped queue"

((failures == 0)) || cupsd_errors
echo "cups: $((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" = 0 ]
