#!/usr/bin/env bash
# The real program, with a note unfolded: the notice that its notes folder was made again (the
# folder removed outside while the note is typed in) opens above the note's content window in the
# X server's stacking and leaves the keyboard with the note; the notice a second start brings
# opens above it too, and stays above when the pointer over the note's tab and a click in its text
# restack the note's windows.
# Usage (inside xsession.sh, one 1600x1000 screen): notice_above_note.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool xwininfo convert
skp_note_session "$1" notice-above
skp_write_note "$notes/a.rtf" 0 0.5 0 false "Hello"
shots=${SKP_E2E_SHOTS:-$work}

# Our viewable top-level windows, one a line: the id and WxH.
ours() {
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "[^"]*": ("skiffpane".*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '/Width:/{w=$NF} /Height:/{h=$NF} /IsViewable/{v=1}
      END { if (v) printf "%s %sx%s\n", id, w, h }'
  done | sort
}

skp_start_and_unfold "$build" "$work/log"
content=$(ours | awk '$2 == "320x220" { print $1; exit }')
[ -n "$content" ] || { ours >&2; skp_fail "no content window for the unfolded note"; }

# The notes folder removed outside while the note is typed in: the next save makes it again and
# a notice says so, above the note, leaving the keyboard with the note.
before=$(ours | cut -d' ' -f1)
focus=$(xdotool getwindowfocus)
xdotool type --delay 50 " typed while the folder goes" &
typer=$!
sleep 0.5
rm -rf "$notes"
wait "$typer"
made=""
for _ in $(seq 100); do
  made=$(comm -13 <(echo "$before") <(ours | cut -d' ' -f1) | head -n1)
  [ -n "$made" ] && break
  sleep 0.1
done
[ -n "$made" ] || { cat "$work/log" >&2; skp_fail "no notice after the notes folder was made again"; }
sleep 0.5
"$SKP_XSESSION" --screenshot "$shots/notice-folder-made.png" 2>/dev/null || true
skp_stacked_above "$made" "$content" || { xwininfo -root -children >&2; skp_fail "the notice opened below the unfolded note"; }
[ "$(xdotool getwindowfocus)" = "$focus" ] || skp_fail "the notice took the keyboard from the note"
xdotool key End
xdotool type --delay 40 " more"

# A second start while the note is unfolded brings the program's notice: above the note.
"$build/bin/skiffpane" >"$work/second.log" 2>&1 || true
skp_wait_for_line "started again while running" 10 "$work/log" || { cat "$work/log" >&2; skp_fail "the second start was not handed over"; }
notice=$(skp_wait_named 'Please Note' 10) || { cat "$work/log" >&2; skp_fail "no notice after the second start"; }
sleep 0.5
"$SKP_XSESSION" --screenshot "$shots/notice-above-note.png" 2>/dev/null || true
skp_stacked_above "$notice" "$content" || { xwininfo -root -children >&2; skp_fail "the notice opened below the unfolded note"; }

# The pointer over the note's tab and text restacks the note's windows: the notice stays on top.
IFS='x+' read -r tw th tx ty <<<"$(skp_viewable | grep '^300x' | head -n1)"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2))
sleep 0.5
read -r X Y < <(xwininfo -id "$content" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END {print x, y}')
xdotool mousemove $((X + 160)) $((Y + 110)) click 1
sleep 1
skp_stacked_above "$notice" "$content" || { xwininfo -root -children >&2; skp_fail "the notice went below the note when it was restacked"; }
xdotool windowactivate --sync "$notice" 2>/dev/null || true
xdotool key Escape
skp_wait_named 'Please Note' 1 >/dev/null && skp_fail "Escape left the notice open"
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: the program's notice opens and stays above an unfolded note"
