#!/usr/bin/env bash
# The real program: a folder item keeps its folder when a folder above it is renamed while it runs
# (the item file then names the new place and the popup shows the folder's entries), and so does a
# saved-search item, and the next start finds both renewed bookmarks current; a Finder label set from outside on the folder shows on the item's tab, one set
# on a file shows in the popup.
# Usage (inside xsession.sh, one 1600x1000 screen): folder_item_follows.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-follow-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000

grand=$work/Grand
shown=$grand/Parent/Shown
mkdir -p "$shown"
for name in alpha.txt beta.txt gamma.txt; do echo "$name" >"$shown/$name"; done
search=$grand/Parent/Recent.savedSearch
cat >"$search" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>RawQuery</key><string>kMDItemFSName == "*.txt"</string>
<key>SearchCriteria</key><dict><key>FXScopeArrayOfPaths</key><array><string>$shown</string></array></dict></dict></plist>
PLIST
# The red Finder label, as the label bits of the FinderInfo attribute; the file system must take it.
label() { python3 - "$1" "$2" <<'PY'
import os, sys
info = bytearray(32)
info[9] = int(sys.argv[2]) << 1
os.setxattr(sys.argv[1], "user.com.apple.FinderInfo", bytes(info))
PY
}
label "$work" 0 2>/dev/null || { echo "SKIP: no user extended attributes in $work"; exit 77; }
python3 -c 'import os,sys; os.removexattr(sys.argv[1], "user.com.apple.FinderInfo")' "$work"

items="$XDG_DATA_HOME/Skiffpane Folders"
mkdir -p "$items"
bookmark=$(skp_bookmark_of "$shown")
# The saved search hangs on the top edge, the folder on the bottom one.
printf '{"anchor":1,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"1","screenIndex":0,"bookmarkData":"%s","sortKey":"name","ascending":true,"folderStackType":0,"themeKey":"ktskp"}\n' \
  "$(skp_bookmark_of "$search")" >"$items/Recent.ktskp"
printf '{"anchor":0,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0,"bookmarkData":"%s","sortKey":"name","ascending":true,"folderStackType":0,"themeKey":"ktskp"}\n' \
  "$bookmark" >"$items/Shown.ktskp"
# The path the item file's bookmark names now.
stored() { python3 - "$items/${1:-Shown}.ktskp" <<'PY'
import base64, json, plistlib, sys
record = json.load(open(sys.argv[1]))
print(plistlib.loads(base64.b64decode(record["bookmarkData"]))["path"])
PY
}

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no items shown"; }
sleep 1
now() { date +%s.%N; }
shot=$work/shot.png
# Waits up to $3 seconds for region $1 of the screen to differ from picture $2; prints the seconds taken.
wait_changed() {
  local region=$1 before=$2 secs=$3 start diff
  start=$(now)
  while :; do
    "$SKP_XSESSION" --screenshot "$shot"
    diff=$(compare -metric AE -crop "$region" "$before" "$shot" null: 2>&1 || true)
    if [ "${diff%% *}" != "0" ]; then
      awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f\n", b - a }'
      return 0
    fi
    awk -v a="$start" -v b="$(now)" -v s="$secs" 'BEGIN { exit !(b - a > s) }' && return 1
    sleep 0.1
  done
}

tab=$(skp_viewable | grep '^300x' | awk -F'[x+]' '$4 > 500' | head -n1)
[ -n "$tab" ] || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no tab for the folder item"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
grep -q 'Not Found\|still nill' "$work/log" && { cat "$work/log" >&2; skp_fail "the item did not find its folder at start"; }

# The folder's grandparent renamed while the program runs: the item follows and stores the new place.
start=$(now)
mv "$grand" "$work/Grand Renamed"
moved="$work/Grand Renamed/Parent/Shown"
for _ in $(seq 30); do [ "$(stored)" = "$(realpath "$moved")" ] && break; sleep 0.1; done
[ "$(stored)" = "$(realpath "$moved")" ] || { cat "$work/log" >&2; skp_fail "the item file still names $(stored)"; }
for _ in $(seq 30); do [ "$(stored Recent)" = "$(realpath "$work/Grand Renamed/Parent/Recent.savedSearch")" ] && break; sleep 0.1; done
[ "$(stored Recent)" = "$(realpath "$work/Grand Renamed/Parent/Recent.savedSearch")" ] \
  || { cat "$work/log" >&2; skp_fail "the saved-search item still names $(stored Recent)"; }
echo "figure: grandparent renamed to the new place stored: $(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }') s"

# A label set on the folder from outside goes on the folded tab.
"$SKP_XSESSION" --screenshot "$work/tab-before.png"
label "$moved" 6
took=$(wait_changed "${tw}x${th}+${tx}+${ty}" "$work/tab-before.png" 3) \
  || { cat "$work/log" >&2; skp_fail "the folder's label did not show on the tab within 3 s"; }
cp "$shot" "${SKP_E2E_SHOTS:-$work}/follow-tab-labelled.png" 2>/dev/null || true
echo "figure: label on the folder to the tab redrawn: ${took} s"

# It unfolds into the folder's entries.
xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 1
skp_wait_windows '^320x220' 5 || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no popup after the unfold"; }
sleep 1
content=$(skp_viewable | grep '^320x220' | head -n1)
IFS='x+' read -r cw ch cx cy <<<"$content"
inside="280x180+$((cx + 20))+$((cy + 20))"
"$SKP_XSESSION" --screenshot "$work/popup.png"
cp "$work/popup.png" "${SKP_E2E_SHOTS:-$work}/follow-unfolded.png" 2>/dev/null || true
spread=$(convert "$work/popup.png" -crop "$inside" -colorspace Gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.04) }' || { cat "$work/log" >&2; skp_fail "the popup shows no entries (spread $spread)"; }
grep -q 'Not Found\|still nill' "$work/log" && { cat "$work/log" >&2; skp_fail "the item lost its folder on the way"; }

# A label set on one of the files from outside shows in the popup.
label "$moved/beta.txt" 6
took=$(wait_changed "$inside" "$work/popup.png" 3) \
  || { cat "$work/log" >&2; skp_fail "the file's label did not show in the popup within 3 s"; }
cp "$shot" "${SKP_E2E_SHOTS:-$work}/follow-file-labelled.png" 2>/dev/null || true
echo "figure: label on a file to its cell redrawn: ${took} s"

kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""

# Two more starts: after the follow nothing reads as stale; a folder replaced at its place while
# the program is away is found there, logged once, and its renewed bookmark is stored, so the
# start after that is quiet again.
inode() { python3 - "$items/Shown.ktskp" <<'PY'
import base64, json, plistlib, sys
print(plistlib.loads(base64.b64decode(json.load(open(sys.argv[1]))["bookmarkData"]))["inode"])
PY
}
run_once() {
  "$build/bin/skiffpane" >"$work/$1" 2>&1 &
  pid=$!
  skp_wait_for_line "notes shown" 20 "$work/$1" || { cat "$work/$1" >&2; skp_fail "no items shown at start $1"; }
  sleep 1
  kill -TERM "$pid"
  skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM at start $1"
  pid=""
}
run_once log2
grep -q 'stale\|Not Found\|still nill' "$work/log2" && { cat "$work/log2" >&2; skp_fail "a followed bookmark reads as stale or lost at the next start"; }
mv "$moved" "$moved.old"
mkdir "$moved"
run_once log3
[ "$(grep -c 'stale' "$work/log3")" -le 1 ] || { cat "$work/log3" >&2; skp_fail "a replaced folder is logged stale more than once"; }
[ "$(inode)" = "$(stat -c %i "$moved")" ] || { cat "$work/log3" >&2; skp_fail "the item file keeps the replaced folder's bookmark"; }
run_once log4
grep -q 'stale\|Not Found\|still nill' "$work/log4" && { cat "$work/log4" >&2; skp_fail "a renewed bookmark reads as stale at the start after"; }
echo "PASS: a folder item follows its folder and shows the tags set from outside"
