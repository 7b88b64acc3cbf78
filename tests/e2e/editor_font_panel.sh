#!/usr/bin/env bash
# The real program's font panel over an open note: it opens above the note (not hidden behind it),
# OK with nothing picked leaves a mixed selection as it was, and a new size changes only the size,
# so a bold word stays bold; the folded note's file holds it.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_font_panel.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool jq xwininfo
skp_note_session "$1" fontpanel
skp_write_note "$notes/mixed.rtf" 0 0.5 0 false 'plain \b bold\b0  \fs60 big'

# The note's text selected whole, and the panel opened with its key.
open_panel() {
  skp_start_and_unfold "$build" "$work/log.$1"
  IFS='x+' read -r _ _ cx cy <<<"$(skp_viewable | grep '^320x220' | head -n1)"
  xdotool mousemove $((cx + 60)) $((cy + 40)) click 1
  sleep 0.3
  xdotool key ctrl+a ctrl+t
  panel=""
  for _ in $(seq 100); do
    panel=$(xdotool search --onlyvisible --name '^Fonts' 2>/dev/null | head -n1 || true)
    [ -n "$panel" ] && break
    sleep 0.1
  done
  [ -n "$panel" ] || { cat "$work/log.$1" >&2; skp_fail "Ctrl+T opened no font panel"; }
  sleep 1
}

# The root's child holding window $1 (the window manager's frame around it).
frame_of() {
  local w=$1 parent
  while ! xwininfo -children -id "$w" | grep -q 'Parent window id: .*(the root window)'; do
    w=$(xwininfo -children -id "$w" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$w" ] || skp_fail "no frame around the font panel"
  done
  echo "$w"
}

# Every viewable window of ours that the panel's frame overlaps stands below that frame.
panel_on_top() {
  local frame order fx fy fw fh id geom w h x y
  frame=$(printf '0x%x' "$(frame_of "$panel")")
  read -r fw fh fx fy < <(xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END {print w, h, x, y}')
  # xwininfo lists the root's children top first: what comes before the frame is above it.
  order=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
  above=$(sed "/^$frame\$/,\$d" <<<"$order")
  for id in $above; do
    xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || continue
    xwininfo -id "$id" | grep -q '"Skiffpane"' || continue
    geom=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
      /Height:/{h=$NF} END {print w, h, x, y}')
    read -r w h x y <<<"$geom"
    if [ $((x < fx + fw && fx < x + w && y < fy + fh && fy < y + h)) = 1 ]; then
      echo "window $id (${w}x${h}+$x+$y) stands above the font panel's frame $frame (${fw}x${fh}+$fx+$fy)" >&2
      return 1
    fi
  done
}

# The font of the run at the start of word $1 in $saved.
font_of() {
  jq -c --arg w "$1" '.text as $t | ($t | index($w)) as $a
    | [.runs[] | select(.location <= $a and .location + .length > $a)][0].attributes.font' <<<"$saved"
}

quit() {
  kill -TERM "$skp_pid"
  skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
  skp_pid=""
}

# OK with nothing picked: the selection keeps its faces and sizes.
open_panel first
panel_on_top || skp_fail "the font panel opened behind the note"
xdotool key Return
sleep 0.5
skp_fold_and_read "$notes/mixed.rtf" big
echo "after OK: bold $(font_of bold), big $(font_of big)"
jq -e '.bold == true and .size == 12' <<<"$(font_of bold)" >/dev/null || skp_fail "OK lost the bold word's style"
jq -e '.size == 30' <<<"$(font_of big)" >/dev/null || skp_fail "OK lost the big word's size"
jq -e '.bold == false' <<<"$(font_of plain)" >/dev/null || skp_fail "OK made the plain word bold"
quit

# A new size picked: only the size changes.
open_panel second
xdotool key alt+s ctrl+a
xdotool type 20
xdotool key Return
sleep 0.5
skp_fold_and_read "$notes/mixed.rtf" big
echo "after size 20: plain $(font_of plain), bold $(font_of bold), big $(font_of big)"
for word in plain bold big; do
  jq -e '.size == 20' <<<"$(font_of $word)" >/dev/null || skp_fail "\"$word\" is not at 20 points"
done
jq -e '.bold == true' <<<"$(font_of bold)" >/dev/null || skp_fail "the new size lost the bold word's style"
jq -e '.bold == false' <<<"$(font_of plain)" >/dev/null || skp_fail "the new size made the plain word bold"
quit
echo "PASS: the font panel stands above the note, OK keeps a mixed selection, a new size changes only the size"
