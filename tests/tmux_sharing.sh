#!/usr/bin/env bash
# The program open on its album form in one terminal, kvtrack-util in a second, as a collector
# looks a tape up: the readers answer as of the last finished operation, the writers are told
# that the catalogue is in use.
# Usage: tmux_sharing.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
util="$build/kvtrack-util"
socket="kvtrack-sharing-$$"
source "$here/tmux_support.sh"
source "$here/album_fields.sh"
header=$(album_csv_header "$util") || { echo "FAIL: no CSV header from kvtrack-util"; exit 1; }

"$util" -C "$work" init >/dev/null || { echo "FAIL: init"; exit 1; }
printf '%s\n%s\n' "$header" "$(csv_row "$header" "" "OTHER BAND" "OTHER ALBUM")" >"$work/rows.csv"

t new-session -d -s prog -x 80 -y 25 -c "$work" "env PS1='$ ' sh"
t set -g extended-keys on
wait_for prog '$'
run_in prog "clear; $build/kvtrack; echo STATUS=\$?"
check "the main menu is up" prog wait_for prog "MAIN MENU"
t send-keys -t prog Enter
check "the album form is up" prog wait_for prog "RECORD ALBUM DATABASE"
t send-keys -t prog Enter
check "ADD picked" prog wait_for prog "ADD MODE"
t send-keys -t prog -l "ZEPHYR QUARTET"
t send-keys -t prog Enter
t send-keys -t prog -l "NIGHT TRAINS"
check "the album is typed in" prog wait_for prog "NIGHT TRAINS"
# Enter through the album name and every field after it, then Ctrl-J at the prompt.
for ((i = 2; i <= $(fields_after_tape "$header"); i++)); do t send-keys -t prog Enter; done
t send-keys -t prog C-j
check "the album is added and the form cleared" prog wait_for_gone prog "NIGHT TRAINS"

# The second terminal.
found=$("$util" -C "$work" find zephyr 2>&1)
check "find shows the new album beside the program (status $?)" prog \
  grep -q "ZEPHYR QUARTET.*NIGHT TRAINS" <<<"$found"
exported=$("$util" -C "$work" export 2>&1)
check "export gives every album (status $?)" prog grep -q "^1,ZEPHYR QUARTET,NIGHT TRAINS," <<<"$exported"
checked=$("$util" -C "$work" check 2>&1)
status=$?
check "check finds the catalogue sound (status $status)" prog [ "$status" -eq 0 ]
check "check says the program has it" prog grep -q "in use by kvtrack (process [0-9]*)" <<<"$checked"
imported=$("$util" -C "$work" import "$work/rows.csv" 2>&1)
status=$?
check "import is refused with status 75 (got $status)" prog [ "$status" -eq 75 ]
check "in one line naming the program: $imported" prog \
  grep -qx "kvtrack-util: the catalogue is in use by kvtrack (process [0-9]*); try again when it ends" \
  <<<"$imported"

t send-keys -t prog F10
check "back on the main menu" prog wait_for prog "MAIN MENU"
t send-keys -t prog Down Enter
printed() { grep -qa "PAGE #  1" "$work/KVTRACK.PRN" 2>/dev/null; }
wait_printed() {
  local i
  for ((i = 0; i < 300; i++)); do printed && return 0; sleep 0.1; done
  return 1
}
check "the entire listing is printed" prog wait_printed
previewed=$("$util" -C "$work" preview --text 2>&1)
check "preview shows it while the program runs (status $?)" prog \
  grep -q "ZEPHYR QUARTET" <<<"$previewed"
t send-keys -t prog End Enter
check "EXIT TO DOS ends with status 0" prog wait_for prog "STATUS=0"
"$util" -C "$work" import "$work/rows.csv" >/dev/null 2>&1
check "once the program has ended, the import goes in" prog \
  grep -q "OTHER BAND" <<<"$("$util" -C "$work" export)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
