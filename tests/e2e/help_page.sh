#!/usr/bin/env bash
# The help page opens with the desktop's program for HTML files from the welcome window of the first
# start, the tray menu and the preferences' Information pane; with no such program, an alert says so.
# A stand-in browser (a desktop entry made the default for text/html) writes down what it is given.
# SKP_HELP_SHOTS=DIR keeps screenshots of the welcome window, the Information pane and the alert.
# Usage (inside xsession.sh, one 1280x800 screen): help_page.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool trayer convert
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-help-XXXXXX")
pid="" tray_pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
export QT_QPA_PLATFORM=xcb
W=1280
page=$build/share/skiffpane/help/index.html
[ -f "$page" ] || skp_fail "no help page in the build ($page)"

opened=$work/opened
cat >"$work/browser" <<SH
#!/bin/sh
echo "\$1" >>"$opened"
SH
chmod +x "$work/browser"
apps=$XDG_DATA_HOME/applications
mkdir -p "$apps"
printf '[Desktop Entry]\nType=Application\nName=Stand-in Browser\nExec=%s %%u\nMimeType=text/html;\n' "$work/browser" \
  >"$apps/standin-browser.desktop"
printf '[Default Applications]\ntext/html=standin-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
want="file://$(cd "$(dirname "$page")" && pwd -P)/index.html"
# Waits for the stand-in browser's $1th page and checks that it is the help page.
wait_opened() {
  for _ in $(seq 50); do
    [ "$(wc -l <"$opened" 2>/dev/null || echo 0)" -ge "$1" ] && break
    sleep 0.1
  done
  [ "$(wc -l <"$opened" 2>/dev/null || echo 0)" -ge "$1" ] || { cat "$work/log" >&2; skp_fail "$2: the help page did not open"; }
  local got
  got=$(sed -n "${1}p" "$opened")
  [ "$got" = "$want" ] || [ "$got" = "file://$page" ] || skp_fail "$2 opened $got, not $want"
}
tray_item() { # presses keys $@ in the tray menu
  xdotool mousemove $((W - 12)) 12 click 1
  sleep 1.5
  xdotool key "$@"
}

trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >"$work/tray.log" 2>&1 &
tray_pid=$!
sleep 1
"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "started" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no start line"; }

# 1. The welcome window of the first start: its help button (under the text, in the right column).
welcome=$(skp_welcome_window)
[ -n "$welcome" ] || { cat "$work/log" >&2; skp_fail "no welcome window"; }
sleep 0.5
[ -z "${SKP_HELP_SHOTS:-}" ] || "$SKP_XSESSION" --screenshot "$SKP_HELP_SHOTS/welcome.png"
xdotool mousemove --window "$welcome" 232 89 click 1
wait_opened 1 "the welcome window"
xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null | grep -qx "$welcome" || skp_fail "the welcome window closed"
xdotool key Escape   # it has the focus from the click: Escape closes it
sleep 0.5

# 2. The tray menu's "Skiffpane Help", above "Quit Skiffpane".
tray_item Up Up Return
wait_opened 2 "the tray menu"

# 3. The preferences (above the help in the tray menu): the Information pane's help button.
prefs=""
for _ in $(seq 3); do
  tray_item Up Up Up Return
  for _ in $(seq 30); do prefs=$(xdotool search --onlyvisible --name '^Preferences' 2>/dev/null | head -n1 || true); [ -n "$prefs" ] && break 2; sleep 0.1; done
  xdotool key Escape
done
[ -n "$prefs" ] || { cat "$work/log" >&2; skp_fail "no preferences window"; }
sleep 1
pw=$(xdotool getwindowgeometry "$prefs" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
xdotool mousemove --window "$prefs" $((pw - 48)) 40 click 1   # Information, the last toolbar item
sleep 1
[ -z "${SKP_HELP_SHOTS:-}" ] || "$SKP_XSESSION" --screenshot "$SKP_HELP_SHOTS/information.png"
xdotool mousemove --window "$prefs" $((pw - 57)) 97 click 1   # the help button, top right of the pane
wait_opened 3 "the preferences"

# 4. No program for HTML files: an alert names the page, and nothing opens.
rm "$apps/standin-browser.desktop" "$XDG_CONFIG_HOME/mimeapps.list"
before=$(xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null | wc -l || true)
tray_item Up Up Return
alert=""
for _ in $(seq 50); do
  [ "$(xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null | wc -l || true)" -gt "$before" ] && { alert=yes; break; }
  sleep 0.1
done
[ -n "$alert" ] || { cat "$work/log" >&2; skp_fail "no alert without a program for the page"; }
grep -qF "No program to show the help page is installed." "$work/log" || skp_fail "the alert's text is not in the log"
[ "$(wc -l <"$opened")" -eq 3 ] || skp_fail "something opened without a program for the page"
[ -z "${SKP_HELP_SHOTS:-}" ] || "$SKP_XSESSION" --screenshot "$SKP_HELP_SHOTS/alert.png"

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: the help page opened from the welcome window, the tray menu and the preferences; without a program an alert said so"
