#!/usr/bin/env bash
# The real program starts quietly, hangs every note's tab on its screen edge at the place its record says, lets
# clicks beside a tab through to the window below, keeps tabs above a raised window when they float
# on top, turns a second start away, and changes no note file. Scaled by 2, a translucent folded tab
# fills its window and a click anywhere on it unfolds the note.
# Usage (inside xsession.sh, one 1600x1000 screen): edge_tabs.sh BUILD_DIR PROBE [nocompositor|scaled]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1 probe=$2 mode=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-tabs-XXXXXX")
pid="" probe_pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$probe_pid" ] && kill -KILL "$probe_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
W=1600 H=1000
notes=$XDG_DATA_HOME/Skiffpane
mkdir -p "$notes"

expected=()
if [ "$mode" = scaled ]; then
  skp_write_note "$notes/bottom.rtf" 0 0.5 0 false bottom
else
if [ "$mode" = nocompositor ]; then
  skp_write_note "$notes/bottom.rtf" 0 0.5 0 false bottom
  expected+=("0 0.5")
else
  for l in 0.001 0.5 0.999; do
    skp_write_note "$notes/bottom-$l.rtf" 0 "$l" 0 false "bottom $l"
    skp_write_note "$notes/top-$l.rtf" 1 "$l" 1 true "top $l"
    skp_write_note "$notes/left-$l.rtf" 2 0 "$l" false "left $l"
    skp_write_note "$notes/right-$l.rtf" 3 1 "$l" true "right $l"
    expected+=("0 $l" "1 $l" "2 $l" "3 $l")
  done
  # A damaged record: the note hangs at its default place, the middle of the bottom edge.
  skp_write_note "$notes/damaged.rtf" 0 0.5 0 false damaged
  sed -i 's/\\{"anchor":0,/\\{"anchor":0,,,/' "$notes/damaged.rtf"
  expected+=("0 0.5")
  cp -r "$SKP_SOURCE_DIR/tests/fixtures/documents/notes-folder/Photo.rtfd" "$notes/"
fi
fi
# Tabs float on top of other windows; not the first run, so no welcome window joins the tabs.
cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>KTFloatOnTop</key><integer>1</integer><key>FirstRun</key><true/></dict></plist>
PLIST
if [ "$mode" = scaled ]; then
  # Folded tabs half transparent, on a screen scaled by 2: the fade works on device pixels.
  sed -i 's|<key>FirstRun</key>|<key>KTNotesTransparencyCollapsed</key><real>0.5</real><key>FirstRun</key>|' \
    "$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist"
  export QT_SCALE_FACTOR=2
  "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
  # 300 points wide at the middle of the bottom edge: 600 pixels from x 500.
  skp_wait_windows '^600x[0-9]*+500+' 20 || { skp_viewable >&2; skp_fail "no tab 600 pixels wide at x 500"; }
  IFS='x+' read -r w h x y <<<"$(skp_viewable | grep '^600x' | head -n1)"
  sleep 1
  shot=$work/shot.png
  "$SKP_XSESSION" --screenshot "$shot"
  pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
  # The picture fills the window: what is drawn sits in the middle of the tab at full size, not
  # shrunk into a corner.
  read -r bw bh bx by <<<"$(convert "$shot" -crop "${w}x$h+$x+$y" +repage -bordercolor "$(pixel 800 300)" -border 1 \
    -fuzz 3% -format %@ info: | tr 'x+' '  ')"
  [ $(( (2 * (bx - 1) + bw - w) ** 2 )) -le 16 ] && [ $((2 * bh)) -ge "$h" ] \
    || skp_fail "the tab is drawn at ${bw}x$bh+$((bx - 1))+$((by - 1)) in its ${w}x$h window"
  # A click on its far half unfolds it: 320x220 points, 640x440 pixels.
  xdotool mousemove $((x + bx - 1 + bw * 3 / 4)) $((y + by - 1 + bh / 2)) click 1
  skp_wait_windows '^640x440' 20 || { skp_viewable >&2; skp_fail "a click on the far half of the tab did not unfold it"; }
  kill -TERM "$pid"
  skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
  pid=""
  echo "PASS: a translucent tab on a screen scaled by 2"
  exit 0
fi
before=$(cd "$notes" && find . -type f -print0 | sort -z | xargs -0 md5sum)

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
sleep 1
# A first start with an empty picture cache says nothing about pictures it has not rendered yet.
! grep -m1 "libpng error" "$work/log" || skp_fail "a first start logs a picture decoding error"

# Every tab is mapped where its record puts it.
mapfile -t windows < <(xwininfo -root -tree | sed -n 's/.*"Skiffpane": ("skiffpane" "Skiffpane")  \([0-9]*\)x\([0-9]*\)+\(-\{0,1\}[0-9]*\)+\(-\{0,1\}[0-9]*\).*/\1 \2 \3 \4/p')
total=$(( ${#expected[@]} + $( [ "$mode" = nocompositor ] && echo 0 || echo 1 ) ))
[ "${#windows[@]}" -eq "$total" ] || { printf '%s\n' "${windows[@]}" >&2; skp_fail "${#windows[@]} windows for $total notes"; }
for e in "${expected[@]}"; do
  read -r anchor loc <<<"$e"
  found=$(printf '%s\n' "${windows[@]}" | awk -v a="$anchor" -v l="$loc" -v W=$W -v H=$H '
    { w=$1; h=$2; x=$3; y=$4; ok=0
      if (a==0) ok = (w==300 && (x+w/2-l*W)^2 <= 1 && y+h >= H && y+h <= H+12)
      if (a==1) ok = (w==300 && (x+w/2-l*W)^2 <= 1 && y <= 0 && y >= -12)
      if (a==2) ok = (h==200 && (y+h/2-(H-l*H))^2 <= 1 && x <= 0 && x >= -12)
      if (a==3) ok = (h==200 && (y+h/2-(H-l*H))^2 <= 1 && x+w >= W && x+w <= W+12)
      if (ok) { print; exit } }')
  [ -n "$found" ] || { printf '%s\n' "${windows[@]}" >&2; skp_fail "no tab for edge $anchor at $loc"; }
done

# An ordinary window beneath the bottom tabs at 0.5.
"$probe" --below 500 640 400 360 >"$work/probe" 2>&1 &
probe_pid=$!
skp_wait_for_line "ids below=" 10 "$work/probe" || skp_fail "the helper window did not start"
below=$(sed -n 's/^ids below=\(0x[0-9a-f]*\)$/\1/p' "$work/probe")
sleep 1

# The tabs are drawn at their places; what lies below shows around them (no black squares without
# a compositor either).
shot=$work/shot.png
"$SKP_XSESSION" --screenshot "$shot"
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
desktop=$(pixel 800 500)
helper=$(pixel 520 900)
[ "$helper" != "$desktop" ] || skp_fail "the helper window does not show"
[ "$(pixel 800 $((H - 12)))" != "$helper" ] || skp_fail "the bottom tab at 0.5 is not drawn"
[ "$(pixel 655 $((H - 4)))" = "$helper" ] || skp_fail "the clear part of the bottom tab's window hides the window below ($(pixel 655 $((H - 4))))"
if [ "$mode" != nocompositor ]; then
  [ "$(pixel 800 12)" != "$desktop" ] || skp_fail "the top tab at 0.5 is not drawn"
  [ "$(pixel 12 500)" != "$desktop" ] || skp_fail "the left tab at 0.5 is not drawn"
  [ "$(pixel $((W - 12)) 500)" != "$desktop" ] || skp_fail "the right tab at 0.5 is not drawn"

  # A click on the clear part of a tab's window reaches the ordinary window beneath it.
  xdotool mousemove 660 $((H - 6)) click 1
  skp_wait_for_line "below clicked" 5 "$work/probe" || { cat "$work/probe" >&2; xwininfo -root -tree | grep -E "x[0-9]+[+-]" | head -40 >&2; xdotool getmouselocation >&2; skp_fail "the click beside the tab did not reach the window below"; }

  # That click raised the ordinary window; floating tabs stay above it. The window manager raises
  # its windows among its own only, so the helper's frame is then put on the very top past it (as
  # an unmanaged window): the floating tabs must come back above it, raised again.
  sleep 0.5
  order=$(xwininfo -root -children | awk '/^ +0x/{print $1, $0}')
  frame=$below
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  while ! echo "$order" | grep -q "^$frame "; do
    frame=$(xwininfo -id "$frame" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ "$frame" != "$root" ] || skp_fail "the helper window is not on the screen"
  done
  xdotool set_window --overrideredirect 1 "$frame"
  xdotool windowraise "$frame"
  sleep 0.5
  order=$(xwininfo -root -tree | awk '/^ +0x/{print $1, $0}')
  frame_pos=$(echo "$order" | grep -n "^$frame " | cut -d: -f1)
  tab_pos=$(echo "$order" | grep -n '"Skiffpane".*300x[0-9]*+650+' | head -n1 | cut -d: -f1)
  [ -n "$tab_pos" ] && [ "$tab_pos" -lt "$frame_pos" ] || { echo "$order" >&2; skp_fail "a floating tab is below a raised window"; }

  # A second start hands over and ends at once; the first one keeps running.
  start=$SECONDS
  "$build/bin/skiffpane" >"$work/second" 2>&1 || skp_fail "the second start failed"
  [ $((SECONDS - start)) -le 5 ] || skp_fail "the second start took $((SECONDS - start)) s"
  grep -q "already running" "$work/second" || { cat "$work/second" >&2; skp_fail "the second start did not hand over"; }
  kill -0 "$pid" || skp_fail "the first instance ended"
  skp_wait_for_line "started again while running" 5 "$work/log" || skp_fail "the first instance was not told"
fi

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
after=$(cd "$notes" && find . -type f -print0 | sort -z | xargs -0 md5sum)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") >&2; skp_fail "note files changed"; }
echo "PASS: tabs on their edges${mode:+ ($mode)}"
