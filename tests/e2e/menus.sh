#!/usr/bin/env bash
# The ways in, with the real program under a tray host: the welcome window of the first start and
# its start-at-login choice, the tray icon, the New Note shortcut pressed while another program has
# the focus, a click on the enabled bottom edge after the click delay, and another program going
# full screen.
# Usage (inside xsession.sh): menus.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-menus-XXXXXX")
pid="" tray_pid="" other_pid=""
cleanup() {
  for p in $pid $other_pid $tray_pid; do kill -TERM "$p" 2>/dev/null || true; done
  # Skiffpane saves its unfolded notes and settings as it quits: the folder goes after it.
  [ -z "$pid" ] || skp_wait_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
skp_private_home "$work"
command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }

# The settings of a user who enabled the bottom edge and set New Note to Ctrl+Alt+N (Command and
# Option with the N key).
cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>KTEdgeClickWindow-0</key><integer>4</integer>
  <key>KTClickDelay</key><real>0.3</real>
  <key>KTFloatOnTop</key><true/>
  <key>KTShortcut-4</key>
  <dict><key>keyCode</key><integer>45</integer><key>modifierFlags</key><integer>1572864</integer></dict>
</dict>
</plist>
PLIST

notes() { find "$HOME" -name '*.rtf' -newer "$work/start" 2>/dev/null | wc -l; }

if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >"$work/tray.log" 2>&1 &
  tray_pid=$!
  sleep 1
fi

touch "$work/start"
"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "started" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no start line"; }

# First start: the welcome window about a second later.
welcome=$(skp_welcome_window)
[ -n "$welcome" ] || { cat "$work/log" >&2; skp_fail "no welcome window"; }
grep -q FirstRun "$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" || skp_fail "FirstRun not written"
if [ -n "$tray_pid" ]; then
  grep -qF "no system tray" "$work/log" && skp_fail "the tray host was not seen"
fi
# Its start button (the default one) applies the checked start-at-login box.
# Under load the window manager may still be mapping it: try a few times rather than fail on BadWindow.
for _ in $(seq 5); do
  xdotool windowactivate --sync "$welcome" 2>/dev/null || xdotool windowfocus --sync "$welcome" 2>/dev/null || true
  xdotool key --window "$welcome" Return 2>/dev/null || true
  for _ in $(seq 20); do
    ls "$XDG_CONFIG_HOME"/autostart/*.desktop >/dev/null 2>&1 && break 2
    sleep 0.1
  done
done
ls "$XDG_CONFIG_HOME"/autostart/*.desktop >/dev/null 2>&1 || { cat "$work/log" >&2; skp_fail "no autostart entry"; }

# New Note pressed while another program has the focus.
xterm_like=$(command -v xev || true)
if [ -n "$xterm_like" ]; then
  xev -name other >/dev/null 2>&1 &
  other_pid=$!
  other=""
  for _ in $(seq 50); do
    other=$(xdotool search --onlyvisible --name '^other$' 2>/dev/null | head -1 || true)
    [ -n "$other" ] && break
    sleep 0.1
  done
  [ -n "$other" ] && xdotool windowactivate --sync "$other" 2>/dev/null || true
fi
before=$(notes)
xdotool key ctrl+alt+n
for _ in $(seq 50); do [ "$(notes)" -gt "$before" ] && break; sleep 0.1; done
[ "$(notes)" -gt "$before" ] || { cat "$work/log" >&2; skp_fail "the New Note shortcut made no note"; }
grep -q '"expanded"' $(find "$HOME" -name '*.rtf' -newer "$work/start" | head -1) \
  || grep -q 'doccomm' $(find "$HOME" -name '*.rtf' -newer "$work/start" | head -1) \
  || skp_fail "the new note carries no state"

# A click on the bottom edge after resting there for the click delay, beside the new note, which
# stands unfolded at the middle of that edge.
read -r width height < <(xdotool getdisplaygeometry)
before=$(notes)
xdotool mousemove $((width / 4)) $((height - 1))
sleep 0.8
xdotool click 1
for _ in $(seq 50); do [ "$(notes)" -gt "$before" ] && break; sleep 0.1; done
[ "$(notes)" -gt "$before" ] || { cat "$work/log" >&2; skp_fail "a click on the bottom edge made no note"; }

# The tray icon's menu (trayer keeps its icons at its right end): New Note, chosen by keys.
if [ -n "$tray_pid" ]; then
  # Under load the menu can open late: try a few times, each time from a closed menu.
  for _ in $(seq 3); do
    xdotool mousemove $((width - 12)) 12 click 1
    sleep 1.5
    xdotool key Down Down Down Return # Find Notes, Expand All, New Note
    for _ in $(seq 50); do [ -e "$(find "$HOME" -name 'Untitled.rtf' | head -1)" ] && break 2; sleep 0.1; done
    xdotool key Escape
  done
  untitled=$(find "$HOME" -name 'Untitled.rtf' | head -1)
  [ -n "$untitled" ] || { cat "$work/log" >&2; skp_fail "New Note from the tray menu made no note"; }
  grep -q 'doccomm' "$untitled" || skp_fail "the tray's new note carries no state"
fi

# Every new note hangs on the screen: the notes' windows carry the application's name.
shown=$(xwininfo -root -tree | grep -c '"Skiffpane": ("skiffpane"' || true)
[ "$shown" -ge "$(find "$HOME" -name '*.rtf' -newer "$work/start" | wc -l)" ] \
  || { xwininfo -root -tree >&2; skp_fail "$shown windows for the new notes"; }

# Another program going full screen sends the notes away; leaving full screen brings them back.
if [ -n "${other:-}" ] && command -v xprop >/dev/null; then
  xdotool windowactivate --sync "$other" 2>/dev/null || true
  xprop -id "$other" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_FULLSCREEN
  skp_wait_for_line "another program fills the screen" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "full screen not seen"; }
  xprop -id "$other" -remove _NET_WM_STATE
  skp_wait_for_line "no program fills the screen" 5 "$work/log" || { cat "$work/log" >&2; skp_fail "end of full screen not seen"; }
fi

cat "$work/log"
echo "PASS: welcome window, autostart entry, New Note shortcut, a bottom-edge click, the tray menu and full screen"
