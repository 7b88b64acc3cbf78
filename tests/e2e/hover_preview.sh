#!/usr/bin/env bash
# The real program: the pointer resting on a folded tab shows the preview bubble above it (without
# taking the keyboard), moving away takes it down, and so does a key pressed in another program.
# Usage (inside xsession.sh, one 1600x1000 screen): hover_preview.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-hover-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000
notes=$XDG_DATA_HOME/Skiffpane
mkdir -p "$notes"
skp_write_note "$notes/bottom.rtf" 0 0.5 0 false "A peek at the note"

# Geometry (WxH+X+Y) of the mapped windows of the program whose names match $1 (a sed pattern; Qt
# adds " — Skiffpane" to a title of our own).
mapped() {
  for id in $(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": (\"skiffpane\".*/\1/p"); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
      /Height:/{h=$NF} /IsViewable/{v=1} END { if (v) printf "%sx%s+%s+%s\n", w, h, x, y }'
  done
}
# Waits up to $2 seconds until `mapped "Skiffpane Preview[^\"]*"` is non-empty ($1 = shown) or empty.
wait_preview() {
  local want=$1 secs=$2
  for _ in $(seq $((secs * 20))); do
    local now
    now=$(mapped "Skiffpane Preview[^\"]*")
    if [ "$want" = shown ] && [ -n "$now" ]; then echo "$now"; return 0; fi
    if [ "$want" = gone ] && [ -z "$now" ]; then return 0; fi
    sleep 0.05
  done
  return 1
}

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
tab=""
for _ in $(seq 100); do
  tab=$(mapped Skiffpane | grep '^300x' | head -n1) && [ -n "$tab" ] && break
  sleep 0.1
done
[ -n "$tab" ] || { mapped Skiffpane >&2; skp_fail "no tab"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
[ -z "$(mapped "Skiffpane Preview[^\"]*")" ] || skp_fail "a preview shows before the pointer came"
focus_before=$(xdotool getwindowfocus 2>/dev/null || echo none)

# Resting on the tab: the bubble comes above it, centred on it, and the keyboard stays where it was.
xdotool mousemove $((tx + tw / 2)) $((H - 8))
bubble=$(wait_preview shown 5) || { tail -n5 "$work/log" >&2; skp_fail "no preview after resting on the tab"; }
IFS='x+' read -r bw bh bx by <<<"$bubble"
[ "$((by + bh))" -le "$((ty + th))" ] && [ "$((by + bh))" -ge "$((H - 60))" ] ||
  skp_fail "the preview at $bubble is not just above the tab at $tab"
[ "$((bx + bw / 2 - tx - tw / 2))" -le 2 ] && [ "$((tx + tw / 2 - bx - bw / 2))" -le 2 ] ||
  skp_fail "the preview at $bubble is not centred on the tab at $tab"
[ "$bw" -ge 300 ] && [ "$bh" -ge 200 ] || skp_fail "the preview at $bubble is smaller than the note's content"
[ "$(xdotool getwindowfocus 2>/dev/null || echo none)" = "$focus_before" ] || skp_fail "the preview took the keyboard"
"$SKP_XSESSION" --screenshot "$work/shot.png"
cp "$work/shot.png" "${SKP_E2E_SHOTS:-$work}/hover-preview.png" 2>/dev/null || true

# Leaving the tab takes it down.
xdotool mousemove 800 300
wait_preview gone 5 || skp_fail "the preview stayed after the pointer left the tab"

# Back on the tab it comes again; a key pressed in another program takes it down.
xdotool mousemove $((tx + tw / 2)) $((H - 8))
wait_preview shown 5 >/dev/null || skp_fail "no preview on the second rest"
xdotool key shift
wait_preview gone 5 || skp_fail "a key pressed elsewhere left the preview up"
grep -q "XInput" "$work/log" && skp_fail "the key monitor could not listen: $(grep XInput "$work/log")"

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: hover preview shown after a rest and taken down on leaving and on a key"
