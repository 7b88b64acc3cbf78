#!/usr/bin/env bash
# Runs a test binary (inside xsession.sh) with a system tray on the display: trayer, as a desktop's
# panel would have. Usage: tray_session.sh TEST_BINARY [ARGS...]
set -euo pipefail
command -v trayer >/dev/null || { echo "trayer is not installed; skipping" >&2; exit 77; }
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >/dev/null 2>&1 &
tray=$!
trap 'kill "$tray" 2>/dev/null' EXIT
# Ready once it owns the tray selection of screen 0.
for _ in $(seq 50); do
  xprop -root 2>/dev/null | grep -q . && xdotool search --classname trayer >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 0.5
"$@"
