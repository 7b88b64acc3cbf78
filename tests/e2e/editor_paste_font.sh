#!/usr/bin/env bash
# The real program gives pasted text that carries no font the font typed text would take there:
# HTML without font information, a plain-text paste and a Shift paste (text without its formatting)
# into a Helvetica 18 note are saved with a font and size, and show as high once the note is folded
# and unfolded again as while it was edited.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_paste_font.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool jq xclip convert
skp_note_session "$1" pastefont
# Typed in Helvetica 18: a run saved without a font would read back in Helvetica 12.
skp_write_note "$notes/pasted.rtf" 0 0.5 0 false "Typed"
sed -i 's/\\fs24 /\\fs36 /' "$notes/pasted.rtf"

skp_start_and_unfold "$build" "$work/log"
IFS='x+' read -r cw ch cx cy <<<"$(skp_viewable | grep '^320x220' | head -n1)"

# The height in pixels of the ink of the note's text (screenshot $1): the rows holding dark pixels,
# from the first to the last.
ink_height() {
  "$SKP_XSESSION" --screenshot "$1"
  convert "$1" -crop "$((cw - 40))x$((ch - 20))+$((cx + 10))+$((cy + 10))" +repage -colorspace gray \
    -threshold 50% -negate -trim -format '%h' info: 2>/dev/null || echo 0
}
# A click in the text gives the note the keyboard, also when it is slow to take it after the unfold.
click_text() { xdotool mousemove $((cx + 20)) $((cy + 15)) click 1; sleep 0.3; }
paste_as() { # $1 MIME type, $2 file, $3 keys
  xclip -selection clipboard -t "$1" -i "$2"
  sleep 0.3
  xdotool key ctrl+End Return $3
  sleep 0.3
}
printf '%s' '<meta charset="utf-8"><p>Webword <b>Boldword</b></p><p>Lineword</p><ul><li>Listword</li></ul>' >"$work/page.html"
printf 'Plainword' >"$work/plain.txt"
printf 'Shiftword' >"$work/shift.txt"
click_text
paste_as text/html "$work/page.html" ctrl+v
# The plain-text paste comes last: what follows it would type in its font.
paste_as text/plain "$work/shift.txt" ctrl+shift+v
paste_as text/plain "$work/plain.txt" ctrl+v
# Scrolled to the top, as the note unfolds.
xdotool key ctrl+Home
sleep 0.5
editing=$(ink_height "$work/editing.png")

click_tab() { skp_click_window '^300x'; }
skp_fold_and_read "$notes/pasted.rtf" Plainword
echo "saved text: $(jq -c .text <<<"$saved")"
font_of() { # word -> "name size" of the font its first character is saved in
  jq -r --arg w "$1" '.text as $t | ($t | index($w)) as $a
    | [.runs[] | select(.location <= $a and .location + .length > $a)][0].attributes.font
    | if . == null then "none" else "\(.name) \(.size)" end' <<<"$saved" 2>/dev/null || echo "missing"
}
typed=$(font_of Typed)
echo "Typed: $typed"
[ "$typed" = "Helvetica 18" ] || skp_fail "the typed text is saved in \"$typed\", not Helvetica 18"
for word in Webword Boldword Lineword Listword Shiftword Plainword; do
  got=$(font_of "$word")
  echo "$word: $got"
  case $got in none | " "* | *" 0" | *" null") skp_fail "\"$word\" is saved without a font or size ($got)" ;; esac
done
fontless=$(jq -c '[.runs[] | select(.attributes.font == null) | .location]' <<<"$saved")
[ "$fontless" = "[]" ] || skp_fail "runs at $fontless are saved without a font"
for word in Webword Boldword Lineword Listword Shiftword; do
  [ "$(font_of "$word")" = "$typed" ] || skp_fail "\"$word\" is saved in \"$(font_of "$word")\", not the note's $typed"
done

click_tab
skp_wait_windows '^320x220' 20 || { skp_viewable >&2; skp_fail "the note did not unfold again"; }
sleep 1
reopened=$(ink_height "$work/reopened.png")
echo "text height while editing: $editing px, unfolded again: $reopened px"
[ "$editing" -gt 20 ] && [ "$editing" = "$reopened" ] || {
  cp "$work/editing.png" /tmp/skp-pastefont-editing.png; cp "$work/reopened.png" /tmp/skp-pastefont-reopened.png
  skp_fail "the text is $editing px high while edited but $reopened px unfolded again (screenshots in /tmp/skp-pastefont-*.png)"; }
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""

echo "PASS: pasted text without a font is saved in the note's font and looks the same unfolded again"
