#!/usr/bin/env bash
# The real program: a note stored larger than its screen unfolds within the screen on every edge,
# at scale 1 and 2: its content and its tab stay on the screen (so its far edge and its resize
# handles can be reached), it is shrunk only where it cannot fit, and its file keeps the stored size.
# Usage (inside xsession.sh, one 1600x1000 screen): oversized_note.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-oversized-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
W=1600 H=1000

# One case a line: scale, edge, location x and y, stored width and height (points), and the
# point on the screen (pixels) that hits the folded tab.
cases="1 0 0.5 0 500 1100 800 995
1 1 0.5 1 1800 300 800 5
1 2 0 0.5 400 1100 5 500
1 3 1 0.5 1700 1100 1595 500
2 0 0.5 0 500 500 800 995
2 2 0 0.5 300 500 5 500"

while read -r scale anchor lx ly sw sh px py; do
  case_name="edge $anchor at scale $scale, stored ${sw}x$sh"
  rm -rf "$work/home"
  mkdir -p "$work/home"
  skp_private_home "$work/home"
  skp_later_run
  notes=$XDG_DATA_HOME/Skiffpane
  skp_write_note "$notes/big.rtf" "$anchor" "$lx" "$ly" false "A tall note" "$sw" "$sh"
  QT_SCALE_FACTOR=$scale "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "$case_name: no notes shown"; }
  sleep 1
  xdotool mousemove "$px" "$py" click 1
  sleep 2
  shown=$(skp_viewable)
  # The content window is the largest; its shadow margin (10 points) may pass the screen's edge.
  content=$(awk -Fx '{ split($2, r, "+"); print $1 * r[1], $0 }' <<<"$shown" | sort -n | tail -n1 | cut -d' ' -f2)
  [ -n "$content" ] || skp_fail "$case_name: no windows"
  IFS='x+' read -r cw ch cx cy <<<"$content"
  m=$((10 * scale))
  ix=$((cx + m)) iy=$((cy + m)) iw=$((cw - 2 * m)) ih=$((ch - 2 * m))
  [ "$ix" -ge 0 ] && [ "$iy" -ge 0 ] && [ "$((ix + iw))" -le "$W" ] && [ "$((iy + ih))" -le "$H" ] \
    || { echo "$shown" >&2; skp_fail "$case_name: the content at ${iw}x$ih+$ix+$iy runs off the ${W}x$H screen"; }
  # Shrunk only as far as the screen needs: the stored size, or nearly the whole screen.
  # The tab, the margins along the edge and the menu bar's strip take less than 50 points.
  ww=$((sw * scale)) wh=$((sh * scale)) slack=$((50 * scale))
  [ "$iw" -ge "$(( ww < W - slack ? ww : W - slack ))" ] && [ "$iw" -le "$ww" ] \
    && [ "$ih" -ge "$(( wh < H - slack ? wh : H - slack ))" ] && [ "$ih" -le "$wh" ] \
    || skp_fail "$case_name: the content is ${iw}x$ih, not the most of ${ww}x$wh the screen holds"
  # The tab stays on the screen too: every other window of the note lies within it.
  while IFS='x+' read -r w h x y; do
    [ "${w}x$h+$x+$y" = "$content" ] && continue
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$((x + w))" -le "$W" ] && [ "$((y + h))" -le "$H" ] \
      || { echo "$shown" >&2; skp_fail "$case_name: a window at ${w}x$h+$x+$y runs off the screen"; }
  done <<<"$shown"
  shot=$work/shot-$scale-$anchor.png
  "$SKP_XSESSION" --screenshot "$shot"
  cp "$shot" "${SKP_E2E_SHOTS:-$work}/oversized-$scale-$anchor.png" 2>/dev/null || true
  kill -TERM "$pid"
  skp_wait_gone "$pid" 10 || skp_fail "$case_name: skiffpane did not quit on SIGTERM"
  pid=""
  grep -q "\"windowWidth\":$sw,\"windowHeight\":$sh" "$notes/big.rtf" \
    || { grep -o '"windowWidth[^,]*,"windowHeight[^,]*' "$notes/big.rtf" >&2; skp_fail "$case_name: the stored size changed"; }
  echo "ok: $case_name unfolds as $content"
done <<<"$cases"
echo "PASS: notes larger than the screen unfold within it"
