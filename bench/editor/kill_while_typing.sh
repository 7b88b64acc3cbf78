#!/usr/bin/env bash
# What typing survives kill -9: the real program unfolds a note, xdotool types into it one
# character every 50 ms, and the program is killed outright at a random moment 3 to 12 s in. Per
# round it prints the characters typed, those found in the note's file, and the seconds of typing
# lost; then the fraction kept over all rounds. Run inside an X session, e.g.
#   tests/e2e/xsession.sh bench/editor/kill_while_typing.sh build [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/e2e_lib.sh"
build=$1
rounds=${2:-5}
interval=0.05
skp_note_session "$build" kill
typed_total=0 kept_total=0
for round in $(seq "$rounds"); do
  rm -rf "$notes"
  skp_write_note "$notes/bottom.rtf" 0 0.5 0 false "Hello"
  skp_start_and_unfold "$build" "$work/log"
  xdotool key ctrl+End
  # Letters a to z over and over; the count typed so far is in $work/count.
  (
    n=0
    while :; do
      xdotool type "$(printf "\\$(printf '%03o' $((97 + n % 26)))")"
      n=$((n + 1))
      echo "$n" >"$work/count"
      sleep "$interval"
    done
  ) &
  typer=$!
  sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.2f", 3 + rand() * 9 }')"
  kill -KILL "$skp_pid"
  kill "$typer" 2>/dev/null || true
  wait "$typer" 2>/dev/null || true
  skp_wait_gone "$skp_pid" 10 || true
  skp_pid=""
  typed=$(cat "$work/count")
  text=$("$build/bin/rtf-inspect" "$notes/bottom.rtf" | jq -r .text)
  kept=$(( ${#text} - 5 ))
  [ "$kept" -ge 0 ] || kept=0
  lost_seconds=$(awk -v t="$typed" -v k="$kept" -v i="$interval" 'BEGIN { printf "%.1f", (t - k) * (i + 0.012) }')
  echo "round $round: typed $typed, kept $kept, lost about $lost_seconds s of typing"
  typed_total=$((typed_total + typed))
  kept_total=$((kept_total + kept))
done
awk -v t="$typed_total" -v k="$kept_total" 'BEGIN { printf "kept %d of %d typed characters (%.1f%%)\n", k, t, 100 * k / t }'
