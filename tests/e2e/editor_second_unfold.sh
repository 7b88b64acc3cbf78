#!/usr/bin/env bash
# A long note unfolded a second time is laid out to its end, as the first time: its scroll bar's
# thumb is as small as it was, so the whole text can be scrolled to (it once stopped a seventh of
# the way down, the thumb three times too tall).
# Usage (inside xsession.sh, one 1600x1000 screen): editor_second_unfold.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool convert
skp_note_session "$build" second-unfold
# A package: a picture, then 300 lines of text.
package=$notes/long.rtfd
mkdir -p "$package"
convert -size 600x300 gradient:'#ff6040'-'#4060ff' "$package/wide.png"
{
  printf '%s\n' '{\rtf1\ansi\ansicpg1252\cocoartf2822' '{\fonttbl\f0\fswiss\fcharset0 Helvetica;}' \
    '{\colortbl;\red255\green255\blue255;}' \
    '{\info{\doccomm \{"anchor":0,"windowWidth":300,"windowHeight":400,"detached":false,"expanded":false,"vertical":false,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0\}}}'
  printf '\\f0\\fs24 \\cf0 Shopping list\\\n'
  printf '{{\\NeXTGraphic wide.png \\width12000 \\height6000 \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xac}\\\n'
  for i in $(seq 300); do printf 'Line %d of a long note that wraps across the width of the note window.\\\n' "$i"; done
  printf 'End}\n'
} >"$package/TXT.rtf"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
skp_wait_windows '^300x' 20 || skp_fail "no tab"
# The pointer rests on the tab before each click, as a user's does.
rest_and_click() {
  local t w h x y
  t=$(skp_viewable | grep '^300x' | head -n1)
  IFS='x+' read -r w h x y <<<"$t"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)); sleep 0.8; xdotool click 1
}
# The thumb's height in pixels, in the scroll bar at the content window's right.
thumb() {
  local t w h x y
  t=$(skp_viewable | grep '^320x420' | head -n1)
  IFS='x+' read -r w h x y <<<"$t"
  "$SKP_XSESSION" --screenshot "$work/$1.png"
  convert "$work/$1.png" -crop "3x380+$((x + w - 20))+$((y + 20))" +repage -colorspace gray -threshold 88% -negate \
    -format '%[fx:round(mean*1140/3)]' info:
}
unfold() {
  rest_and_click
  skp_wait_windows '^320x420' 20 || { skp_viewable >&2; skp_fail "the note did not unfold"; }
  sleep 2
}
unfold
first=$(thumb first)
# A checkbox and words typed, so the fold saves the note and the second unfold shows the text as edited.
xdotool key ctrl+Home
xdotool type --delay 30 "Milk "
xdotool key ctrl+shift+i
xdotool type --delay 30 " bread"
sleep 0.3
rest_and_click
skp_wait_windows '^320x420' 20 not || skp_fail "the note did not fold"
xdotool mousemove 10 10; sleep 0.3
unfold
second=$(thumb second)
echo "scroll bar thumb: $first px at the first unfold, $second px at the second"
[ "$first" -gt 0 ] || skp_fail "no scroll bar thumb seen (screenshot $work/first.png)"
[ "$second" -le $((first + 4)) ] || { cp "$work/second.png" /tmp/skp-second-unfold-fail.png 2>/dev/null
  skp_fail "the second unfold's thumb is $second px, not $first: the text is not laid out to its end (/tmp/skp-second-unfold-fail.png)"; }
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: a second unfold lays the long note out to its end"
