#!/usr/bin/env bash
# A real click on a recent character in a note menu's theme picker (X session, openbox) gives the
# note that character and closes the menu. Usage: theme_picker.sh BUILD_DIR
set -u
source "$(dirname "$0")/e2e_lib.sh"
build=$1
skp_private_home "$SKP_XSESSION_DIR"
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }

log="$SKP_XSESSION_DIR/picker.log"
"$build/tests/theme-views-shot" --pick >"$log" 2>"$SKP_XSESSION_DIR/picker.err" &
pid=$!
skp_wait_for_line "cell " 20 "$log" || { cat "$SKP_XSESSION_DIR/picker.err" >&2; skp_fail "the menu did not open"; }
read -r _ x y < <(grep '^cell ' "$log")
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool click 1
skp_wait_gone "$pid" 20 || { kill "$pid"; skp_fail "no pick after the click"; }
wait "$pid" || skp_fail "the picker ended with status $?"
grep -q '^picked ' "$log" || skp_fail "nothing was picked"
grep -q '^menu closed$' "$log" || skp_fail "the menu stayed open: $(cat "$log")"
echo "ok: $(grep '^picked ' "$log")"
