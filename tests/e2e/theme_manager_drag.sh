#!/usr/bin/env bash
# A real drag of the first row of the theme manager's table onto the top of the third row moves it
# there (above the third row), keeps every row and selects the moved one. Usage: BUILD_DIR
set -u
source "$(dirname "$0")/e2e_lib.sh"
skp_private_home "$SKP_XSESSION_DIR"
skp_start_theme_views "$1" --drag "to "
read -r _ fx fy < <(grep '^from ' "$skp_views_log")
read -r _ tx ty < <(grep '^to ' "$skp_views_log")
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
skp_wait_theme_views
grep -qx 'order Pins Nubbleton Tabs' "$skp_views_log" || skp_fail "unexpected order: $(cat "$skp_views_log")"
grep -qx 'selected 1' "$skp_views_log" || skp_fail "unexpected selection: $(cat "$skp_views_log")"
grep -qx 'rows 3' "$skp_views_log" || skp_fail "rows were lost: $(cat "$skp_views_log")"
echo "ok: $(grep '^order ' "$skp_views_log")"
