#!/usr/bin/env bash
# A second start while the preferences window is open: the notice it brings is stacked above that
# window (it is modal; hidden below, it would leave the program waiting on a box no one sees, the
# tray menu dead), and Escape closes it.
# Usage (inside xsession.sh, one 1600x1000 screen): second_start_notice.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool xwininfo trayer
skp_note_session "$1" second-start
tray_pid=""
trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null; rm -rf "$work"' EXIT
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >"$work/tray.log" 2>&1 &
tray_pid=$!
sleep 1

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
sleep 1
# Preferences... from the tray menu (trayer keeps its icons at its right end), chosen by keys:
# Find Notes, New Note, Documents, Preferences (Expand All is off without notes). Under load the
# menu can open late.
read -r width _ < <(xdotool getdisplaygeometry)
prefs=""
for _ in $(seq 3); do
  xdotool mousemove $((width - 12)) 12 click 1
  sleep 1.5
  xdotool key Down Down Down Down Return
  for _ in $(seq 50); do
    prefs=$(xdotool search --onlyvisible --name '^Preferences' 2>/dev/null | head -n1 || true)
    [ -n "$prefs" ] && break 2
    sleep 0.1
  done
  xdotool key Escape
done
[ -n "$prefs" ] || { cat "$work/log" >&2; skp_fail "the tray menu opened no preferences window"; }
sleep 1

"$build/bin/skiffpane" >"$work/second.log" 2>&1 || true
skp_wait_for_line "started again while running" 10 "$work/log" || { cat "$work/log" >&2; skp_fail "the second start was not handed over"; }
notice=""
for _ in $(seq 100); do
  notice=$(xdotool search --onlyvisible --name '^Please Note' 2>/dev/null | head -n1 || true)
  [ -n "$notice" ] && break
  sleep 0.1
done
[ -n "$notice" ] || skp_fail "no notice after the second start"
sleep 0.5

# The root's child holding window $1 (its window manager frame, or itself).
top_of() {
  local w=$1 parent root
  root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  while :; do
    parent=$(xwininfo -tree -id "$w" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ "$parent" = "$root" ] && { echo "$w"; return; }
    w=$parent
  done
}
prefs_top=$(printf '0x%x' "$(top_of "$(printf '0x%x' "$prefs")")")
notice_top=$(printf '0x%x' "$(top_of "$(printf '0x%x' "$notice")")")
# xwininfo lists the root's children top first.
order=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
above=$(awk -v a="$notice_top" -v b="$prefs_top" '$1 == a { print "notice"; exit } $1 == b { print "preferences"; exit }' <<<"$order")
"$SKP_XSESSION" --screenshot "$work/shot.png" 2>/dev/null && cp "$work/shot.png" "${SKP_E2E_SHOTS:-$work}/second-start-notice.png" 2>/dev/null || true
[ "$above" = "notice" ] || skp_fail "the notice opened below the preferences window"

# Seen on top, the notice takes the keyboard when the user clicks it.
xdotool windowactivate --sync "$notice" 2>/dev/null || xdotool windowfocus --sync "$notice" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Please Note' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Please Note' >/dev/null 2>&1 && skp_fail "Escape did not close the notice"
kill -0 "$skp_pid" || skp_fail "the program ended"
echo "second_start_notice: ok"
