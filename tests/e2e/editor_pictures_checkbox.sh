#!/usr/bin/env bash
# The real program shows a note package's pictures at the note's width, types after a checkbox in
# the note's font, and keeps a vertical note's flag over an unfold and a fold.
#  - A package with a 600 x 300 point picture and one of 3,300 points, in a 300-point note: once
#    unfolded, each picture is drawn the width of the text (not a thumbnail); the package's files
#    keep their pixels.
#  - Ctrl+Shift+I inserts a checkbox; what is typed after it is saved in the note's own font.
#  - The note's record says "vertical": true before and after.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_pictures_checkbox.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool jq convert identify
skp_note_session "$build" pictures
package=$notes/pictures.rtfd
mkdir -p "$package"
convert -size 600x300 xc:'#ff0000' "$package/wide.png"
convert -size 3300x200 xc:'#0000ff' "$package/huge.png"
sum_before=$(cat "$package/wide.png" "$package/huge.png" | md5sum)
attachment() { # NAME WIDTH HEIGHT (points)
  printf '{{\\NeXTGraphic %s \\width%d \\height%d \\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xac}' \
    "$1" $(($2 * 20)) $(($3 * 20))
}
{
  printf '%s\n' '{\rtf1\ansi\ansicpg1252\cocoartf2822' \
    '{\fonttbl\f0\fswiss\fcharset0 Helvetica;}' \
    '{\colortbl;\red255\green255\blue255;}' \
    '{\info{\doccomm \{"anchor":0,"windowWidth":300,"windowHeight":400,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0\}}}'
  printf '\\f0\\fs24 \\cf0 Top\\\n'
  attachment wide.png 600 300
  printf '\\\n'
  attachment huge.png 3300 200
  printf '\\\nEnd}\n'
} >"$package/TXT.rtf"
"$inspect" "$package" | jq -e '[.runs[] | select(.attributes.attachment != null)] | length == 2' >/dev/null \
  || skp_fail "the fixture package does not hold two pictures"

viewable() { skp_viewable; }
wait_windows() { skp_wait_windows "$@"; }
click_tab() {
  local t tw th tx ty
  t=$(viewable | grep '^300x' | head -n1); [ -n "$t" ] || { viewable >&2; skp_fail "no tab"; }
  IFS='x+' read -r tw th tx ty <<<"$t"
  xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
}
# The widest run of pixels of colour $2 (a convert colour) in screenshot $1, in the content window.
widest_run() {
  convert "$1" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" \
    -trim -format '%w' info: 2>/dev/null || echo 0
}

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
wait_windows '^300x' 20 || { viewable >&2; skp_fail "no tab"; }
click_tab
wait_windows '^320x420' 20 || { viewable >&2; skp_fail "the note did not unfold"; }
sleep 1
IFS='x+' read -r cw ch cx cy <<<"$(viewable | grep '^320x420' | head -n1)"
"$SKP_XSESSION" --screenshot "$work/open.png"
# The text is 300 points less the scroll bar and the insets: each picture is narrowed to it.
red=$(widest_run "$work/open.png" '#ff0000')
echo "the 600-point picture is drawn $red pixels wide in a 300-point note"
[ "$red" -ge 250 ] && [ "$red" -le 300 ] || { cp "$work/open.png" /tmp/skp-pictures-fail.png 2>/dev/null
  skp_fail "the 600-point picture is drawn $red pixels wide, not the text's width (screenshot /tmp/skp-pictures-fail.png)"; }
xdotool key ctrl+End
sleep 0.5
"$SKP_XSESSION" --screenshot "$work/end.png"
blue=$(widest_run "$work/end.png" '#0000ff')
echo "the 3,300-point picture is drawn $blue pixels wide"
[ "$blue" -ge 250 ] && [ "$blue" -le 300 ] || skp_fail "the 3,300-point picture is drawn $blue pixels wide"

# A checkbox, then typing after it.
xdotool type --delay 40 " task"
xdotool key ctrl+shift+i
xdotool type --delay 40 " after box"
sleep 0.3
click_tab
wait_windows '^320x420' 20 not || { viewable >&2; skp_fail "the note did not fold"; }
wait_saved() {
  for _ in $(seq 100); do
    "$inspect" "$package" 2>/dev/null | jq -e '.text | contains("after box")' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
wait_saved || { "$inspect" "$package" | jq .text >&2; skp_fail "the typed text was not saved on the fold"; }
saved=$("$inspect" "$package")
# Every run after the checkbox is in the note's font; only the mark itself is in the emoji font.
jq -e '.text as $t | ($t | index("after box")) as $a
  | [.runs[] | select(.location + .length > $a) | .attributes.font.name] | all(. != null and (test("Emoji") | not))' \
  <<<"$saved" >/dev/null || { jq -c '.runs[] | {location, length, font: .attributes.font.name}' <<<"$saved" >&2
  skp_fail "text typed after the checkbox is not in the note's font"; }
jq -e '[.runs[] | select(.attributes.font.name == "AppleColorEmoji")] | length == 1' <<<"$saved" >/dev/null \
  || skp_fail "the checkbox mark is not in the emoji font"
echo "text after the checkbox: $(jq -c '.text as $t | ($t | index("after box")) as $a
  | [.runs[] | select(.location + .length > $a) | .attributes.font.name] | unique' <<<"$saved")"
# Shown and saved again, the pictures keep their pixels and the note its vertical flag.
jq -e '.documentAttributes.comment | fromjson | .vertical == true' <<<"$saved" >/dev/null \
  || skp_fail "the vertical note lost its flag: $(jq -r .documentAttributes.comment <<<"$saved")"
sizes=$(for f in "$package"/*; do case $f in *.rtf) ;; *) identify -format '%wx%h ' "$f";; esac; done)
echo "pictures in the package after the save: $sizes"
grep -q '600x300' <<<"$sizes" && grep -q '3300x200' <<<"$sizes" || skp_fail "the stored pictures changed size: $sizes"

kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: pictures at the note's width, text after a checkbox in the note's font, the vertical flag kept"
