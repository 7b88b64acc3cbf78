#!/usr/bin/env bash
# The preferences window on a real X server: a shortcut typed with xdotool into the focused New
# Note recorder is stored (with the program's grabs let go while the recorder has the focus), and a
# click on the General pane's float-on-top box switches it off; each pane gets its own height.
# Usage (inside xsession.sh): prefs_window.sh PROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
probe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-prefs-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"

SKP_PROBE_GENERAL_FILE="$work/general" QT_QPA_PLATFORM=xcb "$probe" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "ready " 20 "$work/log" || { cat "$work/log" >&2; skp_fail "the preferences window did not open"; }
skp_wait_for_line "grabs suspended" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "the focused recorder kept the program's grabs"; }
win=$(xdotool search --name probe-preferences | head -n1)
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+alt+n
# Ctrl (Command) and Alt (Option): 0x100000 + 0x80000; N is key code 45.
skp_wait_for_line "changed KTShortcut-4 flags=1572864 key=45" 5 "$work/log" \
  || { cat "$work/log" >&2; skp_fail "the typed shortcut was not stored"; }
# A key without a modifier records nothing.
xdotool key --clearmodifiers x
sleep 0.3
[ "$(grep -c "changed KTShortcut-4" "$work/log")" -eq 1 ] || skp_fail "a bare key was recorded"

touch "$work/general"
skp_wait_for_line "general box=" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "the General pane did not show"; }
read -r x y checked gheight < <(sed -n 's/^general box=\([0-9-]*\),\([0-9-]*\) checked=\([a-z]*\) height=\([0-9]*\)$/\1 \2 \3 \4/p' "$work/log")
kheight=$(sed -n 's/^ready height=\([0-9]*\)$/\1/p' "$work/log")
[ "$gheight" != "$kheight" ] || skp_fail "the General and Key Binding panes got the same window height ($gheight)"
# The shipped defaults float tabs on top; one click switches that off.
[ "$checked" = "true" ] || skp_fail "float on top does not start on as the shipped defaults say"
xdotool mousemove "$x" "$y" click 1
skp_wait_for_line "changed KTFloatOnTop false" 5 "$work/log" \
  || { cat "$work/log" >&2; skp_fail "a click on the float-on-top box stored nothing"; }
echo "prefs_window: ok"
