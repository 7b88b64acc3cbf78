#!/usr/bin/env bash
# The real program edits a note: typed text, a word made bold with Ctrl+B and a PNG pasted from the
# X clipboard are in the note's file after the fold (now an RTFD package) with its record otherwise
# kept; text typed later is saved when the program loses the focus to another window, and is still
# there after the program is killed and started again.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_note.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
for tool in xdotool xclip xev jq convert; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-editor-XXXXXX")
pid="" xev_pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$xev_pid" ] && kill -KILL "$xev_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
export QT_QPA_PLATFORM=xcb
H=1000
notes=$XDG_DATA_HOME/Skiffpane
inspect=$build/bin/rtf-inspect
# Not the first start: no welcome window takes the focus while the note is edited.
cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict><key>FirstRun</key><true/></dict>
</plist>
PLIST
skp_write_note "$notes/bottom.rtf" 0 0.5 0 false "Hello"
record() { "$inspect" "$1" | jq -r '.documentAttributes.comment'; }
record_before=$(record "$notes/bottom.rtf")

# An ordinary window to click, away from the note; xev tells when it has the focus.
xev -geometry 300x200+40+40 -event focus >"$work/xev" 2>&1 &
xev_pid=$!

start() {
  : >"$work/log"
  "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
}
viewable() { skp_viewable; }
wait_windows() { skp_wait_windows "$@"; }
tab() { viewable | grep '^300x' | head -n1; }
click_tab() {
  local t tw th tx ty
  t=$(tab); [ -n "$t" ] || { viewable >&2; skp_fail "no tab"; }
  IFS='x+' read -r tw th tx ty <<<"$t"
  xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
}
unfold() {
  wait_windows '^300x' 20 || { viewable >&2; skp_fail "no tab"; }
  click_tab
  wait_windows '^320x220' 20 || { viewable >&2; skp_fail "the note did not unfold"; }
  # The editor takes the keyboard when the animation is over; the fold animation settles too.
  sleep 1
}
fold() {
  click_tab
  wait_windows '^320x220' 20 not || { viewable >&2; skp_fail "the note did not fold"; }
}
package=$notes/bottom.rtfd
# Polls up to $2 seconds for jq filter $1 to hold on what rtf-inspect reads from the package.
wait_package() {
  local filter=$1 secs=$2
  for _ in $(seq $((secs * 10))); do
    [ -d "$package" ] && "$inspect" "$package" 2>/dev/null | jq -e "$filter" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

start
wait_windows '^300x' 20 || { viewable >&2; skp_fail "no tab"; }
unfold

# Text, a word made bold with the shortcut, and a picture from the clipboard.
xdotool type --delay 40 " alpha bravo"
xdotool key --delay 80 ctrl+shift+Left ctrl+b End
convert -size 40x30 xc:red "$work/pic.png"
xclip -selection clipboard -t image/png -i "$work/pic.png"
for _ in $(seq 50); do
  xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx image/png && break
  sleep 0.1
done
xdotool key ctrl+v
sleep 0.5
fold

text_ok='.text | startswith("Hello alpha bravo")'
bold_ok='[.runs[] | select(.attributes.font.bold == true)] as $b | $b | length > 0
  and ($b | map(.location) | index(12)) != null and ($b | all(.location >= 12))'
picture_ok='[.runs[] | select(.attributes.attachment != null) | .attributes.attachment] | length == 1
  and (.[0].kind == "file") and (.[0].size > 0)'
wait_package "($text_ok) and ($bold_ok) and ($picture_ok)" 10 || {
  ls -la "$notes" >&2; [ -d "$package" ] && "$inspect" "$package" >&2
  skp_fail "the folded note's file does not hold the text, the bold word and the picture"
}
[ ! -e "$notes/bottom.rtf" ] || skp_fail "the plain RTF file stayed beside the package"
# The record keeps the note's own fields; the program adds and updates only its bookkeeping: the
# tab's position, the theme, the file's bookmark, the stack, and "expanded" as it was when saved
# (before the fold; loading never reads it, so the note still starts folded).
kept='["anchor", "windowWidth", "windowHeight", "detached", "vertical", "locationX", "locationY", "screenIndex"]'
record_kept() { jq -c --argjson k "$kept" '[$k[] as $f | {($f): .[$f]}] | add' <<<"$1"; }
want=$(record_kept "$record_before")
wait_package "(.documentAttributes.comment | fromjson | [$kept[] as \$f | {(\$f): .[\$f]}] | add) == $want" 10 || {
  record "$package" >&2; skp_fail "the record's own fields changed: want $want"
}
record_after=$(record "$package")
echo "record fields the program added or updated: $(jq -nc --argjson a "$record_before" --argjson b "$record_after" \
  '[($a | keys[]), ($b | keys[])] | unique | map(select($a[.] != $b[.]))')"

# Typing again, then a click on another window: the program resigns active and saves.
unfold
xdotool type --delay 40 " charlie"
sleep 0.3
: >"$work/xev"
xdotool mousemove 190 140 click 1
skp_wait_for_line "FocusIn" 10 "$work/xev" || skp_fail "the other window did not take the focus"
wait_package '.text | contains("charlie")' 1 || {
  "$inspect" "$package" | jq .text >&2; skp_fail "the text was not saved within a second of the focus going"
}

# Killed outright and started again, the note comes back with that text: unfolded and typed into,
# it saves the old text with the new.
kill -KILL "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not die"
pid=""
wait_package '.text | contains("charlie")' 1 || skp_fail "the text is gone after the kill"
start
wait_windows '^300x' 20 || { viewable >&2; skp_fail "no tab after the restart"; }
sleep 1
if ! viewable | grep '^320x220' >/dev/null; then unfold; else
  # Restored unfolded: a click into the text gives it the keyboard.
  IFS='x+' read -r cw ch cx cy <<<"$(viewable | grep '^320x220' | head -n1)"
  xdotool mousemove $((cx + cw / 2)) $((cy + ch / 2)) click 1
  sleep 0.5
fi
xdotool key ctrl+End
xdotool type --delay 40 " delta"
sleep 0.3
fold
wait_package '.text | contains("Hello alpha bravo") and contains("charlie delta")' 10 || {
  "$inspect" "$package" | jq .text >&2; skp_fail "the restarted program did not show the saved text"
}

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: typed text, a bold word and a pasted picture saved on the fold and on leaving, kept over a kill"
