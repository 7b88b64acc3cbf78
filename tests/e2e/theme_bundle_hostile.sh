#!/usr/bin/env bash
# A synced folder carries a theme bundle whose picture would cost too much to draw, beside a small
# one. The real program refuses the big bundle with a message naming it and why, brings the small
# one in, and drops the picture cache's entries no bundle uses. A second start copies nothing again
# and draws nothing again. Usage: theme_bundle_hostile.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-hostile-theme-XXXXXX")
skp_pid=""
trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
export QT_QPA_PLATFORM=xcb
synced="$work/Sync"
python3 "$here/hostile_theme_bundle.py" "$synced/Mobile Themes/Hostile.notesthemebundle" 60000
python3 - "$synced/Mobile Themes/Small.notesthemebundle" <<'PY'
import os, plistlib, sys, zlib
b = sys.argv[1]
os.makedirs(b)
plistlib.dump([{"ID": "SmallOne", "imageBottom": "tab"}], open(os.path.join(b, "Small.plist"), "wb"))
svg = b'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#fef38b"/></svg>'
open(os.path.join(b, "tab.svg"), "wb").write(zlib.compress(svg))
PY
skp_later_run_synced "$synced"
skp_write_note "$XDG_DATA_HOME/Skiffpane/a.rtf" 0 0.5 0 false "Hello"
cache="$XDG_CACHE_HOME/skiffpane/theme-pictures"
stale=0123456789abcdef0123456789abcdef01234567
mkdir -p "$cache/$stale"
themes="$XDG_DATA_HOME/Skiffpane Custom Themes"

# Runs the program until its themes are read after the first sync, then ends it.
run() {
  "$build/bin/skiffpane" >"$work/log$1" 2>&1 &
  skp_pid=$!
  skp_wait_for_line "notes shown" 30 "$work/log$1" || { cat "$work/log$1" >&2; skp_fail "no notes shown"; }
  # The refusal is said at each reading of the themes: after the first start's sync (the bundle
  # was not here before), and at a later start both at once and after its sync.
  for _ in $(seq 300); do
    [ "$(grep -c 'Theme bundle .*Hostile.notesthemebundle refused' "$work/log$1")" -ge "$1" ] && break
    sleep 0.1
  done
  kill -TERM "$skp_pid"
  skp_wait_gone "$skp_pid" 20 || skp_fail "the program did not end"
  skp_pid=""
}

run 1
grep -q "Theme bundle $themes/Hostile.notesthemebundle refused: its picture huge.svg has 60002 SVG elements, more than 50000" "$work/log1" ||
  { cat "$work/log1" >&2; skp_fail "the hostile bundle was not refused with its reason"; }
[ -f "$themes/Small.notesthemebundle/tab.svg" ] || skp_fail "the small bundle was not brought in"
[ ! -e "$cache/$stale" ] || skp_fail "the cache entry no bundle uses was kept"
before=$(stat -c %i "$themes/Hostile.notesthemebundle" "$themes/Small.notesthemebundle")
entries=$(cd "$cache" && find . | sort)

run 2
grep -q "Hostile.notesthemebundle refused: its picture huge.svg has 60002 SVG elements" "$work/log2" ||
  skp_fail "the second start did not refuse the bundle"
! grep -q "Theme picture .* refused" "$work/log2" || skp_fail "the second start looked at the refused picture again"
[ "$(stat -c %i "$themes/Hostile.notesthemebundle" "$themes/Small.notesthemebundle")" = "$before" ] ||
  skp_fail "the second start copied the bundles in again"
[ "$(cd "$cache" && find . | sort)" = "$entries" ] || skp_fail "the second start changed the picture cache"
echo "PASS: the hostile bundle is refused with its reason, once worked out; nothing is copied or drawn twice"
