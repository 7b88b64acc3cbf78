#!/usr/bin/env bash
# The real program: a folder item's tab unfolds into its folder's popup, which shows the folder's
# entries as icons with their names; a folder entry opens as a level and the back button returns;
# files added meanwhile appear; a click on the tab folds it back; the menu's Close removes the item.
# Usage (inside xsession.sh, one 1600x1000 screen): folder_item.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-folder-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000

# The folder shown, and a folder item on the bottom edge naming it through a bookmark.
shown=$work/Shown
mkdir -p "$shown/Inner"
for name in alpha.txt beta.txt gamma.txt; do echo "$name" >"$shown/$name"; done
items="$XDG_DATA_HOME/Skiffpane Folders"
mkdir -p "$items"
bookmark=$(skp_bookmark_of "$shown")
printf '{"anchor":0,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0,"bookmarkData":"%s","sortKey":"name","ascending":true,"folderStackType":0}\n' \
  "$bookmark" >"$items/Shown.ktskp"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no items shown"; }
sleep 1

viewable() { skp_viewable; }
shot=$work/shot.png
# How much the region varies: an empty popup is one flat colour, icons and names are not.
spread() { convert "$shot" -crop "$1" -colorspace Gray -format "%[fx:standard_deviation]" info:; }

tab=$(viewable | grep '^300x' | head -n1)
[ -n "$tab" ] || { viewable >&2; cat "$work/log" >&2; skp_fail "no tab for the folder item"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
[ "$((ty + th))" -ge "$H" ] || skp_fail "the tab is not on the bottom edge ($tab)"

xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 1
sleep 2
content=$(viewable | grep '^320x220' | head -n1)
[ -n "$content" ] || { viewable >&2; cat "$work/log" >&2; skp_fail "no popup after the unfold"; }
IFS='x+' read -r cw ch cx cy <<<"$content"
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/folder-unfolded.png" 2>/dev/null || true
inside="280x180+$((cx + 20))+$((cy + 20))"
full=$(spread "$inside")
awk -v s="$full" 'BEGIN { exit !(s > 0.04) }' || skp_fail "the popup shows no entries (spread $full)"
grep -q 'Not Found' "$work/log" && { cat "$work/log" >&2; skp_fail "the folder item did not find its folder"; }

# A click on the folder's entry opens it as a level of its own (a title bar with a back button);
# the back button returns to the folder. The cells sit where the default icon size puts them: the
# entries arrive once the popup has its size, three to a row, so the folder is the first of the second.
cp "$shot" "$work/outer.png"
echo inner >"$shown/Inner/only.txt"
xdotool mousemove $((cx + 50)) $((cy + 125)) click 1
sleep 1.5
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/folder-inner.png" 2>/dev/null || true
diff=$(compare -metric AE -crop "$inside" "$work/outer.png" "$shot" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || skp_fail "opening the folder entry showed no new level"
kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; skp_fail "skiffpane ended when a level was pushed"; }
xdotool mousemove $((cx + 40)) $((cy + 34)) click 1
sleep 1.5
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/folder-back.png" 2>/dev/null || true
kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; skp_fail "skiffpane ended when the level was popped"; }

# A file added to the folder shows up within the watcher's latency: the popup changes.
before=$work/before.png
"$SKP_XSESSION" --screenshot "$before"
shot=$work/shot2.png
for name in delta.txt epsilon.txt zeta.txt eta.txt; do echo "$name" >"$shown/$name"; done
sleep 4.5
"$SKP_XSESSION" --screenshot "$shot"
diff=$(compare -metric AE -crop "$inside" "$work/before.png" "$shot" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || skp_fail "the popup did not change after files were added"

# A click on the tab folds the popup back.
tab=$(viewable | grep '^300x' | head -n1)
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
sleep 1.5
[ -z "$(viewable | grep '^320x220')" ] || { viewable >&2; skp_fail "the popup stayed after the fold"; }

# The tab's menu: its first item, Close, removes the folder item and never the folder it shows.
xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 3
sleep 0.8
xdotool key Down Return
for _ in $(seq 50); do [ -e "$items/Shown.ktskp" ] || break; sleep 0.1; done
[ ! -e "$items/Shown.ktskp" ] || { cat "$work/log" >&2; skp_fail "Close left the folder item's file"; }
kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; skp_fail "skiffpane ended when the folder item was closed"; }
[ -z "$(viewable | grep '^300x')" ] || { viewable >&2; skp_fail "the closed item's tab stayed"; }

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
[ -d "$shown" ] && [ -f "$shown/alpha.txt" ] || skp_fail "the shown folder was changed"
echo "PASS: a folder item unfolds into its folder's entries"
