# The harness the tmux tests share: a tmux server of the script's own, a work directory under
# $TMPDIR taken away at the end with the server's socket in it, checks that show the screen when
# they fail, waits for a text, and the main menu's choices, its highlight and its drawing. A
# script sets `socket` and sources this file; `extra_cleanup`, when it defines one, runs at the
# end too.
# shellcheck shell=bash

support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvtmux.XXXXXX")
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX  # the test server is our own, also when the tests run inside a tmux
export TMUX_TMPDIR=$work  # its socket in tmux-UID/ there, not in /tmp

t() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
  rm -rf "$work"
}
# Says so when the disk of the work directory is full: every later check would fail without it.
disk_full_note() {
  local free_kb
  free_kb=$(df -Pk "$work" 2>/dev/null | awk 'NR == 2 { print $4 }')
  [[ -n $free_kb ]] && ((free_kb < 1024)) && echo " (the disk holding $work is full)"
}
trap cleanup EXIT

failures=0
pass() { echo "ok:   $1"; }
fail() {
  echo "FAIL: $1$(disk_full_note)"
  t capture-pane -p -t "$2" 2>/dev/null | sed 's/^/    | /'
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION PANE COMMAND...
  local what=$1 pane=$2
  shift 2
  if "$@"; then pass "$what"; else fail "$what" "$pane"; fi
}

screen_of() { t capture-pane -p -t "$1"; }
screen_with_colours() { t capture-pane -p -e -t "$1"; }
shows() { screen_of "$1" | grep -qF -- "$2"; }
shows_not() { ! shows "$1" "$2"; }
# Screens take their time on a busy machine: wait up to 30 s for a text, polling.
wait_for() {
  local i
  for ((i = 0; i < 300; i++)); do
    shows "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
wait_for_gone() {
  local i
  for ((i = 0; i < 300; i++)); do
    shows "$1" "$2" || return 0
    sleep 0.1
  done
  return 1
}

run_in() { t send-keys -t "$1" -l "$2" && t send-keys -t "$1" Enter; }

# The main menu.
choices=("ENTER/UPDATE ALBUM FILE" "PRINT ENTIRE ALBUM LIST" "PRINT SELECTED GROUP LIST"
         "PRINT REORDER ALBUMS ONLY" "EXIT TO DOS")
# The number of the choice shown highlighted: its text on a brown background (16-colour SGR 43,
# or the exact VGA brown in 24-bit colour).
highlighted() {
  local screen i
  screen=$(screen_with_colours "$1")
  for i in "${!choices[@]}"; do
    if grep -qE -- "(43|48;2;170;85;0)m${choices[$i]}" <<<"$screen"; then
      echo $((i + 1))
      return
    fi
  done
  echo none
}
highlight_is() {  # highlight_is PANE N: waits for the highlight to settle on choice N
  local i
  for ((i = 0; i < 300; i++)); do
    [[ $(highlighted "$1") == "$2" ]] && return 0
    sleep 0.1
  done
  return 1
}
# The first 80 columns of the first 25 rows against the main menu's drawing.
menu_matches_drawing() {
  local line
  screen_of "$1" | head -25 | while IFS= read -r line; do printf '%s\n' "${line:0:80}"; done |
    diff -u "$support_dir/tmux_main_menu.txt" - >&2
}
