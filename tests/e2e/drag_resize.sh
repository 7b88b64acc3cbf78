#!/usr/bin/env bash
# The real program: a folded tab dragged along the bottom edge keeps its new place in the note's
# record; pulled open and dragged to the right edge it folds onto that edge and is saved there;
# unfolded again, its content window's left handle makes it wider, which the fold saves.
# Usage (inside xsession.sh, one 1600x1000 screen): drag_resize.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
for tool in xdotool jq; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping" >&2; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-drag-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
export QT_QPA_PLATFORM=xcb
W=1600 H=1000
notes=$XDG_DATA_HOME/Skiffpane
note=$notes/bottom.rtf
inspect=$build/bin/rtf-inspect
skp_write_note "$note" 0 0.5 0 false "Drag me"

start() {
  : >"$work/log"
  "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
}
quit() {
  kill -TERM "$pid"
  skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
  pid=""
}
viewable() { skp_viewable; }
# Polls up to $2 seconds for a viewable window matching the extended pattern $1; prints it.
wait_window() {
  local pattern=$1 secs=$2 hit
  for _ in $(seq $((secs * 10))); do
    hit=$(viewable | grep -E "$pattern" | head -n1) && [ -n "$hit" ] && { echo "$hit"; return 0; }
    sleep 0.1
  done
  viewable >&2
  return 1
}
record() { "$inspect" "$note" | jq -c '.documentAttributes.comment | fromjson'; }
# Polls up to $2 seconds for jq filter $1 to hold on the note's record.
wait_record() {
  local filter=$1 secs=$2
  for _ in $(seq $((secs * 10))); do
    "$inspect" "$note" 2>/dev/null | jq -e ".documentAttributes.comment | fromjson | $filter" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  record >&2 || true
  return 1
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.002 && d > -0.002) }'; }
# The pointer pressed at ($1, $2), moved in steps of about 20 pixels by (dx, dy), released after a
# rest longer than the program's speed window, so that the release is no flick.
press() { px=$1 py=$2; xdotool mousemove "$px" "$py" mousedown 1; }
move_by() {
  local dx=$1 dy=$2 n i x0=$px y0=$py
  n=$(( (${dx#-} > ${dy#-} ? ${dx#-} : ${dy#-}) / 20 ))
  [ "$n" -ge 1 ] || n=1
  for i in $(seq 1 "$n"); do
    px=$((x0 + dx * i / n)) py=$((y0 + dy * i / n))
    xdotool mousemove "$px" "$py"
    sleep 0.03
  done
}
release() { sleep 0.7; xdotool mouseup 1; }
drag() { press "$1" "$2"; move_by "$3" "$4"; release; }

# Along the bottom edge: the tab follows the pointer sideways and stays folded.
start
tab=$(wait_window '^300x[0-9]+\+' 20) || skp_fail "no tab"
IFS='x+' read -r tw th tx ty <<<"$tab"
[ "$((ty + th))" -ge "$H" ] || skp_fail "the tab is not on the bottom edge ($tab)"
drag $((tx + tw / 2)) $((H - 10)) 300 0
moved=$(wait_window "^300x$th\\+$((tx + 300))\\+$ty\$" 10) || skp_fail "the tab did not move 300 points along the edge from $tab"
[ -z "$(viewable | grep '^320x220')" ] || skp_fail "the tab unfolded on a sideways drag"
quit
# Saved on quitting: the record holds the bottom edge and the tab's new place along it.
want=$(awk -v x=$((tx + 300 + tw / 2)) -v w=$W 'BEGIN { printf "%.4f", x / w }')
got=$(record | jq -r '"\(.anchor) \(.locationX) \(.locationY)"')
read -r anchor lx ly <<<"$got"
[ "$anchor" = 0 ] && near "$lx" "$want" && near "$ly" 0 || skp_fail "the record after the move says $got, not 0 $want 0"

# Pulled up out of the edge and over to the right edge in one drag: let go there, it folds onto
# the right edge, which saves it.
start
tab=$(wait_window "^300x$th\\+$((tx + 300))\\+$ty\$" 20) || skp_fail "the tab did not come back where it was left"
x=$((tx + 300 + tw / 2))
press "$x" $((H - 10))
move_by 0 -390
move_by $((W - 10 - x)) 0
release
side=$(wait_window "^(3[0-9]|4[0-9])x200\\+(1[56][0-9][0-9])\\+" 10) || skp_fail "no tab folded on the right edge"
IFS='x+' read -r sw sh sx sy <<<"$side"
[ "$((sx + sw))" -ge "$W" ] || skp_fail "the tab is not on the right edge ($side)"
wait_record '.anchor == 3' 10 || skp_fail "the record was not saved with the right edge"
ly=$(record | jq -r .locationY)
near "$ly" 0.4 || skp_fail "the note is at $ly on the right edge, not 0.4 (where it was let go)"

# Unfolded by a click, the left handle of its content window widens it by 100 points. That side
# is split around the tab, which sits at its middle: the handle is taken above it.
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
content=$(wait_window '^320x220\+' 10) || skp_fail "the note did not unfold"
IFS='x+' read -r cw ch cx cy <<<"$content"
drag $((cx + 7)) $((cy + 24)) -100 0
wait_window "^420x220\\+$((cx - 100))\\+$cy\$" 10 >/dev/null || skp_fail "the left handle did not widen the note to 400 from $content"
# Folded by a click on its tab (now beside the content), the note is saved at its new size.
tab=$(viewable | grep -E "^${sw}x200\+" | head -n1)
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
wait_record '.windowWidth == 400 and .windowHeight == 200 and .anchor == 3' 10 || skp_fail "the new size was not saved on the fold"
quit
echo "PASS: drag along the bottom, to the right edge, and resize by a handle"
