#!/usr/bin/env bash
# The real program formats and corrects a note: the text's menu over a misspelled word offers the
# dictionary's guesses first and a pick replaces the word; Ctrl+B and Ctrl+Plus make a selected word
# bold and two points bigger; the folded note's file holds all of it.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_formatting.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool jq
ls /usr/share/hunspell/*.dic >/dev/null 2>&1 || { echo "no spelling dictionary installed; skipping" >&2; exit 77; }
skp_note_session "$build" format
skp_write_note "$notes/words.rtf" 0 0.5 0 false "Helo world"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
skp_wait_windows '^300x' 20 || { skp_viewable >&2; skp_fail "no tab"; }
click_tab() {
  local tw th tx ty
  IFS='x+' read -r tw th tx ty <<<"$(skp_viewable | grep '^300x' | head -n1)"
  xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
}
click_tab
skp_wait_windows '^320x220' 20 || { skp_viewable >&2; skp_fail "the note did not unfold"; }
sleep 1
IFS='x+' read -r cw ch cx cy <<<"$(skp_viewable | grep '^320x220' | head -n1)"
# The menu over "Helo" (the first word), its first item picked with the keyboard.
xdotool mousemove $((cx + 22)) $((cy + 24)) click 3
sleep 1
xdotool key Down Return
sleep 0.3
xdotool key ctrl+End
xdotool type --delay 40 " loud"
xdotool key --delay 80 ctrl+shift+Left ctrl+b ctrl+plus ctrl+plus End
sleep 0.3
skp_fold_and_read "$notes/words.rtf" loud
text=$(jq -r .text <<<"$saved")
echo "saved text: $text"
[[ "$text" =~ ^[A-Z][a-z]+\ world\ loud ]] && [[ "$text" != Helo* ]] \
  || skp_fail "the misspelled word was not replaced by a guess from the menu: \"$text\""
loud=$(jq -c '.text as $t | ($t | index("loud")) as $a | [.runs[] | select(.location <= $a and .location + .length > $a)][0].attributes.font' <<<"$saved")
echo "the word made bold and bigger: $loud"
jq -e '.bold == true and .size == 14' <<<"$loud" >/dev/null || skp_fail "\"loud\" is not bold at 14 points: $loud"
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: a spelling guess from the menu, a word made bold and bigger with the keys, all in the file"
