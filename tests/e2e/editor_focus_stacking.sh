#!/usr/bin/env bash
# The real program with two notes whose tabs overlap on the bottom edge:
#  - alpha unfolded by Find Notes stays above beta's folded tab, with the pointer resting where
#    beta's character lies, and no preview of beta shows;
#  - Find Notes unfolds beta as "other" is typed; a click in beta's text gives it the keyboard, so
#    Ctrl+A Ctrl+C copies the note's text (not the search field's) and typing goes into the note.
# With "float on top" off (FLOAT 0) the tabs rest among other programs' windows, yet the unfolded
# note stays above the tab the pointer raised beside it, as the X server's stacking order shows.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_focus_stacking.sh BUILD_DIR [FLOAT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
float=${2:-1}
skp_require_tools xdotool xclip convert
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-focus-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
export QT_QPA_PLATFORM=xcb
# A later run, with Find Notes on Ctrl+Alt+F and tabs floating on top or not.
cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>FirstRun</key><true/><key>KTFloatOnTop</key><integer>$float</integer>
<key>KTShortcut-3</key><dict><key>keyCode</key><integer>3</integer><key>modifierFlags</key><integer>1572864</integer></dict>
</dict></plist>
PLIST
notes=$XDG_DATA_HOME/Skiffpane
skp_write_note "$notes/alpha.rtf" 0 0.5 0 false "Alpha text"
skp_write_note "$notes/beta.rtf" 0 0.52 0 false "Beta other"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
skp_wait_windows '^300x38+650+' 20 && skp_wait_windows '^300x38+682+' 20 || { skp_viewable >&2; skp_fail "no two tabs"; }
sleep 0.5
# The pointer rests on beta's tab (raising it), then Find Notes unfolds alpha as "Alpha" is typed.
xdotool mousemove 845 985
sleep 1
xdotool key ctrl+alt+f
sleep 1
xdotool type --delay 60 "Alpha"
skp_wait_windows '^320x220+640+' 20 || { skp_viewable >&2; skp_fail "Find Notes did not unfold alpha"; }
# The pointer goes to where beta's character lies, now inside alpha, and rests there.
xdotool mousemove 840 985
sleep 2
"$SKP_XSESSION" --screenshot "$work/stack.png"
preview=$(xwininfo -root -children | grep -c '"Skiffpane Preview"' || true)
if [ "$preview" -gt 0 ]; then
  for id in $(xwininfo -root -children | awk '/"Skiffpane Preview"/ {print $1}'); do
    xwininfo -id "$id" | grep -q IsViewable && skp_fail "beta's hover preview shows over the unfolded alpha"
  done
fi
# Where beta's character sits, inside alpha's content, the note's white shows (at most a trace of
# the tab through the note's transparency).
darkest=$(convert "$work/stack.png" -crop 60x30+802+965 +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:)
echo "darkest grey where beta's tab lies under alpha: $darkest"
[ "$darkest" -ge 170 ] || { cp "$work/stack.png" /tmp/skp-stacking-fail.png 2>/dev/null
  skp_fail "beta's tab is drawn over the unfolded alpha (darkest $darkest; /tmp/skp-stacking-fail.png)"; }
# The server's own order agrees: alpha's window comes after (above) the top-level window that holds
# beta's tab.
order=$(skp_stacking_order)
echo "stacking, bottom to top: $(tr '\n' ' ' <<<"$order")"
alpha_at=$(grep -n ' 320x220+640+' <<<"$order" | tail -n1 | cut -d: -f1)
beta_at=$(grep -n ' 300x38+682+' <<<"$order" | tail -n1 | cut -d: -f1)
[ -n "$alpha_at" ] && [ -n "$beta_at" ] || skp_fail "alpha's or beta's window is not in the stacking order"
[ "$alpha_at" -gt "$beta_at" ] || skp_fail "beta's tab is stacked above the unfolded alpha"

# The search becomes "other": alpha folds, beta unfolds; the search field keeps the keyboard.
xdotool key ctrl+a
xdotool type --delay 60 "other"
skp_wait_windows '^320x220+672+' 20 || { skp_viewable >&2; skp_fail "Find Notes did not unfold beta"; }
sleep 1
# A click in beta's text (its first line, right of the words) gives it the keyboard.
IFS='x+' read -r bw bh bx by <<<"$(skp_viewable | grep '^320x220+672+' | head -n1)"
xdotool mousemove $((bx + bw - 40)) $((by + 22)) click 1
sleep 0.5
printf '' | xclip -selection clipboard -i
xdotool key ctrl+a ctrl+c
sleep 0.5
copied=$(xclip -selection clipboard -o 2>/dev/null || true)
echo "Ctrl+A Ctrl+C after a click in beta's text copies: \"$copied\""
[ "$copied" = "Beta other" ] || skp_fail "the click in the note's text left the keyboard elsewhere (copied \"$copied\")"
xdotool key End
xdotool type --delay 40 " typed"
sleep 0.3
kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
grep -q 'Beta other typed' "$notes/beta.rtf" || { tail -n 2 "$notes/beta.rtf" >&2; skp_fail "the typing did not go into beta"; }
echo "PASS: an unfolded note stays above its edge's folded tabs; a click in a note opened by Find Notes takes the keyboard"
