#!/usr/bin/env bash
# The real program draws a JPEG dragged into a note from another program at once, before the note
# is folded and unfolded again: a file (as a file manager drags it) or, with "data", the picture's
# bytes (as a browser does).
# Usage (inside xsession.sh, one 1600x1000 screen): editor_drop_jpeg.sh BUILD_DIR [data]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool convert
skp_note_session "$1" dropjpeg
convert -size 200x100 xc:'#d01010' "$work/red.jpg"

# The red pixels in the note (screenshot $1).
red_in_note() {
  "$SKP_XSESSION" --screenshot "$1"
  convert "$1" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fx '(r > 0.6 && g < 0.3 && b < 0.3) ? 1 : 0' \
    -format '%[fx:int(mean * w * h + 0.5)]' info:
}
source_pid=""
trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; [ -n "$source_pid" ] && kill -KILL "$source_pid" 2>/dev/null; rm -rf "$work"' EXIT
how=file
[ "${2:-}" = data ] && how="data image/jpeg"
skp_write_note "$notes/dropped.rtf" 0 0.5 0 false "Picture:"
skp_start_and_unfold "$build" "$work/log"
IFS='x+' read -r cw ch cx cy <<<"$(skp_viewable | grep '^320x220' | head -n1)"
[ "$(red_in_note "$work/before.png")" = 0 ] || skp_fail "the note shows red before the drop"
# shellcheck disable=SC2086 # the mode is two words
"$build/tests/skp-e2e-dragsource" "$work/red.jpg" 100 100 $how >"$work/source.log" 2>&1 &
source_pid=$!
for _ in $(seq 50); do xdotool search --onlyvisible --name '^drag source$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
# A drag as a hand makes it: press on the source, move in steps over the note's text, release.
xdotool mousemove 160 160 mousedown 1
for step in $(seq 1 12); do
  xdotool mousemove $((160 + (cx + 150 - 160) * step / 12)) $((160 + (cy + 30 - 160) * step / 12))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
red=0
for _ in $(seq 20); do
  red=$(red_in_note "$work/dropped.png")
  [ "$red" -gt 2000 ] && break
  sleep 0.25
done
echo "red pixels shown after the drop of the $how: $red"
[ "$red" -gt 2000 ] || { cp "$work/dropped.png" /tmp/skp-dropjpeg-fail.png
  skp_fail "the JPEG dropped as $how is not drawn ($red red pixels; screenshot /tmp/skp-dropjpeg-fail.png)"; }
kill -TERM "$source_pid"; wait "$source_pid" 2>/dev/null || true; source_pid=""
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: a JPEG dragged as $how is drawn as soon as it is dropped"
