#!/usr/bin/env bash
# Two machines, each with its own HOME, share one synced folder, started one after the other: a note
# edited on one shows its new text on the other after the folder watch's latency, and a colour set
# changed on one is what the other reads.
# Usage: synced_folder.sh PEER (the skp-sync-peer program)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
peer=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-synced-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
synced="$work/Sync"
mkdir -p "$synced"

# Starts machine $1 with its commands read from the fifo $work/$1.in and its report in $work/$1.log.
start_machine() {
  local name=$1
  (
    skp_private_home "$work/$name"
    export QT_QPA_PLATFORM=offscreen
    mkfifo "$work/$name.in"
    exec "$peer" "$synced" <"$work/$name.in" >"$work/$name.log" 2>"$work/$name.err"
  ) &
  pids+=($!)
  # Held open for writing, so that the peer's stdin stays open between commands.
  while [ ! -p "$work/$name.in" ]; do sleep 0.05; done
  eval "exec {fd_$name}>\"$work/$name.in\""
}
send() { local fd="fd_$1"; echo "$2" >&"${!fd}"; }
expect() {
  skp_wait_for_line "$2" "${3:-20}" "$work/$1.log" || {
    echo "--- $1.log"; cat "$work/$1.log"; echo "--- $1.err"; tail -20 "$work/$1.err"
    skp_fail "machine $1 never reported: $2"
  } >&2
}

# Machine A has a note of its own; answering yes to the synced folder moves it there.
mkdir -p "$work/a/home/.local/share/Skiffpane"
printf '{\\rtf1\\ansi hello from A}' >"$work/a/home/.local/share/Skiffpane/Hello.rtf"
start_machine a
expect a "documents $synced/Documents"
expect a "ready"
[ -f "$synced/Documents/Hello.rtf" ] || skp_fail "the note did not move into the synced folder"

start_machine b
expect b "documents $synced/Documents"
expect b "note Hello.rtf: hello from A"

send a "edit Hello.rtf edited on A"
expect a "saved Hello.rtf"
expect b "note Hello.rtf: edited on A"

send a "colour 2 #ff0000"
expect a "colour set 2"
expect b "colour 2 = #ff0000"

send a quit
send b quit
for p in "${pids[@]}"; do
  wait "$p" || skp_fail "a machine exited with status $?"
done
pids=()
grep -q "BGColorSet2" "$synced"/*.keyvalues.plist || skp_fail "no colour set in the synced store"
echo "PASS: a note and a colour set went from one machine to the other through the synced folder"
