#!/usr/bin/env bash
# A real click on a recent character in a note menu's theme picker (X session, openbox) gives the
# note that character and closes the menu. Usage: theme_picker.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_lib.sh"
skp_private_home "$SKP_XSESSION_DIR"
skp_start_theme_views "$1" --pick "cell "
read -r _ x y < <(grep '^cell ' "$skp_views_log")
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool click 1
skp_wait_theme_views
grep -q '^picked ' "$skp_views_log" || skp_fail "nothing was picked"
grep -qx 'menu closed' "$skp_views_log" || skp_fail "the menu stayed open: $(cat "$skp_views_log")"
echo "ok: $(grep '^picked ' "$skp_views_log")"
