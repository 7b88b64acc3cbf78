#!/usr/bin/env bash
# The real program on a desktop with four workspaces (openbox, switched with wmctrl): with "Show
# notes on every workspace" off, a folded tab stays on the workspace it was shown on and an
# unfolded note follows the user, then stays where it is folded; with the setting on, tabs show on
# every workspace.
# Usage (inside xsession.sh, one 1600x1000 screen): workspaces.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
command -v wmctrl >/dev/null || { echo "wmctrl is not installed; skipping" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-workspaces-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
H=1000
notes=$XDG_DATA_HOME/Skiffpane
mkdir -p "$notes"
skp_write_note "$notes/left.rtf" 0 0.25 0 false "stays"
skp_write_note "$notes/right.rtf" 0 0.75 0 false "travels"

wmctrl -n 4
for _ in $(seq 20); do [ "$(wmctrl -d | wc -l)" -eq 4 ] && break; sleep 0.1; done
[ "$(wmctrl -d | wc -l)" -eq 4 ] || skp_fail "the window manager did not make four workspaces"

# The settings with "Show notes on every workspace" $1, into file $2 (the program's by default).
settings() {
  cat >"${2:-$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist}" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>FirstRun</key><true/><key>KTCanJoinAllSpaces</key><$1/>
<key>KTFoldAnimationSpeed</key><real>0.1</real><key>KTBubblePreview</key><false/></dict></plist>
PLIST
}
start() {
  "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
  sleep 1.5
}
stop() {
  kill -TERM "$pid"
  skp_wait_gone "$pid" 10 || skp_fail "the program did not quit"
  pid=""
}
go() {
  wmctrl -s "$1"
  for _ in $(seq 20); do [ "$(wmctrl -d | awk '$2 == "*" { print $1 }')" = "$1" ] && break; sleep 0.1; done
  sleep 0.5
}
# The viewable 300-point-wide windows of the program: "WxH+X+Y" a line.
viewable() { for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Skiffpane": ("skiffpane".*/\1/p'); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
      /Height:/{h=$NF} /IsViewable/{v=1} END { if (v) printf "%sx%s+%s+%s\n", w, h, x, y }'; done; }
# The number of viewable tabs resting on the bottom edge, centred at x = $1.
tabs_at() { viewable | awk -F'[x+]' -v cx="$1" -v H="$H" '$1 == 300 && $4 + $2 >= H && $3 + 150 == cx' | wc -l; }
shot=$work/shot.png
# How much the bottom strip under x = $1 differs from the empty desktop there (0 when nothing shows).
drawn_at() { "$SKP_XSESSION" --screenshot "$shot"
  convert "$shot" -crop "200x12+$(($1 - 100))+$((H - 12))" -colorspace Gray -format "%[fx:standard_deviation+abs(mean-$bg)]" info:; }

"$SKP_XSESSION" --screenshot "$shot"
bg=$(convert "$shot" -crop "1x1+800+500" -colorspace Gray -format "%[fx:mean]" info:)

# Off: each tab belongs to the workspace it was shown on.
settings false
start
[ "$(tabs_at 400)" -eq 1 ] && [ "$(tabs_at 1200)" -eq 1 ] || { viewable >&2; skp_fail "the tabs do not show on workspace 0"; }
awk -v d="$(drawn_at 400)" 'BEGIN { exit !(d > 0.02) }' || skp_fail "the tab on workspace 0 is not drawn"
go 2
[ "$(tabs_at 400)" -eq 0 ] && [ "$(tabs_at 1200)" -eq 0 ] || { viewable >&2; skp_fail "tabs of workspace 0 show on workspace 2"; }
awk -v d="$(drawn_at 400)" 'BEGIN { exit !(d < 0.02) }' || skp_fail "something is drawn where workspace 0's tab is"
go 0
[ "$(tabs_at 400)" -eq 1 ] && [ "$(tabs_at 1200)" -eq 1 ] || { viewable >&2; skp_fail "the tabs did not come back on workspace 0"; }

# An unfolded note follows the user to workspace 3 and, folded there, stays there.
xdotool mousemove 1200 $((H - 10)) click 1
sleep 1
[ -n "$(viewable | grep '^320x220')" ] || { viewable >&2; skp_fail "the note did not unfold"; }
xdotool mousemove 800 400
go 3
[ -n "$(viewable | grep '^320x220')" ] || { viewable >&2; skp_fail "the unfolded note did not follow to workspace 3"; }
[ "$(tabs_at 400)" -eq 0 ] || skp_fail "the folded tab followed to workspace 3"
tab=$(viewable | grep '^300x' | head -n1)
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
sleep 1
xdotool mousemove 800 400
sleep 0.5
[ -z "$(viewable | grep '^320x220')" ] || skp_fail "the note did not fold on workspace 3"
[ "$(tabs_at 1200)" -eq 1 ] || { viewable >&2; skp_fail "the note folded on workspace 3 does not show there"; }
go 0
[ "$(tabs_at 1200)" -eq 0 ] || { viewable >&2; skp_fail "the note folded on workspace 3 shows on workspace 0"; }
[ "$(tabs_at 400)" -eq 1 ] || skp_fail "workspace 0 lost its tab"
stop

# On: every tab on every workspace.
settings true
start
for ws in 0 1 3; do
  go "$ws"
  [ "$(tabs_at 400)" -eq 1 ] && [ "$(tabs_at 1200)" -eq 1 ] || { viewable >&2; skp_fail "with the setting on, workspace $ws lacks a tab"; }
done
awk -v d="$(drawn_at 1200)" 'BEGIN { exit !(d > 0.02) }' || skp_fail "the tab on workspace 3 is not drawn"

# Turned off by another program while this one runs (a new file renamed into place): the next tab
# to settle (the pointer rests on it and leaves) reads it and stays on this workspace.
settings false "$work/edited.plist"
mv "$work/edited.plist" "$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist"
xdotool mousemove 400 $((H - 10))
sleep 0.5
xdotool mousemove 800 400
sleep 1
go 1
[ "$(tabs_at 400)" -eq 0 ] || { viewable >&2; skp_fail "the tab still shows on every workspace after the setting was turned off outside"; }
[ "$(tabs_at 1200)" -eq 1 ] || { viewable >&2; skp_fail "the tab that did not settle left workspace 1"; }
go 3
[ "$(tabs_at 400)" -eq 1 ] || { viewable >&2; skp_fail "the settled tab is not on the workspace it settled on"; }
stop
echo "workspaces: ok"
