#!/usr/bin/env bash
# The program's wakeups while idle with every edge enabled for click to create: voluntary context
# switches of all its threads over 3 s, with the pointer still in the middle of the screen and then
# resting on the bottom edge (armed, its preview shown). Run inside an X session, e.g.
#   SKP_XSESSION_NO_COMPOSITOR=1 tests/e2e/xsession.sh bench/edgewindows/idle_wakeups.sh build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-idle-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  [ -z "$pid" ] || skp_wait_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
skp_private_home "$work"
cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>KTEdgeClickWindow-0</key><integer>15</integer>
  <key>KTClickDelay</key><real>0.3</real>
  <key>FirstRun</key><true/>
</dict></plist>
PLIST
read -r width height < <(xdotool getdisplaygeometry)
switches() { awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }' /proc/"$pid"/task/*/status; }
measure() {
  sleep 2
  local before after
  before=$(switches)
  sleep 3
  after=$(switches)
  echo "$1: $((after - before)) wakeups in 3 s"
}
xdotool mousemove $((width / 2)) $((height / 2))
"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "started" 20 "$work/log" || { cat "$work/log" >&2; exit 1; }
measure "pointer still mid-screen"
# The last point as a relative move: a warp makes no device event.
xdotool mousemove $((width / 3)) $((height - 2)) mousemove_relative 0 1
measure "pointer resting on the bottom edge"
