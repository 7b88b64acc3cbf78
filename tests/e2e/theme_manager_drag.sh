#!/usr/bin/env bash
# A real drag of the first row of the theme manager's table onto the top of the third row moves it
# there (above the third row), keeps every row and selects the moved one. Usage: BUILD_DIR
set -u
source "$(dirname "$0")/e2e_lib.sh"
build=$1
skp_private_home "$SKP_XSESSION_DIR"
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }

log="$SKP_XSESSION_DIR/drag.log"
"$build/tests/theme-views-shot" --drag >"$log" 2>"$SKP_XSESSION_DIR/drag.err" &
pid=$!
skp_wait_for_line "to " 20 "$log" || { cat "$SKP_XSESSION_DIR/drag.err" >&2; skp_fail "the window did not open"; }
read -r _ fx fy < <(grep '^from ' "$log")
read -r _ tx ty < <(grep '^to ' "$log")
xdotool mousemove "$fx" "$fy"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$fx" $((fy + (ty - fy) * step / 10))
  sleep 0.05
done
xdotool mousemove "$tx" "$ty"
sleep 0.3
xdotool mouseup 1
skp_wait_gone "$pid" 20 || { kill "$pid"; skp_fail "no drop after the drag"; }
wait "$pid" || skp_fail "the window ended with status $?"
grep -qx 'order Pins Nubbleton Tabs' "$log" || skp_fail "unexpected order: $(cat "$log")"
grep -qx 'selected 1' "$log" || skp_fail "unexpected selection: $(cat "$log")"
grep -qx 'rows 3' "$log" || skp_fail "rows were lost: $(cat "$log")"
echo "ok: $(grep '^order ' "$log")"
