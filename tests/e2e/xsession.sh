#!/usr/bin/env bash
# xsession.sh: runs a command inside a private X session (Xvfb, openbox, xcompmgr) and always takes
# the session down afterwards, whether the command succeeds, fails or times out.
#
#   tests/e2e/xsession.sh COMMAND [ARGS...]    run COMMAND with DISPLAY set to the private server
#   tests/e2e/xsession.sh --screenshot FILE     (from inside COMMAND) save the whole screen as FILE
#
# Environment:
#   SKP_SCREENSHOT=FILE        also save the screen as FILE when the command ends, before cleanup
#                              (taken before a timed-out command is stopped, so it shows the hang)
#   SKP_XSESSION_TIMEOUT=SECS  stop the command after SECS seconds (default 120; exit status 124)
#   SKP_XSESSION_NO_COMPOSITOR=1  start no compositing manager
#   SKP_XSESSION_SCREENS="WxHxD ..."  the Xvfb screens (default "1600x1000x24 1280x800x24", with
#                              +xinerama; Qt's xcb backend still sees a single screen)
# Inside COMMAND: DISPLAY, SKP_XSESSION (this script's path, for --screenshot),
# SKP_XSESSION_DIR (a scratch folder removed at the end) and SKP_XSERVER_PID (the X server's process,
# for benchmarks that weigh it) are set.
#
# Exit status: the command's; 77 when Xvfb is not installed (CTest's SKIP_RETURN_CODE), 124 on
# timeout, 70 when the X session cannot be started.

set -u

self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

if [ "${1:-}" = "--screenshot" ]; then
  [ -n "${2:-}" ] || { echo "xsession: --screenshot needs a file" >&2; exit 2; }
  [ -n "${DISPLAY:-}" ] || { echo "xsession: --screenshot outside a session (no DISPLAY)" >&2; exit 2; }
  exec import -window root "$2"
fi
[ $# -gt 0 ] || { sed -n '2,22p' "$self" >&2; exit 2; }

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xsession: Xvfb is not installed (package xvfb); skipping" >&2
  exit 77
fi

timeout_secs=${SKP_XSESSION_TIMEOUT:-120}
read -r -a screens <<<"${SKP_XSESSION_SCREENS:-1600x1000x24 1280x800x24}"
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-xsession-XXXXXX")
xvfb_pid="" wm_pid="" comp_pid="" cmd_pid=""

stop_pid() {
  local pid=$1 group=${2:-}
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  if [ -n "$group" ]; then kill -TERM -- "-$pid" 2>/dev/null; else kill -TERM "$pid" 2>/dev/null; fi
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    if [ -n "$group" ]; then kill -KILL -- "-$pid" 2>/dev/null; else kill -KILL "$pid" 2>/dev/null; fi
  fi
  wait "$pid" 2>/dev/null
  return 0
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "${SKP_SCREENSHOT:-}" ] && [ -n "${DISPLAY:-}" ]; then
    import -window root "$SKP_SCREENSHOT" 2>/dev/null || echo "xsession: screenshot to $SKP_SCREENSHOT failed" >&2
  fi
  stop_pid "$cmd_pid" group
  stop_pid "$comp_pid"
  stop_pid "$wm_pid"
  stop_pid "$xvfb_pid"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

xvfb_args=(-displayfd 3 -nolisten tcp -noreset)
for i in "${!screens[@]}"; do
  xvfb_args+=(-screen "$i" "${screens[$i]}")
done
[ ${#screens[@]} -gt 1 ] && xvfb_args+=(+xinerama)
Xvfb "${xvfb_args[@]}" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
for _ in $(seq 100); do
  display=$(head -n1 "$work/display" 2>/dev/null)
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "xsession: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 70
fi
export DISPLAY=":$display"

if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # Ready when it has claimed the root window as the window manager.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
else
  echo "xsession: openbox is not installed; running without a window manager" >&2
fi
if [ -n "${SKP_XSESSION_NO_COMPOSITOR:-}" ]; then
  :
elif command -v xcompmgr >/dev/null 2>&1; then
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  comp_pid=$!
else
  echo "xsession: xcompmgr is not installed; running without a compositor" >&2
fi

export SKP_XSESSION="$self"
export SKP_XSESSION_DIR="$work"
export SKP_XSERVER_PID="$xvfb_pid"
# A session of its own (setsid keeps the pid: a background job is no group leader), so the command
# and whatever it starts in its process group end together.
setsid "$@" &
cmd_pid=$!

deadline=$((SECONDS + timeout_secs))
while kill -0 "$cmd_pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "xsession: '$*' still running after ${timeout_secs}s; stopping it" >&2
    if [ -n "${SKP_SCREENSHOT:-}" ]; then
      import -window root "$SKP_SCREENSHOT" 2>/dev/null
      SKP_SCREENSHOT=""
    fi
    stop_pid "$cmd_pid" group
    exit 124
  fi
  sleep 0.1
done
wait "$cmd_pid"
status=$?
cmd_pid=""
exit "$status"
