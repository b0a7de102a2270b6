#!/usr/bin/env bash
# The real kvtrack in an interactive shell in tmux: job control (Ctrl-Z and SIGTSTP from outside,
# then fg) and what the shell's screen shows after a fatal stop.
# Usage: tmux_shell.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kvtrack="$build/kvtrack"
util="$build/kvtrack-util"
socket="kvtrack-shell-$$"
source "$here/tmux_support.sh"
shows_joined() { t capture-pane -p -J -t "$1" | grep -qF -- "$2"; }  # lines the shell wrapped

# An interactive bash (job control on) in a window of 80 x 25, with a plain prompt.
new_window() {  # new_window NAME DIRECTORY
  t new-session -d -s "$1" -x 80 -y 25 -c "$2" "env PS1='$ ' bash --norc --noprofile -i"
  t set -g extended-keys on
  wait_for "$1" '$'
}

# The shell's own screen: no alternate screen, the cursor shown.
on_normal_screen() { [[ $(t display -p -t "$1" '#{alternate_on}#{cursor_flag}') == "01" ]]; }
same_as() { diff <(echo "$2") <(screen_with_colours "$1") >&2; }
# The shell's screen as it was, with the job's line "[1]+  Stopped ..." and a prompt after it.
stopped_on_normal_screen() {  # stopped_on_normal_screen PANE NUMBER-OF-STOPS
  local pane=$1 screen i
  for ((i = 0; i < 300; i++)); do
    [[ $(screen_of "$pane" | grep -c '^\[1\]+  Stopped') == "$2" ]] && break
    sleep 0.1
  done
  on_normal_screen "$pane" || return 1
  shows_not "$pane" "♫" || return 1
  screen=$(screen_of "$pane" | sed '/^$/d')
  [[ $(head -1 <<<"$screen") == '$ COLORTERM= sh -c'* ]] || return 1  # the command line kept
  [[ $(grep -c '^\[1\]+  Stopped' <<<"$screen") == "$2" ]] || return 1
  [[ $(tail -1 <<<"$screen") == '$' ]]
}

echo "== job control: Ctrl-Z and kill -TSTP stop the program on the shell's screen, fg goes on"
mkdir -p "$work/jobs" && (cd "$work/jobs" && "$util" init >/dev/null)
new_window jobs "$work/jobs"
run_in jobs "COLORTERM= sh -c 'echo \$\$ > kvtrack.pid; exec $kvtrack'"
check "the main menu comes up" jobs wait_for jobs "MAIN MENU"
t send-keys -t jobs Down Down
check "Down Down highlights choice 3" jobs highlight_is jobs 3
menu=$(screen_with_colours jobs)

t send-keys -t jobs C-z
check "Ctrl-Z: the shell's Stopped line and prompt on the normal screen" jobs \
  stopped_on_normal_screen jobs 1
run_in jobs "fg"
check "fg: the main menu is drawn again" jobs wait_for jobs "MAIN MENU"
check "fg: the menu is the drawing" jobs menu_matches_drawing jobs
check "fg: the highlight is where it was" jobs highlight_is jobs 3
check "fg: the screen is exactly as it was" jobs same_as jobs "$menu"
t send-keys -t jobs Down
check "fg: keys are read in raw mode again (Down goes to choice 4)" jobs highlight_is jobs 4
t send-keys -t jobs Up
highlight_is jobs 3

kill -TSTP "$(cat "$work/jobs/kvtrack.pid")"
check "kill -TSTP: the shell's Stopped line and prompt on the normal screen" jobs \
  stopped_on_normal_screen jobs 2
run_in jobs "fg; echo STATUS=\$?"
check "fg: the main menu is drawn again" jobs wait_for jobs "MAIN MENU"
check "fg: the highlight is where it was" jobs highlight_is jobs 3
check "fg: the screen is exactly as it was" jobs same_as jobs "$menu"
t send-keys -t jobs End Enter
check "EXIT TO DOS ends with status 0" jobs wait_for jobs "STATUS=0"
check "the shell's screen is back" jobs on_normal_screen jobs

echo "== a fatal stop: after the key, the shell's screen tells what stopped the run"
mkdir -p "$work/empty"
new_window stop "$work/empty"
run_in stop "clear; $kvtrack; echo STATUS=\$?"
check "the main menu comes up" stop wait_for stop "MAIN MENU"
t send-keys -t stop Enter
check "the stop window asks for a key" stop wait_for stop "Press any key to continue"
t send-keys -t stop x
check "the run ends with status 255" stop wait_for stop "STATUS=255"
check "on the shell's own screen" stop on_normal_screen stop
check "the stop's lines are shown" stop shows_joined stop "    FILE NOT FOUND"
check "with the album file's full path" stop shows_joined stop "    $work/empty/KVTRACK.DAT"
check "where the error log was written" stop \
  shows_joined stop "kvtrack: these lines were written to $work/empty/KVTRACK.ERR"
check "and how to make a catalogue" stop \
  shows_joined stop "kvtrack: $work/empty holds no catalogue; \`kvtrack-util init\` makes an empty one"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
