#!/usr/bin/env bash
# Click to Create without a compositing manager: no strip shows on any enabled edge while idle, the
# preview tab follows the pointer resting on the bottom edge, and the click makes a note.
# Usage (inside xsession.sh with SKP_XSESSION_NO_COMPOSITOR=1): edge_strips_bare.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-strips-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  # Skiffpane saves its unfolded notes and settings as it quits: the folder goes after it.
  [ -z "$pid" ] || skp_wait_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
skp_private_home "$work"
for tool in xdotool convert display; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping" >&2; exit 77; }
done

# A grey desktop, on which a strip of clear pixels would show as a black line.
read -r width height < <(xdotool getdisplaygeometry)
convert -size "${width}x${height}" xc:'#8090a0' "$work/desktop.png"
# (display answers 1 even when it set the background.)
display -window root "$work/desktop.png" || true

cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>KTEdgeClickWindow-0</key><integer>15</integer>
  <key>KTClickDelay</key><real>0.3</real>
  <key>FirstRun</key><true/>
</dict></plist>
PLIST

# The colours in a band of the screen.
colours() { convert "$1" -crop "$2" +repage -format '%k' info:; }
"$SKP_XSESSION" --screenshot "$work/desktop-shown.png"
[ "$(convert "$work/desktop-shown.png" -crop 1x1+0+0 +repage -format '%[hex:p{0,0}]' info:)" = 8090A0 ] ||
  { echo "the desktop background could not be set; skipping" >&2; exit 77; }

xdotool mousemove $((width / 2)) $((height / 2))
"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "started" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no start line"; }
sleep 1
"$SKP_XSESSION" --screenshot "$work/idle.png"
for band in "${width}x2+0+$((height - 2))" "${width}x2+0+0" "2x${height}+0+0" "2x${height}+$((width - 2))+0"; do
  [ "$(colours "$work/idle.png" "$band")" = 1 ] || skp_fail "an idle strip shows on the screen ($band)"
done

# Resting on the bottom edge arms the strip: the preview tab shows above the pointer, and the edge
# away from it stays as it was.
# The strips hear the pointer through its raw device events, which a warp (xdotool's absolute
# mousemove) does not make: the last point of the way comes as a relative move, as a mouse sends it.
x=$((width / 3))
xdotool mousemove "$x" $((height - 2)) mousemove_relative 0 1
sleep 1.2
"$SKP_XSESSION" --screenshot "$work/armed.png"
[ "$(colours "$work/armed.png" "60x30+$((x - 30))+$((height - 30))")" -gt 1 ] || skp_fail "no preview tab at the pointer"
[ "$(colours "$work/armed.png" "200x2+$((x + 200))+$((height - 2))")" = 1 ] || skp_fail "the armed strip shows"

touch "$work/before"
xdotool click 1
for _ in $(seq 50); do
  [ -n "$(find "$HOME" -name '*.rtf' -newer "$work/before" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -n "$(find "$HOME" -name '*.rtf' -newer "$work/before" 2>/dev/null)" ] || { cat "$work/log" >&2; skp_fail "the click made no note"; }
echo "edge strips without a compositor: invisible, preview shown, note made"
