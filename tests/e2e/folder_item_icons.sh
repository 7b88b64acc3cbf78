#!/usr/bin/env bash
# The real program: the icon size changed in the preferences while a folder item is folded; at the
# next unfold its popup shows icons made at the new size, pixel for pixel what a fresh start with
# that size shows, not the old icons stretched.
# Usage (inside xsession.sh, one 1600x1000 screen): folder_item_icons.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-icons-XXXXXX")
pid="" tray_pid=""
trap 'for p in $pid $tray_pid; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000

command -v trayer >/dev/null || { echo "SKIP: no tray host (trayer) to reach the preferences"; exit 77; }
shown=$work/Shown
mkdir -p "$shown"
for name in alpha.txt beta.txt gamma.txt; do echo "$name" >"$shown/$name"; done
items="$XDG_DATA_HOME/Skiffpane Folders"
mkdir -p "$items"
bookmark=$(skp_bookmark_of "$shown")
printf '{"anchor":0,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0,"bookmarkData":"%s","sortKey":"name","ascending":true,"folderStackType":0,"themeKey":"ktskp"}\n' \
  "$bookmark" >"$items/Shown.ktskp"
starts=0
start_program() {
  starts=$((starts + 1))
  "$build/bin/skiffpane" >>"$work/log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do [ "$(grep -c 'notes shown' "$work/log")" -ge "$starts" ] && break; sleep 0.1; done
  [ "$(grep -c 'notes shown' "$work/log")" -ge "$starts" ] || { cat "$work/log" >&2; skp_fail "no items shown"; }
  sleep 1
}
# Unfolds the item and saves the popup as $1.
unfold_into() {
  local tab tw th tx ty content cw ch cx cy
  tab=$(skp_viewable | grep '^300x' | head -n1)
  [ -n "$tab" ] || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no tab for the folder item"; }
  IFS='x+' read -r tw th tx ty <<<"$tab"
  xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 1
  skp_wait_windows '^320x220' 5 || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no popup after the unfold"; }
  sleep 2
  content=$(skp_viewable | grep '^320x220' | head -n1)
  IFS='x+' read -r cw ch cx cy <<<"$content"
  popup="280x180+$((cx + 20))+$((cy + 20))"
  "$SKP_XSESSION" --screenshot "$work/screen.png"
  convert "$work/screen.png" -crop "$popup" +repage "$1"
  cp "$1" "${SKP_E2E_SHOTS:-$work}/" 2>/dev/null || true
}
# A click on the unfolded item's tab folds it.
fold() {
  local tab tw th tx ty
  tab=$(skp_viewable | grep '^300x' | head -n1)
  IFS='x+' read -r tw th tx ty <<<"$tab"
  xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
  skp_wait_windows '^320x220' 5 negate || skp_fail "the popup stayed after the fold"
}
stored_size() { sed -n '/<key>SKPIconSize<\/key>/{n;s/.*<integer>\([0-9]*\)<.*/\1/p}' "$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist"; }

trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >"$work/tray.log" 2>&1 &
tray_pid=$!
sleep 1
start_program
unfold_into "$work/icons-before.png"
fold

# The preferences from the tray menu (its last items: Quit, the help page, Preferences), the
# folder-popup pane, and two pages up on the icon size slider while the item is folded.
prefs=""
for _ in $(seq 3); do
  xdotool mousemove 1588 12 click 1
  sleep 1.5
  xdotool key Up Up Up Return
  for _ in $(seq 30); do prefs=$(xdotool search --onlyvisible --name '^Preferences' 2>/dev/null | head -n1 || true); [ -n "$prefs" ] && break 2; sleep 0.1; done
  xdotool key Escape
done
[ -n "$prefs" ] || { cat "$work/log" >&2; skp_fail "no preferences window from the tray menu"; }
sleep 0.5
xdotool mousemove --window "$prefs" 156 15 click 1
sleep 1
before_size=$(stored_size)
xdotool mousemove --window "$prefs" 121 61 click 1
xdotool key Prior Prior
for _ in $(seq 30); do [ "$(stored_size)" != "$before_size" ] && break; sleep 0.1; done
new_size=$(stored_size)
[ -n "$new_size" ] && [ "$new_size" -gt "${before_size:-80}" ] || { cat "$work/log" >&2; skp_fail "the icon size slider stored ${new_size:-nothing}"; }
echo "icon size ${before_size:-80} -> $new_size"
sleep 1.5  # past the popup's delayed cache clear

unfold_into "$work/icons-after.png"
diff=$(compare -metric AE "$work/icons-before.png" "$work/icons-after.png" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || skp_fail "the popup did not change with the icon size"
kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""

# A fresh start with the new size shows the same pixels.
start_program
unfold_into "$work/icons-fresh.png"
diff=$(compare -metric AE -fuzz 2% "$work/icons-fresh.png" "$work/icons-after.png" null: 2>&1 || true)
[ "${diff%% *}" -lt 50 ] || { convert "$work/icons-after.png" "$work/icons-fresh.png" +append "${SKP_E2E_SHOTS:-$work}/icons-differ.png" 2>/dev/null; skp_fail "the icons after the change differ from a fresh start's in ${diff%% *} pixels"; }
kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
echo "PASS: a setting changed while folded shows icons made at the new size"
