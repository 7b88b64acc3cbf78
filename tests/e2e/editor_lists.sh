#!/usr/bin/env bash
# The real program takes lists pasted from a browser: a bulleted list with a numbered one inside
# pasted into a note shows its markers, the folded note's file holds them as text lists (marker,
# level, start number), and the note unfolded again shows the markers as before.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_lists.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool jq xclip convert
skp_note_session "$1" lists
skp_write_note "$notes/shopping.rtf" 0 0.5 0 false "Shopping"

# What a browser puts on the clipboard for a copied list.
printf '%s' '<meta charset="utf-8"><ul><li>milk</li><li>eggs<ol start="3"><li>brown</li><li>white</li></ol></li><li>bread</li></ul>' \
  >"$work/list.html"

skp_start_and_unfold "$build" "$work/log"
IFS='x+' read -r cw ch cx cy <<<"$(skp_viewable | grep '^320x220' | head -n1)"

# The marks in the band of columns $2-$3 (relative to the note) of screenshot $1, below the first
# line: runs of rows holding dark pixels, one a mark. The markers stand left of their items' text,
# in the hanging indent that no other text reaches.
marks_in_band() {
  convert "$1" -crop "$(($3 - $2))x$((ch - 40))+$((cx + $2))+$((cy + 40))" +repage -colorspace gray \
    -threshold 60% -scale "1x$((ch - 40))!" -depth 8 txt:- |
    awk -F'[(),]+' 'NR > 1 { dark = ($3 + 0) < 250; if (dark && !was) runs++; was = dark } END { print runs + 0 }'
}
shot() {
  "$SKP_XSESSION" --screenshot "$1"
  convert "$1" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$1.note.png"
}
# Fails unless the note shows the three bullets of the pasted list within five seconds (screenshots
# in $1, taken $2).
expect_bullets() {
  local marks=0
  for _ in $(seq 20); do
    shot "$1"
    marks=$(marks_in_band "$1" 30 58)
    [ "$marks" = 3 ] && break
    sleep 0.25
  done
  echo "bullets shown $2: $marks"
  [ "$marks" = 3 ] || { cp "$1.note.png" /tmp/skp-lists-fail.png 2>/dev/null
    skp_fail "the list shows $marks bullets $2, not 3 (screenshot /tmp/skp-lists-fail.png)"; }
}
shot "$work/before.png"
[ "$(marks_in_band "$work/before.png" 30 58)" = 0 ] || skp_fail "the note shows marks before anything was pasted"

xclip -selection clipboard -t text/html -i "$work/list.html"
sleep 0.3
xdotool key ctrl+End Return ctrl+v
expect_bullets "$work/pasted.png" "after the paste"

click_tab() { skp_click_window '^300x'; }
skp_fold_and_read "$notes/shopping.rtf" bread
echo "saved text: $(jq -c .text <<<"$saved")"
lists_of() { # word -> the marker formats and start numbers of its paragraph's lists
  jq -c --arg w "$1" '.text as $t | ($t | index($w)) as $a
    | [.runs[] | select(.location <= $a and .location + .length > $a)][0].attributes.paragraphStyle.textLists
    | map("\(.markerFormat)@\(.startingItemNumber)")' <<<"$saved"
}
for case in 'milk|["{disc}@1"]' 'bread|["{disc}@1"]' 'brown|["{disc}@1","{decimal}.@3"]' 'white|["{disc}@1","{decimal}.@3"]' \
  'Shopping|[]'; do
  word=${case%%|*} want=${case#*|}
  got=$(lists_of "$word")
  echo "$word: $got"
  [ "$got" = "$want" ] || skp_fail "\"$word\" is saved in the lists $got, not $want"
done
grep -q '\\listtable' "$notes/shopping.rtf" && grep -q '{\\listtext	3.	}brown' "$notes/shopping.rtf" \
  || skp_fail "the file has no list table or no marker text: $(cat "$notes/shopping.rtf")"

click_tab
skp_wait_windows '^320x220' 20 || { skp_viewable >&2; skp_fail "the note did not unfold again"; }
expect_bullets "$work/reopened.png" "when unfolded again"
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: a pasted list is shown, saved as text lists with its start number, and shown again"
