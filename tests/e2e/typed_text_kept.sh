#!/usr/bin/env bash
# The real program keeps typed text: it is in the file within about two seconds, without a fold; when the save fails (a file stands where the notes folder was) a fold leaves the note open
# with its text and an alert on screen, and once the folder is back the next pause saves it all.
# Usage (inside xsession.sh, one 1600x1000 screen): typed_text_kept.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool xwininfo jq
skp_note_session "$build" kept
skp_write_note "$notes/bottom.rtf" 0 0.5 0 false "Hello"
text_of() { "$inspect" "$notes/bottom.rtf" 2>/dev/null | jq -r .text; }
# Polls up to $2 seconds for the note's file to hold the text $1.
wait_text() {
  for _ in $(seq $(($2 * 10))); do
    text_of | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

skp_start_and_unfold "$build" "$work/log"

# Typing alone saves, about two seconds after it began.
xdotool type --delay 40 " alpha"
wait_text "Hello alpha" 4 || { text_of >&2; skp_fail "the typed text was not saved without a fold"; }

# A file takes the folder's place: the save fails, the fold is refused and an alert says so.
mv "$notes" "$notes.away"
echo "not a folder" >"$notes"
xdotool type --delay 40 " bravo"
sleep 0.5
skp_click_window '^300x'
skp_wait_for_line "could not be saved; it stays open" 10 "$work/log" || { cat "$work/log" >&2; skp_fail "no failed save"; }
sleep 1
skp_viewable | grep '^320x220' >/dev/null || { skp_viewable >&2; skp_fail "the note folded although its save failed"; }
"$SKP_XSESSION" --screenshot "${SKP_ALERT_SHOT:-$work/alert.png}" || true
# The message box (framed by the window manager): a window of its own beside the tab and the note.
xwininfo -root -tree | sed -n 's/.*"Skiffpane": ("skiffpane" "[^"]*")  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' \
  | awk '$1 != 300 && !($1 == 320 && $2 == 220) && $2 > 100' | grep -q . \
  || { skp_viewable >&2; skp_fail "no alert on screen"; }
[ "$(cat "$notes")" = "not a folder" ] || skp_fail "the file in the folder's place was changed"

# The folder comes back: the next change saves everything typed.
rm "$notes"
mv "$notes.away" "$notes"
xdotool type --delay 40 " charlie"
wait_text "Hello alpha bravo charlie" 5 || { text_of >&2; skp_fail "the text typed meanwhile was not saved"; }
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: typing saved within seconds; a failed save kept the note open with an alert; nothing typed was lost"
