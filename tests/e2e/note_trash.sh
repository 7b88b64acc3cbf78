#!/usr/bin/env bash
# "Move to Trash" from a note's context menu puts the file into the freedesktop Trash of the user,
# with its .trashinfo naming where it came from; a note that is a link takes only the link there.
# Run inside xsession.sh.
#   note_trash.sh HELPER
set -u
helper=$1
. "$(dirname "$0")/e2e_lib.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed; skipping" >&2; exit 77; }
skp_private_home "$SKP_XSESSION_DIR"
export QT_QPA_PLATFORM=xcb
notes="$HOME/Notes"
skp_write_note "$notes/Groceries.rtf" 0 100 0 false "milk and bread"

# Opens the menu of note $1 (a file name in $notes) through the helper and clicks its Move to Trash.
trash_note() {
  local log="$SKP_XSESSION_DIR/menu-$1.log" pid x y
  "$helper" "$notes" "$notes/$1" >"$log" 2>"$SKP_XSESSION_DIR/menu.err" &
  pid=$!
  skp_wait_for_line "item " 20 "$log" || { kill $pid; cat "$SKP_XSESSION_DIR/menu.err" >&2; skp_fail "the menu of $1 has no Move to Trash: $(cat "$log")"; }
  read -r _ x y < <(grep '^item ' "$log")
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click 1
  skp_wait_gone $pid 20 || { kill $pid; skp_fail "$1 did not go: $(cat "$log")"; }
  grep -q '^trashed' "$log" || skp_fail "Move to Trash did not take $1: $(cat "$log")"
}
trash_note Groceries.rtf

trash="$XDG_DATA_HOME/Trash"
[ ! -e "$notes/Groceries.rtf" ] || skp_fail "the note is still in the notes folder"
[ -f "$trash/files/Groceries.rtf" ] || skp_fail "the note is not in $trash/files: $(ls -R "$trash" 2>&1)"
grep -q 'milk and bread' "$trash/files/Groceries.rtf" || skp_fail "the trashed file lost its text"
info="$trash/info/Groceries.rtf.trashinfo"
[ -f "$info" ] || skp_fail "no $info"
grep -qx '\[Trash Info\]' "$info" || skp_fail "the trash info has no header: $(cat "$info")"
grep -q "^Path=$notes/Groceries.rtf\$" "$info" || skp_fail "the trash info names another place: $(cat "$info")"
grep -q '^DeletionDate=' "$info" || skp_fail "the trash info has no date"
# A note kept as a link among the notes to a file elsewhere: its Trash takes the link, and the file
# it points to stays where it is, whole.
elsewhere="$SKP_XSESSION_DIR/elsewhere/Linked.rtf"
skp_write_note "$elsewhere" 0 300 0 false "kept elsewhere"
ln -s "$elsewhere" "$notes/Linked.rtf"
trash_note Linked.rtf
[ ! -e "$notes/Linked.rtf" ] && [ ! -L "$notes/Linked.rtf" ] || skp_fail "the link is still in the notes folder"
[ -L "$trash/files/Linked.rtf" ] || skp_fail "the Trash does not hold the link: $(ls -la "$trash/files" 2>&1)"
grep -q 'kept elsewhere' "$elsewhere" || skp_fail "the file the link pointed to lost its text"
echo "note trash: ok"
