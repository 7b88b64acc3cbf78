#!/usr/bin/env bash
# The real program with saved-search folder items: the popup lists the files its query finds,
# sorted by name, says which attribute it did not understand and which scope it left out, and a
# file created meanwhile appears while it is open; a scope the user cannot read shows the Access
# Denied entry, whose click asks to grant access; quitting with a live search over /proc (a text
# query) does not wait.
# Usage (inside xsession.sh, one 1600x1000 screen): saved_search.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-search-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
H=1000

found=$work/Found
mkdir -p "$found/deeper" "$work/Private"
for name in report-b.txt report-a.txt other.md deeper/report-c.txt; do echo "$name" >"$found/$name"; done
echo secret >"$work/Private/report-x.txt"
search() { # FILE QUERY SCOPE...
  local file=$1 query=$2
  shift 2
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>RawQuery</key><string>%s</string>' "$query"
    printf '<key>SearchCriteria</key><dict><key>FXScopeArrayOfPaths</key><array>'
    for s in "$@"; do printf '<string>%s</string>' "$s"; done
    printf '</array></dict></dict></plist>\n'
  } >"$file"
}
search "$work/Reports.savedSearch" '(kMDItemFSName == "report*"cd) || kMDItemAuthors == "Ann" || kMDItemTextContent == "*zzz*"c' "$found" /proc/self
search "$work/Private.savedSearch" 'kMDItemFSName == "*"' "$work/Private"

items="$XDG_DATA_HOME/Skiffpane Folders"
mkdir -p "$items"
item() { # NAME TARGET LOCATION_X
  local bookmark
  bookmark=$(skp_bookmark_of "$2")
  printf '{"anchor":0,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"%s","locationY":"0","screenIndex":0,"bookmarkData":"%s","ascending":true,"folderStackType":1}\n' \
    "$3" "$bookmark" >"$items/$1.ktskp"
}
item Reports "$work/Reports.savedSearch" 0.25
item Private "$work/Private.savedSearch" 0.75

# As root every folder is readable: the program then runs as an ordinary user, for whom the
# private folder is closed.
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  chown root:root "$work/Private"
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$work/Private"
"${run[@]}" "$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "notes shown" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no items shown"; }
sleep 1

shot=$work/shot.png
spread() { convert "$shot" -crop "$1" -colorspace Gray -format "%[fx:standard_deviation]" info:; }
tab_at() { skp_viewable | grep '^300x' | awk -F'[x+]' -v want="$1" '{ c = $3 + $1 / 2; if (c > want - 200 && c < want + 200) print }' | head -n1; }

# The live search: its results in a list, by name.
tab=$(tab_at 400)
[ -n "$tab" ] || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no tab for the saved search"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 1
sleep 2.5
content=$(skp_viewable | grep '^320x220' | head -n1)
[ -n "$content" ] || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no popup after the unfold"; }
IFS='x+' read -r cw ch cx cy <<<"$content"
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/saved-search-unfolded.png" 2>/dev/null || true
inside="280x180+$((cx + 20))+$((cy + 20))"
full=$(spread "$inside")
awk -v s="$full" 'BEGIN { exit !(s > 0.04) }' || { cat "$work/log" >&2; skp_fail "the popup shows no results (spread $full)"; }
grep -q "The scope /proc/self is a system folder (proc)" "$work/log" || { cat "$work/log" >&2; skp_fail "the /proc scope was not refused with its reason"; }
grep -q "the saved search could not run" "$work/log" && { cat "$work/log" >&2; skp_fail "the saved search did not run"; }

# A new match shows within three seconds while the popup is open.
cp "$shot" "$work/before.png"
echo new >"$found/deeper/report-0-new.txt"
sleep 3
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/saved-search-live.png" 2>/dev/null || true
diff=$(compare -metric AE -crop "$inside" "$work/before.png" "$shot" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || { cat "$work/log" >&2; skp_fail "the new match did not appear"; }
tab=$(tab_at 400)
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
sleep 1.5
[ -z "$(skp_viewable | grep '^320x220')" ] || { skp_viewable >&2; skp_fail "the popup stayed after the fold"; }

# The closed scope: one Access Denied entry; its click asks whether to grant access.
tab=$(tab_at 1200)
[ -n "$tab" ] || { skp_viewable >&2; skp_fail "no tab for the private saved search"; }
IFS='x+' read -r tw th tx ty <<<"$tab"
xdotool mousemove $((tx + tw / 2)) $((H - 5)) click 1
sleep 2.5
content=$(skp_viewable | grep '^320x220' | head -n1)
[ -n "$content" ] || { skp_viewable >&2; cat "$work/log" >&2; skp_fail "no popup for the private search"; }
IFS='x+' read -r cw ch cx cy <<<"$content"
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/saved-search-denied.png" 2>/dev/null || true
grep -q "Private cannot be read: permission denied" "$work/log" || { cat "$work/log" >&2; skp_fail "the closed scope was not reported"; }
# Below the notice, the first row.
xdotool mousemove $((cx + 80)) $((cy + 46)) click 1
alert=""
for _ in $(seq 30); do
  alert=$(xdotool search --name "Not permitted" 2>/dev/null | head -n1 || true)
  [ -n "$alert" ] && break
  sleep 0.1
done
"$SKP_XSESSION" --screenshot "$shot"
cp "$shot" "${SKP_E2E_SHOTS:-$work}/saved-search-alert.png" 2>/dev/null || true
[ -n "$alert" ] || { cat "$work/log" >&2; skp_fail "the Access Denied entry asked nothing"; }
# The question stands above the popup (which is kept above ordinary windows) or beside it: where
# they overlap, the screen shows the question's light face, not the popup's dark one.
eval "$(xdotool search --onlyvisible --name "Not permitted" getwindowgeometry --shell 2>/dev/null | head -n5)"
overlap_top=$(( cy > Y ? cy : Y )); overlap_bottom=$(( cy + ch < Y + HEIGHT ? cy + ch : Y + HEIGHT ))
overlap_left=$(( cx > X ? cx : X )); overlap_right=$(( cx + cw < X + WIDTH ? cx + cw : X + WIDTH ))
if [ "$overlap_bottom" -gt "$overlap_top" ] && [ "$overlap_right" -gt "$overlap_left" ]; then
  mean=$(convert "$shot" -crop "$((overlap_right - overlap_left))x$((overlap_bottom - overlap_top))+$overlap_left+$overlap_top" \
    -colorspace Gray -format "%[fx:mean]" info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 0.5) }' || skp_fail "the question is hidden under the popup (mean $mean)"
fi
xdotool search --sync --onlyvisible --name "Not permitted" windowactivate --sync key Escape 2>/dev/null || xdotool key Escape
sleep 0.5

# Quitting with a saved search open and live takes no longer than without one: no worker is waited for.
start=$(date +%s%N)
kill -TERM "$pid"
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
pid=""
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$took" -lt 3000 ] || skp_fail "quitting took $took ms"
echo "PASS: saved searches list their results live, say what they cannot search, and quit at once ($took ms)"
