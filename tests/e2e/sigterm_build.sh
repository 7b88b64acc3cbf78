#!/usr/bin/env bash
# The build-tree program starts, writes its start line, and quits cleanly (status 0) on SIGTERM.
# Usage (inside xsession.sh): sigterm_build.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-sigterm-XXXXXX")
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
version=$(skp_bundle_version "$build/share/skiffpane")
[ -n "$version" ] || skp_fail "no version in $build/share/skiffpane/Info.plist"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
pid=$!
skp_wait_for_line "Skiffpane $version started" 20 "$work/log" || { cat "$work/log" >&2; skp_fail "no start line"; }
kill -0 "$pid" 2>/dev/null || skp_fail "skiffpane ended by itself"
# Still running a moment later: it sits in its event loop rather than quitting at once.
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; skp_fail "skiffpane did not stay running"; }

kill -TERM "$pid"
status=0
skp_wait_gone "$pid" 10 || skp_fail "skiffpane did not quit within 10 s of SIGTERM"
wait "$pid" || status=$?
pid=""
cat "$work/log"
[ "$status" -eq 0 ] || skp_fail "skiffpane exited with $status after SIGTERM"
grep -qF "Skiffpane $version quit" "$work/log" || skp_fail "no quit line"
echo "PASS: build-tree skiffpane quit cleanly on SIGTERM"
