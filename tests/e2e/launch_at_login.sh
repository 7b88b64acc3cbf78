#!/usr/bin/env bash
# Start at login, end to end: install into a private prefix and HOME, register the URL scheme, run
# the launcher the way the XDG autostart entry does, and check that the installed skiffpane starts
# through xdg-open and quits cleanly on SIGTERM.
# Usage (inside xsession.sh): launch_at_login.sh BUILD_DIR REAPER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
reaper=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-login-XXXXXX")
app_pid="" reaper_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$reaper_pid" ] && kill -TERM "$reaper_pid" 2>/dev/null && wait "$reaper_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
skp_private_home "$work"
prefix="$HOME/.local"
export PATH="$prefix/bin:$PATH"

# Install, as a user would with the default prefix.
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; skp_fail "install"; }
for f in bin/skiffpane bin/skiffpane-launcher share/skiffpane/Info.plist share/skiffpane-launcher/Info.plist \
         share/skiffpane/CorvaResources.bundle/Emoji.strings share/icons/hicolor/scalable/apps/skiffpane.svg; do
  [ -e "$prefix/$f" ] || skp_fail "not installed: $f"
done
ls "$prefix"/lib/skiffpane/libCorvaMac.so* >/dev/null 2>&1 || skp_fail "not installed: lib/skiffpane/libCorvaMac.so"
entry="$XDG_DATA_HOME/applications/skiffpane.desktop"
grep -qx "Exec=$prefix/bin/skiffpane %u" "$entry" || skp_fail "desktop entry Exec: $(grep ^Exec= "$entry")"
grep -qx "MimeType=x-scheme-handler/skiffpane;" "$entry" || skp_fail "desktop entry lacks the scheme"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || skp_fail "invalid entry"; fi
[ "$(xdg-mime query default x-scheme-handler/skiffpane)" = "skiffpane.desktop" ] \
  || skp_fail "skiffpane: is not registered (mimeapps.list: $(cat "$XDG_CONFIG_HOME/mimeapps.list" 2>&1))"
# The installed program resolves its libraries inside the prefix, not in the build tree.
ldd "$prefix/bin/skiffpane" | grep -F "libCorvaMac" | grep -qF "$prefix/bin/../lib/skiffpane/" \
  || skp_fail "libCorvaMac resolves outside the prefix: $(ldd "$prefix/bin/skiffpane" | grep CorvaMac)"

# The autostart entry the login-item switch writes, and its Exec line run as the session would.
autostart="$XDG_CONFIG_HOME/autostart/app.skiffpane.SkiffpaneLauncher.desktop"
mkdir -p "$(dirname "$autostart")"
cat >"$autostart" <<ENTRY
[Desktop Entry]
Type=Application
Name=Skiffpane Launcher
Exec=$prefix/bin/skiffpane-launcher
X-GNOME-Autostart-enabled=true
NoDisplay=true
ENTRY
exec_line=$(sed -n 's/^Exec=//p' "$autostart")
case "$exec_line" in *[\"\'\\]*) skp_fail "test prefix needs quoting: $exec_line" ;; esac
read -r -a exec_argv <<<"$exec_line"

version=$(skp_bundle_version "$prefix/share/skiffpane")
"$reaper" --record "$work/reaped" --timeout 60 -- "${exec_argv[@]}" >"$work/session.log" 2>&1 &
reaper_pid=$!

# The launcher logs and quits at once; the application is started by xdg-open through the scheme.
skp_wait_for_line "skiffpane-launc exited 0" 10 "$work/reaped" || { cat "$work/reaped" "$work/session.log" >&2; skp_fail "launcher did not quit with 0"; }
grep -qF "*** Skiffpane Launcher ***" "$work/session.log" || skp_fail "no launcher log line"
for _ in $(seq 200); do
  app_pid=$(pgrep -u "$(id -u)" -f "^$prefix/bin/skiffpane( |\$)" | head -n1 || true)
  [ -n "$app_pid" ] && break
  sleep 0.1
done
[ -n "$app_pid" ] || { cat "$work/reaped" "$work/session.log" >&2; skp_fail "installed skiffpane did not start"; }
tr '\0' '\n' <"/proc/$app_pid/environ" | grep -qxF "HOME=$HOME" || skp_fail "skiffpane runs under another HOME"
tr '\0' ' ' <"/proc/$app_pid/cmdline" | grep -qF "$prefix/bin/skiffpane skiffpane:" || skp_fail "not started through the scheme"
skp_wait_for_line "Skiffpane $version started" 20 "$work/session.log" || { cat "$work/session.log" >&2; skp_fail "no start line"; }
sleep 1
kill -0 "$app_pid" 2>/dev/null || { cat "$work/session.log" >&2; skp_fail "skiffpane did not stay running"; }

# SIGTERM: the application quits cleanly; xdg-open, which waits for it, passes on its success.
kill -TERM "$app_pid"
skp_wait_gone "$app_pid" 10 || skp_fail "skiffpane did not quit within 10 s of SIGTERM"
app_pid=""
status=0
wait "$reaper_pid" || status=$?
reaper_pid=""
cat "$work/reaped" "$work/session.log"
[ "$status" -eq 0 ] || skp_fail "a process of the login start did not exit with 0 (reaper status $status)"
grep -qE "^[0-9]+ xdg-open exited 0$" "$work/reaped" || skp_fail "xdg-open (and so skiffpane) did not exit with 0"
grep -qF "Skiffpane $version quit" "$work/session.log" || skp_fail "no quit line"
echo "PASS: the login launcher started the installed skiffpane, which quit cleanly on SIGTERM"
