# The harness the tmux tests share: a tmux server of the script's own, a work directory taken
# away at the end, checks that show the screen when they fail, and waits for a text. A script
# sets `socket` and sources this file; `extra_cleanup`, when it defines one, runs at the end too.
# shellcheck shell=bash

work=$(mktemp -d)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX  # the test server is our own, also when the tests run inside a tmux

t() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "ok:   $1"; }
fail() {
  echo "FAIL: $1"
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
