#!/usr/bin/env bash
# Windows opened while the preferences window is open stand above it, which stands above normal
# windows: the theme manager opened from a note's menu, its Add Theme dialog, the alert that a
# broken bundle brings (no copy of it stays), the font panel of the Notes pane, and a second
# start's notice (modal; hidden below, it
# would leave the program waiting on a box no one sees, the tray menu dead), which Escape closes.
# Usage (inside xsession.sh, one 1600x1000 screen): above_preferences.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool xwininfo trayer
skp_note_session "$1" above-preferences
skp_tray_session
skp_write_note "$notes/a.rtf" 0 0.5 0 false "Hello"
shots=${SKP_E2E_SHOTS:-$work}

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
skp_wait_windows '^300x' 20 || skp_fail "no tab"
sleep 1
# Find Notes, Expand All, New Note, Documents, Preferences.
prefs=$(skp_preferences_from_tray Down Down Down Down Down Return) \
  || { cat "$work/log" >&2; skp_fail "the tray menu opened no preferences window"; }
sleep 1

# The note's menu ends with Customize Themes...
IFS='x+' read -r w h x y <<<"$(skp_viewable | grep '^300x' | head -n1)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
sleep 1
xdotool key Up Return
themes=$(skp_wait_named Themes 10) || { cat "$work/log" >&2; skp_fail "Customize Themes... opened no theme manager"; }
sleep 1
"$SKP_XSESSION" --screenshot "$shots/above-preferences-themes.png" 2>/dev/null || true
skp_stacked_above "$themes" "$prefs" || skp_fail "the theme manager opened below the preferences window"

# Add Theme... (at the window's bottom left) with a bundle whose description cannot be read.
broken=$work/Broken.notesthemebundle
mkdir -p "$broken"
printf '<plist><array><dict><key>ID</key>' >"$broken/Broken.plist"
read -r X Y HEIGHT < <(xwininfo -id "$themes" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Height:/{h=$NF} END {print x, y, h}')
xdotool mousemove $((X + 50)) $((Y + HEIGHT - 23)) click 1
dialog=$(skp_wait_named 'Select theme bundles' 10) || { cat "$work/log" >&2; skp_fail "Add Theme... opened no dialog"; }
sleep 0.5
skp_stacked_above "$dialog" "$prefs" || skp_fail "the Add Theme dialog opened below the preferences window"
xdotool type "$broken"
xdotool key Return
alert=""
for _ in $(seq 100); do
  for w in $(xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null || true); do
    [ "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')" -ge 200 ] && { alert=$w; break 2; }
  done
  sleep 0.1
done
"$SKP_XSESSION" --screenshot "$shots/above-preferences-broken.png" 2>/dev/null || true
[ -n "$alert" ] || { cat "$work/log" >&2; skp_fail "a broken bundle was imported without a word"; }
skp_stacked_above "$alert" "$prefs" || skp_fail "the import's alert opened below the preferences window"
[ -e "$XDG_DATA_HOME/Skiffpane Custom Themes/Broken.notesthemebundle" ] && skp_fail "the broken bundle's copy stayed"
xdotool windowactivate --sync "$alert" 2>/dev/null || true
xdotool key Return
sleep 0.5

# The Notes pane's default font opens the font panel.
read -r X Y < <(xwininfo -id "$prefs" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END {print x, y}')
xdotool mousemove $((X + 93)) $((Y + 34)) click 1
sleep 1
xdotool mousemove $((X + 183)) $((Y + 124)) click 1
fonts=$(skp_wait_named 'Select Font' 10) || { cat "$work/log" >&2; skp_fail "the default font opened no font panel"; }
sleep 0.5
"$SKP_XSESSION" --screenshot "$shots/above-preferences-fonts.png" 2>/dev/null || true
skp_stacked_above "$fonts" "$prefs" || skp_fail "the font panel opened below the preferences window"

"$build/bin/skiffpane" >"$work/second.log" 2>&1 || true
skp_wait_for_line "started again while running" 10 "$work/log" || { cat "$work/log" >&2; skp_fail "the second start was not handed over"; }
notice=$(skp_wait_named 'Please Note' 10) || skp_fail "no notice after the second start"
sleep 0.5
"$SKP_XSESSION" --screenshot "$shots/above-preferences-notice.png" 2>/dev/null || true
skp_stacked_above "$notice" "$prefs" || skp_fail "the notice opened below the preferences window"
skp_stacked_above "$notice" "$themes" || skp_fail "the notice opened below the theme manager"

# Seen on top, the notice takes the keyboard when the user clicks it.
xdotool windowactivate --sync "$notice" 2>/dev/null || xdotool windowfocus --sync "$notice" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Please Note' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Please Note' >/dev/null 2>&1 && skp_fail "Escape did not close the notice"
kill -0 "$skp_pid" || skp_fail "the program ended"
echo "above_preferences: ok"
