#!/usr/bin/env bash
# The real program: Shift+Alt+Ctrl-click on a folded tab moves its note to the freedesktop Trash
# and takes the tab down; another note stays.
# Usage (inside xsession.sh, one 1600x1000 screen): tab_delete_gesture.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-delete-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000
notes=$XDG_DATA_HOME/Skiffpane
skp_write_note "$notes/Gone.rtf" 0 0.5 0 false "to the bin"
skp_write_note "$notes/Kept.rtf" 1 0.5 1 false "stays"

tabs() {
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Skiffpane": ("skiffpane".*/\1/p'); do
    xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
      /Height:/{h=$NF} /IsViewable/{v=1} END { if (v && w == 300) printf "%sx%s+%s+%s\n", w, h, x, y }'
  done
}

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
bottom=""
for _ in $(seq 100); do
  bottom=$(tabs | awk -F'[x+]' -v H=$H '$2 + $4 >= H' | head -n1) && [ -n "$bottom" ] && break
  sleep 0.1
done
[ -n "$bottom" ] || { tabs >&2; skp_fail "no tab on the bottom edge"; }
IFS='x+' read -r tw th tx ty <<<"$bottom"

xdotool mousemove $((tx + tw / 2)) $((H - 8))
xdotool keydown shift alt ctrl click 1 keyup shift alt ctrl
trash=$XDG_DATA_HOME/Trash
for _ in $(seq 100); do
  [ -f "$trash/files/Gone.rtf" ] && [ -f "$trash/info/Gone.rtf.trashinfo" ] && break
  sleep 0.1
done
[ -f "$trash/files/Gone.rtf" ] || { tail -n5 "$work/log" >&2; skp_fail "the note is not in the Trash: $(ls -R "$trash" 2>&1)"; }
[ -f "$trash/info/Gone.rtf.trashinfo" ] || skp_fail "the trashed note has no .trashinfo"
[ ! -e "$notes/Gone.rtf" ] || skp_fail "the note is still in the notes folder"
grep -q 'to the bin' "$trash/files/Gone.rtf" || skp_fail "the trashed file lost its text"
for _ in $(seq 50); do
  [ "$(tabs | wc -l)" -eq 1 ] && break
  sleep 0.1
done
[ "$(tabs | wc -l)" -eq 1 ] || { tabs >&2; skp_fail "the trashed note's tab is still up"; }
[ -f "$notes/Kept.rtf" ] || skp_fail "the other note went too"

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: the delete gesture on a tab trashes its note"
