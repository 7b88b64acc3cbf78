#!/usr/bin/env bash
# "Move to Trash" from a note's context menu puts the file into the freedesktop Trash of the user,
# with its .trashinfo naming where it came from. Run inside xsession.sh.
#   note_trash.sh HELPER
set -u
helper=$1
. "$(dirname "$0")/e2e_lib.sh"
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed; skipping" >&2; exit 77; }
skp_private_home "$SKP_XSESSION_DIR"
export QT_QPA_PLATFORM=xcb
notes="$HOME/Notes"
skp_write_note "$notes/Groceries.rtf" 0 100 0 false "milk and bread"

log="$SKP_XSESSION_DIR/menu.log"
"$helper" "$notes" "$notes/Groceries.rtf" >"$log" 2>"$SKP_XSESSION_DIR/menu.err" &
pid=$!
skp_wait_for_line "item " 20 "$log" || { kill $pid; cat "$SKP_XSESSION_DIR/menu.err" >&2; skp_fail "the note menu did not open: $(cat "$log")"; }
read -r _ x y < <(grep '^item ' "$log")
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool click 1
skp_wait_gone $pid 20 || { kill $pid; skp_fail "the note did not go: $(cat "$log")"; }
grep -q '^trashed' "$log" || skp_fail "Move to Trash did not take the note: $(cat "$log")"

trash="$XDG_DATA_HOME/Trash"
[ ! -e "$notes/Groceries.rtf" ] || skp_fail "the note is still in the notes folder"
[ -f "$trash/files/Groceries.rtf" ] || skp_fail "the note is not in $trash/files: $(ls -R "$trash" 2>&1)"
grep -q 'milk and bread' "$trash/files/Groceries.rtf" || skp_fail "the trashed file lost its text"
info="$trash/info/Groceries.rtf.trashinfo"
[ -f "$info" ] || skp_fail "no $info"
grep -qx '\[Trash Info\]' "$info" || skp_fail "the trash info has no header: $(cat "$info")"
grep -q "^Path=$notes/Groceries.rtf\$" "$info" || skp_fail "the trash info names another place: $(cat "$info")"
grep -q '^DeletionDate=' "$info" || skp_fail "the trash info has no date"
echo "note trash: ok"
