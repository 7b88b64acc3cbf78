#!/usr/bin/env bash
# Ctrl+Alt+R in an unfolded note opens its rename popover through the program's own key handling;
# the name typed there and Return give the note's file its new name, and the note's text has the
# keyboard again once the popover goes (after Escape too). While no note has the keyboard the key
# opens nothing.
# Usage (inside xsession.sh, one 1600x1000 screen): rename_key.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool xwininfo
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-rename-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
export QT_QPA_PLATFORM=xcb
notes=$XDG_DATA_HOME/Skiffpane
inspect=$build/bin/rtf-inspect
skp_write_note "$notes/Errands.rtf" 0 0.5 0 false "Post office"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
skp_wait_windows '^300x' 20 || { skp_viewable >&2; skp_fail "no tab"; }
# Every shown window of ours, managed ones (in a window manager's frame) included.
shown() { { xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null || true; } | wc -l; }
windows_folded=$(shown)

# Folded, no note has the keyboard: the key opens nothing.
xdotool key ctrl+alt+r
sleep 1
[ "$(shown)" -eq "$windows_folded" ] || { skp_viewable >&2; skp_fail "a window opened without a note in front"; }

skp_click_window '^300x'
skp_wait_windows '^320x220' 20 || { skp_viewable >&2; skp_fail "the note did not unfold"; }
sleep 1 # the editor takes the keyboard once the animation is over
windows_open=$(shown)
# Ctrl+Alt+R, and the popover's window shown; or the popover's window gone.
open_popover() {
  xdotool key ctrl+alt+r
  for _ in $(seq 50); do
    [ "$(shown)" -gt "$windows_open" ] && return 0
    sleep 0.1
  done
  skp_viewable >&2
  skp_fail "Ctrl+Alt+R opened no rename popover"
}
popover_gone() {
  for _ in $(seq 50); do
    [ "$(shown)" -eq "$windows_open" ] && return 0
    sleep 0.1
  done
  skp_viewable >&2
  skp_fail "the popover stayed open"
}
open_popover
[ -z "${SKP_RENAME_SHOT:-}" ] || "$SKP_XSESSION" --screenshot "$SKP_RENAME_SHOT"

# The field holds the name and has the keyboard: a new name and Return rename the file.
xdotool key ctrl+a
xdotool type --delay 40 "Errands today"
xdotool key Return
for _ in $(seq 50); do
  [ -f "$notes/Errands today.rtf" ] && break
  sleep 0.1
done
[ -f "$notes/Errands today.rtf" ] || { ls -la "$notes" >&2; skp_fail "the note's file was not renamed"; }
[ ! -e "$notes/Errands.rtf" ] || skp_fail "the old file stayed"
popover_gone

# What is typed next goes into the note, after a rename and after an Escape alike.
sleep 0.5
xdotool type --delay 40 " stamps"
open_popover
xdotool key Escape
popover_gone
sleep 0.5
xdotool type --delay 40 " bread"
sleep 0.3
skp_fold_and_read "$notes/Errands today.rtf" bread
text=$(jq -r .text <<<"$saved")
[[ "$text" == *"stamps bread"* ]] || skp_fail "the keys typed after the rename popover went elsewhere: \"$text\""

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: Ctrl+Alt+R opened the rename popover of the note in front, and the note took the new name"
