#!/usr/bin/env bash
# What a hostile theme bundle in the synced folder costs the real program's start: a bundle whose
# SVG picture holds 600,000 paths (about 22 MB of SVG in a file of about 3 MB). For a start with no
# custom bundle, the first start with the bundle (brought in from the synced folder) and a second
# start, it prints the time from exec to the log's "notes shown", the time until the start's work
# was done (the first 0.5 s in which the program used no CPU, after its themes were read), the
# program's peak resident memory and its proportional memory then. Run inside an X session:
#   tests/e2e/xsession.sh bench/themes/hostile_bundle_start.sh build [PATHS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/e2e_lib.sh"
build=$1
paths=${2:-600000}
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-bench-hostile-XXXXXX")
skp_pid=""
trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
export QT_QPA_PLATFORM=xcb
synced="$work/Sync"
mkdir -p "$synced/Mobile Themes"
skp_later_run_synced "$synced"
skp_write_note "$XDG_DATA_HOME/Skiffpane/a.rtf" 0 0.5 0 false "Hello"

now() { date +%s%N; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One start: prints its figures, then ends the program. $2: refusals of the bundle to wait for.
start() {
  local label=$1 refusals=$2 t0 shown prev cur idle
  t0=$(now)
  "$build/bin/skiffpane" >"$work/log" 2>&1 &
  skp_pid=$!
  skp_wait_for_line "notes shown" 60 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
  shown=$(now)
  for _ in $(seq 600); do
    [ "$(grep -c 'Hostile.notesthemebundle refused' "$work/log")" -ge "$refusals" ] && break
    sleep 0.1
  done
  prev=$(ticks "$skp_pid")
  while sleep 0.5; do
    cur=$(ticks "$skp_pid")
    [ "$cur" = "$prev" ] && break
    prev=$cur
  done
  idle=$(( ($(now) - t0) / 1000000 - 500 ))
  local hwm pss
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$skp_pid/status")
  pss=$(awk '/^Pss:/ { print $2 }' "/proc/$skp_pid/smaps_rollup")
  printf '%-34s notes shown %5d ms   work done %5d ms   peak RSS %7.1f MB   PSS %7.1f MB\n' "$label" \
    $(( (shown - t0) / 1000000 )) "$idle" "$(echo "$hwm / 1024" | bc -l)" "$(echo "$pss / 1024" | bc -l)"
  kill -TERM "$skp_pid"
  skp_wait_gone "$skp_pid" 20 || kill -KILL "$skp_pid"
  skp_pid=""
}

start "no custom bundle" 0
python3 "$here/../../tests/e2e/hostile_theme_bundle.py" "$synced/Mobile Themes/Hostile.notesthemebundle" "$paths"
printf 'hostile bundle: %d paths, %d bytes stored\n' "$paths" "$(stat -c %s "$synced/Mobile Themes/Hostile.notesthemebundle/huge.svg")"
start "hostile bundle, first start" 1
start "hostile bundle, second start" 2
