#!/usr/bin/env bash
# End-to-end check of the terminal backend: the real kvtrack, and the key echo program, in tmux
# windows of 80 x 25, 120 x 40 and 80 x 24, on a tmux server of the script's own.
# Usage: tmux_end_to_end.sh BUILD_DIR
set -uo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kvtrack="$build/kvtrack"
key_echo="$build/kvtrack_key_echo"
socket="kvtrack-e2e-$$"
source "$here/tmux_support.sh"
source "$here/album_fields.sh"

# A shell in a window of the given size, in the work directory, with a plain prompt.
new_window() {  # new_window NAME COLS ROWS
  t new-session -d -s "$1" -x "$2" -y "$3" -c "$work" "env PS1='$ ' sh"
  t set -g extended-keys on
  wait_for "$1" '$'
}

# After the program: the shell's own screen is back (no menu left over), the cursor is shown, and
# the terminal echoes and edits lines again.
shell_is_clean() {
  local pane=$1
  shows_not "$pane" "♫" || return 1
  [[ $(t display -p -t "$pane" '#{alternate_on}#{cursor_flag}') == "01" ]] || return 1
  run_in "$pane" "echo back-to-normal"
  wait_for "$pane" "back-to-normal" || return 1
  [[ $(screen_of "$pane" | grep -c "back-to-normal") -ge 2 ]]  # the echoed line and the output
}
status_is() { wait_for "$1" "STATUS=$2"; }

echo "== 80 x 25: the main menu, its keys, EXIT TO DOS"
new_window w80 80 25
run_in w80 "clear; COLORTERM= $kvtrack; echo STATUS=\$?"
check "the opening text comes first" w80 wait_for w80 "KIVOTRACK Was created"
t send-keys -t w80 Down  # typed during the opening pause: waits for the menu
check "the main menu follows" w80 wait_for w80 "MAIN MENU"
check "the menu is the drawing" w80 menu_matches_drawing w80
check "a key typed during the pause acts on the menu" w80 highlight_is w80 2
t send-keys -t w80 Up
check "Up moves the highlight" w80 highlight_is w80 1
t send-keys -t w80 Up
check "Up from the first choice wraps to EXIT TO DOS" w80 highlight_is w80 5
t send-keys -t w80 Down
check "Down from the last choice wraps to the first" w80 highlight_is w80 1
t send-keys -t w80 p
check "P moves to PRINT ENTIRE ALBUM LIST" w80 highlight_is w80 2
t send-keys -t w80 p p
check "P twice more moves to PRINT REORDER ALBUMS ONLY" w80 highlight_is w80 4
t send-keys -t w80 Left
check "Left from choice 4 goes to EXIT TO DOS" w80 highlight_is w80 5
t send-keys -t w80 Home
check "Home goes to the first choice" w80 highlight_is w80 1
t send-keys -t w80 BTab
check "Shift-Tab wraps to the last choice" w80 highlight_is w80 5
t send-keys -t w80 Tab
check "Tab wraps to the first choice" w80 highlight_is w80 1
t send-keys -t w80 X e
check "X changes nothing; E goes to EXIT TO DOS" w80 highlight_is w80 5
# Esc beeps and the menu is operated again (Esc then a letter within the Esc timeout would be an
# Alt chord, so a key sequence follows it).
t send-keys -t w80 Escape End
check "Esc keeps the menu; End goes to EXIT TO DOS" w80 highlight_is w80 5
t send-keys -t w80 Enter
check "Enter on EXIT TO DOS ends with status 0" w80 status_is w80 0
check "the shell prompt is clean afterwards" w80 shell_is_clean w80

echo "== 80 x 25: Ctrl-Enter and Ctrl-Esc arrive as keys of their own"
new_window keys 80 25
run_in keys "clear; $key_echo; echo STATUS=\$?"
check "the key echo program is up" keys wait_for keys "READY"
t send-keys -t keys C-Enter C-Escape Escape Enter F1 S-F1 BTab F10 C-j
expected=(280 279 27 13 2049 3585 271 279 280)
check "all the keys arrived" keys wait_for keys "KEY 280"
got=$(screen_of keys | sed -n 's/^KEY \([0-9]*\)$/\1/p' | tr '\n' ' ')
check "codes: ${expected[*]} (got: $got)" keys [ "$got" == "${expected[*]} " ]
t send-keys -t keys q
check "the key echo program ends cleanly" keys status_is keys 0

echo "== 120 x 40 in 24-bit colour: the screen at the top left, the border around it"
new_window w120 120 40
run_in w120 "clear; COLORTERM=truecolor $kvtrack; echo STATUS=\$?"
check "the main menu comes up" w120 wait_for w120 "MAIN MENU"
check "the menu is the drawing at the top left" w120 menu_matches_drawing w120
# The colour in force at the end of a row: capture-pane names a colour where it changes, also
# across rows, so the last background named up to that row is the row's last cell's.
background_at_end_of_row() {
  screen_with_colours w120 | head -"$1" | tr -d '\n' | grep -oE $'\e\\[[0-9;]*m' |
    grep -E '\[(4[0-9]|10[0-7]|48;)' | tail -1
}
blank_row() { [[ -z $(screen_of w120 | sed -n "${1}p" | tr -d ' ') ]]; }
light_red_at_end_of_row() { [[ $(background_at_end_of_row "$1") == *"48;2;255;85;85m" ]]; }
check "light red border right of the screen" w120 light_red_at_end_of_row 5
check "light red border below the screen" w120 light_red_at_end_of_row 33
check "nothing but border below the screen" w120 blank_row 33
check "the highlight is VGA brown" w120 highlight_is w120 1
t send-keys -t w120 End
check "End goes to EXIT TO DOS" w120 highlight_is w120 5
if [[ -x "$build/kvtrack-util" ]]; then
  # Ctrl-Esc on the real album form: back to the main menu.
  t send-keys -t w120 End Enter
  status_is w120 0
  mkdir -p "$work/form" && (cd "$work/form" && "$build/kvtrack-util" init >/dev/null)
  run_in w120 "clear; cd form; $kvtrack; echo STATUS=\$?"
  wait_for w120 "MAIN MENU"
  t send-keys -t w120 Enter
  check "Enter on the first choice opens the album form" w120 wait_for_gone w120 "MAIN MENU"
  t send-keys -t w120 C-Escape
  check "Ctrl-Esc on the form returns to the main menu" w120 wait_for w120 "MAIN MENU"
  check "back on the main menu the highlight starts on choice 1" w120 highlight_is w120 1
  t send-keys -t w120 p p
  highlight_is w120 3
  t send-keys -t w120 C-Escape
  check "Ctrl-Esc, an alert key now, ends the menu's input: shown anew on choice 1" w120 \
    highlight_is w120 1
fi
t send-keys -t w120 End Enter
check "EXIT TO DOS ends with status 0" w120 status_is w120 0
check "the shell prompt is clean afterwards" w120 shell_is_clean w120

echo "== 80 x 25: an album added on the form is found again with NEXT"
if [[ -x "$build/kvtrack-util" ]]; then
  new_window addw 80 25
  mkdir -p "$work/add" && (cd "$work/add" && "$build/kvtrack-util" init >/dev/null)
  run_in addw "clear; cd add; $kvtrack; echo STATUS=\$?"
  wait_for addw "MAIN MENU"
  t send-keys -t addw Enter
  check "the album form opens" addw wait_for addw "RECORD ALBUM DATABASE"
  t send-keys -t addw Enter
  check "ADD offers tape number 1" addw wait_for addw "ADD MODE"
  t send-keys -t addw -l "larkspur trio"
  t send-keys -t addw Enter
  t send-keys -t addw -l "evening songs"
  t send-keys -t addw Enter
  t send-keys -t addw -l "rc-123"
  t send-keys -t addw Enter
  t send-keys -t addw -l "1987"
  # Enter on the year and on every field after it: the four typed are followed by the rest.
  header=$(album_csv_header "$build/kvtrack-util")
  for ((i = 4; i <= $(fields_after_tape "$header"); i++)); do t send-keys -t addw Enter; done
  check "the prompt asks for Ctrl-Enter" addw wait_for addw "Press Ctrl-Enter to Accept"
  t send-keys -t addw C-Enter
  check "Ctrl-Enter accepts: the form is cleared" addw wait_for_gone addw "LARKSPUR TRIO"
  t send-keys -t addw Right Right Enter
  check "NEXT shows the album added" addw wait_for addw "LARKSPUR TRIO"
  check "with its album name" addw wait_for addw "EVENING SONGS"
  check "and END OF FILE, as it is the only one" addw wait_for addw "END OF FILE"
  t send-keys -t addw C-Escape
  wait_for addw "MAIN MENU"
  t send-keys -t addw End Enter
  check "EXIT TO DOS ends with status 0" addw status_is addw 0
  check "the album is in the catalogue" addw \
    grep -q "^1,LARKSPUR TRIO,EVENING SONGS,RC-123,1987,Y" <("$build/kvtrack-util" -C "$work/add" export)
fi

echo "== 80 x 25 under LANG=C: the lines in the terminal's line-drawing set, the rest ASCII"
# capture-pane shows a cell of the line-drawing set as its VT100 letter (q for ─) and, with -e,
# between SO and SI; ♫ has no line and is drawn as its nearest ASCII, #.
menu_in_line_letters() {
  local line
  screen_of "$1" | head -25 | while IFS= read -r line; do printf '%s\n' "${line:0:80}"; done |
    diff -u <(sed 's/─/q/g; s/│/x/g; s/┌/l/g; s/┐/k/g; s/└/m/g; s/┘/j/g; s/♫/#/g' \
      "$here/tmux_main_menu.txt") - >&2
}
lines_in_the_set() { screen_with_colours "$1" | grep -qF $'\x0elqqqqqqqqqqqqqqqq'; }
new_window ascii 80 25
run_in ascii "clear; LANG=C LC_ALL=C $kvtrack; echo STATUS=\$?"
check "the main menu comes up" ascii wait_for ascii "MAIN MENU"
check "the menu is the drawing, in line letters and ASCII" ascii menu_in_line_letters ascii
check "the line letters are drawn in the line-drawing set" ascii lines_in_the_set ascii
check "the highlight is on choice 1" ascii highlight_is ascii 1
t send-keys -t ascii End Enter
check "EXIT TO DOS ends with status 0" ascii status_is ascii 0
check "the shell prompt is clean afterwards" ascii shell_is_clean ascii

echo "== SIGTERM ends the run cleanly"
new_window term 80 25
run_in term "clear; sh -c 'echo \$\$ > kvtrack.pid; exec $kvtrack'; echo STATUS=\$?"
check "the main menu comes up" term wait_for term "MAIN MENU"
kill -TERM "$(cat "$work/kvtrack.pid")"
check "SIGTERM ends with status 143" term status_is term 143
check "the shell prompt is clean afterwards" term shell_is_clean term

echo "== 80 x 24: the resize message, then the screen once the window is large enough"
new_window w24 80 24
run_in w24 "clear; $kvtrack; echo STATUS=\$?"
check "a window too small shows the message" w24 \
  wait_for w24 "KIVOTRACK NEEDS A TERMINAL OF AT LEAST 80 x 25 - PLEASE ENLARGE THIS WINDOW"
t resize-window -t w24 -x 80 -y 25
check "enlarged, the main menu appears" w24 wait_for w24 "MAIN MENU"
check "the menu is whole after the resize" w24 menu_matches_drawing w24
t send-keys -t w24 End Enter
check "EXIT TO DOS ends with status 0" w24 status_is w24 0
check "the shell prompt is clean afterwards" w24 shell_is_clean w24

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
