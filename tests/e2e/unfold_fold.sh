#!/usr/bin/env bash
# The real program: a click on a folded tab unfolds its note into the content window with the
# note's text where the tab's edge puts it, typing edits it, a click on the tab folds it back and
# saves it, and clicks beside the tab reach the window below again.
# Usage (inside xsession.sh, one 1600x1000 screen): unfold_fold.sh BUILD_DIR PROBE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1 probe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-unfold-XXXXXX")
pid="" probe_pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$probe_pid" ] && kill -KILL "$probe_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
W=1600 H=1000
notes=$XDG_DATA_HOME/Skiffpane
mkdir -p "$notes"
skp_write_note "$notes/bottom.rtf" 0 0.5 0 false "Hello from the fold"

# An ordinary window beneath the place the note unfolds to.
"$probe" --below 500 640 400 360 >"$work/probe" 2>&1 &
probe_pid=$!
skp_wait_for_line "ids below=" 10 "$work/probe" || skp_fail "the helper window did not start"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
sleep 1

windows() { xwininfo -root -tree | sed -n 's/.*"Skiffpane": ("skiffpane" "Skiffpane")  \([0-9]*x[0-9]*+-\{0,1\}[0-9]*+-\{0,1\}[0-9]*\).*/\1/p'; }
viewable() { skp_viewable; }
shot=$work/shot.png
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
darkest() { convert "$shot" -crop "$1" -colorspace Gray -format "%[fx:minima]" info:; }

tab=$(windows | grep '^300x' | head -n1)
[ -n "$tab" ] || { windows >&2; skp_fail "no tab"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
[ "$((ty + th))" -ge "$H" ] || skp_fail "the tab is not on the bottom edge ($tab)"
"$SKP_XSESSION" --screenshot "$shot"
helper=$(pixel 800 900)

# A click on the tab unfolds the note: after the animation the content window stands between
# the tab and the edge, 300 by 200 with a 10-point shadow margin, and shows the note's text.
xdotool mousemove $((tx + tw / 2)) $((H - 10)) click 1
sleep 1.5
content=$(viewable | grep '^320x220' | head -n1)
[ -n "$content" ] || { viewable >&2; skp_fail "no content window after the unfold"; }
IFS='x+' read -r cw ch cx cy <<<"$content"
[ "$cx" -eq "$((tx - 10))" ] && [ "$((cy + ch))" -eq "$((H + 10))" ] || skp_fail "the content window is at $content for the tab at $tab"
tab=$(viewable | grep '^300x' | head -n1)
IFS='x+' read -r tw th tx ty <<<"$tab"
[ "$((ty + th))" -ge "$((cy + 10))" ] && [ "$ty" -lt "$((cy + 10))" ] || skp_fail "the tab at $tab does not sit on its content at $content"
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/unfolded.png" 2>/dev/null || true
[ "$(pixel 800 950)" != "$helper" ] || skp_fail "the content window is not drawn"
text=$(darkest "280x24+$((cx + 15))+$((cy + 12))")
awk -v d="$text" 'BEGIN { exit !(d < 0.4) }' || skp_fail "no text in the content window (darkest $text)"

# Typing goes into the note; a click on the tab folds it back and saves the text.
xdotool type --delay 30 " and back"
sleep 0.3
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
sleep 1.5
[ -z "$(viewable | grep '^320x220')" ] || { viewable >&2; skp_fail "the content window stayed after the fold"; }
folded=$(viewable | grep '^300x' | head -n1)
IFS='x+' read -r fw fh fx fy <<<"$folded"
[ -n "$folded" ] && [ "$((fy + fh))" -ge "$H" ] || { viewable >&2; skp_fail "the tab is not back on its edge ($folded)"; }
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/folded.png" 2>/dev/null || true
[ "$(pixel 800 900)" = "$helper" ] || skp_fail "the note still covers the window below after the fold"
grep -q "Hello from the fold and back" "$notes/bottom.rtf" || { tail -n2 "$notes/bottom.rtf" >&2; skp_fail "the edit was not saved on the fold"; }

# Clicks beside the folded tab reach the window below again.
xdotool mousemove 660 $((H - 6)) click 1
skp_wait_for_line "below clicked" 5 "$work/probe" || skp_fail "the click beside the tab did not reach the window below"

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: unfold and fold by clicks"
