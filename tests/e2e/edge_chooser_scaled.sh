#!/usr/bin/env bash
# The edge chooser on a screen scaled by 2 (800 x 500 points): its overlay covers the screen
# exactly, with every edge's toggle on it, rather than growing past the screen's right edge to
# fit its sentence on one line.
# Usage (inside xsession.sh, one 1600x1000 screen): edge_chooser_scaled.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool xwininfo trayer
skp_note_session "$1" edge-chooser
skp_tray_session
export QT_SCALE_FACTOR=2
read -r width height < <(xdotool getdisplaygeometry)

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
sleep 1
# Find Notes, New Note, Documents, Preferences (Expand All is off without notes).
prefs=$(skp_preferences_from_tray Down Down Down Down Return) \
  || { cat "$work/log" >&2; skp_fail "the tray menu opened no preferences window"; }
sleep 1
# The General pane's last row: "Screen edges that create notes on click: Edit...".
read -r X Y < <(xwininfo -id "$prefs" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END {print x, y}')
xdotool mousemove $((X + 593)) $((Y + 790)) click 1
overlay=""
for _ in $(seq 100); do
  overlay=$(xwininfo -root -tree | awk -v h="$height" '/\("skiffpane" "Skiffpane"\)/ && $0 ~ ("x" h "\\+0\\+0 ") { print $NF }' | head -n1)
  [ -n "$overlay" ] && break
  sleep 0.1
done
sleep 0.5
"$SKP_XSESSION" --screenshot "${SKP_E2E_SHOTS:-$work}/edge-chooser-scaled.png" 2>/dev/null || true
[ -n "$overlay" ] || { xwininfo -root -tree >&2; skp_fail "Edit... showed no edge chooser"; }
geometry=$(xwininfo -root -tree | awk -v h="$height" '/\("skiffpane" "Skiffpane"\)/ && $0 ~ ("x" h "\\+0\\+0 ") { print $(NF - 1) }' | head -n1)
[ "$geometry" = "${width}x${height}+0+0" ] || skp_fail "the edge chooser is $geometry on a ${width}x${height} screen"
echo "edge_chooser_scaled: ok"
