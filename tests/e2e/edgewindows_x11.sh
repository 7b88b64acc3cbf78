#!/usr/bin/env bash
# Edge windows on a real X server: clicks on the clear part of a tab reach the ordinary window
# below it, clicks on its painted part reach the tab; the tab and its child stay above an ordinary
# window that is raised, the child directly below the tab.
# Usage (inside xsession.sh): edgewindows_x11.sh PROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
probe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-edgewin-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"

QT_QPA_PLATFORM=xcb "$probe" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "ids " 20 "$work/log" || { cat "$work/log" >&2; skp_fail "the probe did not start"; }
read -r below tab child < <(sed -n 's/^ids below=\(0x[0-9a-f]*\) tab=\(0x[0-9a-f]*\) child=\(0x[0-9a-f]*\)$/\1 \2 \3/p' "$work/log")

# The tab window spans x 150..450, y 160..220; only x 250..350 is painted and takes input.
xdotool mousemove 170 190 click 1
skp_wait_for_line "below clicked" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "a click beside the tab did not reach the window below"; }
grep -q "tab clicked" "$work/log" && skp_fail "the clear part of the tab took the click"
xdotool mousemove 300 190 click 1
skp_wait_for_line "tab clicked" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "the painted part of the tab took no click"; }
# The child window takes no input at all.
before=$(grep -c "below clicked" "$work/log")
xdotool mousemove 300 300 click 1
sleep 0.5
[ "$(grep -c "below clicked" "$work/log")" -gt "$before" ] || skp_fail "a click on the input-less child did not pass through"

# Raise the ordinary window (through the window manager) and read the stacking order back.
xdotool windowactivate --sync "$(xdotool search --name probe-below | head -n1)" 2>/dev/null || true
xdotool windowraise "$(xdotool search --name probe-below | head -n1)"
sleep 0.5
# xwininfo lists the root's children from the top of the stack down.
order=$(xwininfo -root -children | awk '/^ +0x/{print $1}')
pos() { echo "$order" | grep -n "^$1\$" | cut -d: -f1; }
# The ordinary window sits inside the window manager's frame: find the root child holding it.
frame=$(xwininfo -id "$below" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
while [ -n "$frame" ] && [ "$frame" != "$root" ] && [ -z "$(pos "$frame")" ]; do
  frame=$(xwininfo -id "$frame" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
done
[ "$frame" = "$root" ] && frame=$below
ptab=$(pos "$tab"); pchild=$(pos "$child"); pframe=$(pos "$frame")
[ -n "$ptab" ] && [ -n "$pchild" ] && [ -n "$pframe" ] || { echo "$order" >&2; skp_fail "windows missing from the stacking order"; }
[ "$pchild" -eq $((ptab + 1)) ] || skp_fail "the child is not directly below the tab ($pchild, $ptab)"
[ "$pframe" -gt "$pchild" ] || skp_fail "the raised ordinary window ($pframe) is above the tab ($ptab)"
echo "PASS: click-through beside the tab, input on the tab, stacking kept above a raised window"
