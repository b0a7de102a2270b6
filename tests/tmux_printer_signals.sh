#!/usr/bin/env bash
# SIGTERM (and SIGHUP, SIGINT) while a listing waits on a printer that does not answer, with the
# real kvtrack in a tmux window: the run ends at once with status 128 + the signal, the terminal
# is put back, and the printer command is ended with everything it started. The printer timeout
# is 600 s, so an end within 10 s (a few milliseconds here) is the signal's doing, also on a
# machine ten times slower.
# Usage: tmux_printer_signals.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
kvtrack="$build/kvtrack"
util="$build/kvtrack-util"
socket="kvtrack-printer-$$"
reader_pid=
extra_cleanup() { [[ -n $reader_pid ]] && kill "$reader_pid" 2>/dev/null; }
source "$(cd "$(dirname "$0")" && pwd)/tmux_support.sh"
source "$(cd "$(dirname "$0")" && pwd)/album_fields.sh"

wait_for_file() {
  local i
  for ((i = 0; i < 300; i++)); do
    [[ -s $1 ]] && return 0
    sleep 0.1
  done
  return 1
}
# The process has FILE open (a FIFO the printer writes to).
has_open() { [[ -n $(find "/proc/$1/fd" -lname "$(readlink -f "$2")" 2>/dev/null) ]]; }
# The process sleeps in poll, as the listing does while it waits on the printer (where the
# kernel names no waits: it sleeps).
in_poll() {
  local state wchan
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  [[ $state == S && ($wchan == *poll* || -z $wchan || $wchan == 0) ]]
}
wait_until() {  # wait_until COMMAND...: up to 30 s
  local i
  for ((i = 0; i < 3000; i++)); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}
# The shell's own screen is back, with its cursor, and lines are echoed and edited again.
shell_is_clean() {
  local pane=$1
  ! shows "$pane" "MAIN MENU" || return 1
  [[ $(t display -p -t "$pane" '#{alternate_on}#{cursor_flag}') == "01" ]] || return 1
  run_in "$pane" "echo back-to-normal"
  wait_for "$pane" "back-to-normal" || return 1
  [[ $(screen_of "$pane" | grep -c "back-to-normal") -ge 2 ]]
}
# Gone, or dead and waiting for its parent (what the program left is reaped by the system).
process_ended() {
  local pid state
  pid=$(cat "$1" 2>/dev/null) || return 1
  [[ -n $pid ]] || return 1
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1) || return 0
  [[ -z $state || $state == Z || $state == X ]]
}
ended_within_10_seconds() { ((elapsed_ms <= 10000)); }

# 1,000 albums: the listing (about 113 KB) is more than one batch and more than a pipe holds,
# so that a printer that takes nothing keeps the listing waiting in a write.
(
  cd "$work" && "$util" init >/dev/null && header=$(album_csv_header "$util") && {
    echo "$header"
    for ((i = 1; i <= 1000; i++)); do
      csv_row "$header" "$i" "$(printf 'GROUP %04d' "$i")" "ALBUM $i" "ORD-$i" 1980 Y
    done
  } >albums.csv && "$util" import albums.csv >/dev/null 2>&1
) || { echo "FAIL: the catalogue could not be made$(disk_full_note)"; exit 1; }
mkfifo "$work/silent.fifo" "$work/unread.fifo"
sleep 300 <>"$work/silent.fifo" &  # holds the FIFO open and never reads it
reader_pid=$!

n=0
# signal_while_waiting SIGNAL NAME KVTRACK_PRINTER WAITING: WAITING is the pid file the printer
# command writes, a text the screen shows once the printer waits, or the FIFO the listing is
# written to.
signal_while_waiting() {
  local signal=$1 name=$2 printer=$3 waiting=$4 pane pid start i status
  status=$((128 + $(kill -l "$signal")))
  n=$((n + 1))
  pane="p$n"
  echo "== SIG$signal during $name"
  rm -f "$work/cmd.pid" "$work/kvtrack.pid"
  t new-session -d -s "$pane" -x 80 -y 25 -c "$work" "env PS1='$ ' sh"
  t set -g extended-keys on
  wait_for "$pane" '$'
  run_in "$pane" "clear; KVTRACK_PRINTER_TIMEOUT=600 KVTRACK_PRINTER=$printer sh -c 'echo \$\$ > kvtrack.pid; exec $kvtrack'; echo STATUS=\$?"
  check "the main menu comes up" "$pane" wait_for "$pane" "MAIN MENU"
  t send-keys -t "$pane" Down Enter  # PRINT ENTIRE ALBUM LIST
  pid=$(cat "$work/kvtrack.pid")  # written before the menu came up
  case $waiting in
    *.pid) check "the printer command is started" "$pane" wait_for_file "$work/$waiting" ;;
    *.fifo) check "the listing has opened $waiting" "$pane" wait_until has_open "$pid" "$work/$waiting" ;;
    *) check "the screen shows $waiting" "$pane" wait_for "$pane" "$waiting" ;;
  esac
  check "the listing waits on the printer" "$pane" wait_until in_poll "$pid"
  start=$(date +%s%N)
  kill -"$signal" "$pid"
  for ((i = 0; i < 3000; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  echo "      ended $elapsed_ms ms after the signal"
  check "the run ends within 10 s" "$pane" ended_within_10_seconds
  check "with status $status" "$pane" wait_for "$pane" "STATUS=$status"
  check "the terminal is put back" "$pane" shell_is_clean "$pane"
  if [[ $waiting == *.pid ]]; then
    check "the printer command is ended" "$pane" process_ended "$work/$waiting"
  fi
}

never_reads="'|echo \$\$ > cmd.pid; exec sleep 60'"
signal_while_waiting TERM "a write to a command that never reads" "$never_reads" cmd.pid
signal_while_waiting TERM "the wait for a command that never ends" \
  "'|echo \$\$ > cmd.pid; cat >/dev/null; exec sleep 60'" cmd.pid
signal_while_waiting TERM "a write to a FIFO nobody reads" silent.fifo silent.fifo
signal_while_waiting TERM "the printer prompt for a FIFO without a reader" unread.fifo \
  "PRINTER OFF-LINE"
signal_while_waiting HUP "a write to a command that never reads" "$never_reads" cmd.pid
signal_while_waiting INT "a write to a command that never reads" "$never_reads" cmd.pid

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
