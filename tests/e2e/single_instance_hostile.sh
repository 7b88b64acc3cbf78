#!/usr/bin/env bash
# The single-instance socket against a hostile local program: 500 messages show one notice and
# nothing crashes; 3,000 connections held open are closed when idle and cost no descriptors; a
# folder put at the socket's path makes a new start refuse, saying why, instead of running beside.
# Usage (inside xsession.sh): single_instance_hostile.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
build=$1
skp_require_tools xdotool python3
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-instance-XXXXXX")
skp_pid=""
trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; rm -rf "$work"' EXIT
skp_private_home "$work"
skp_later_run
export QT_QPA_PLATFORM=xcb
socket=$XDG_RUNTIME_DIR/app.skiffpane.Skiffpane.instance
skp_write_note "$XDG_DATA_HOME/Skiffpane/bottom.rtf" 0 0.5 0 false "Hello"

"$build/bin/skiffpane" >"$work/log" 2>&1 &
skp_pid=$!
skp_wait_for_line "notes shown" 30 "$work/log" || { cat "$work/log" >&2; skp_fail "no notes shown"; }
sleep 1

# 500 "started again" messages as fast as they go.
python3 - "$socket" <<'PY'
import socket, sys
for _ in range(500):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(sys.argv[1])
        s.sendall(b'[""]\n')
        s.close()
    except OSError:
        pass
PY
sleep 2
kill -0 "$skp_pid" 2>/dev/null || { tail -20 "$work/log" >&2; skp_fail "the program died under the messages"; }
notices=$(xdotool search --onlyvisible --name '^Please Note$' 2>/dev/null | wc -l)
[ "$notices" -eq 1 ] || skp_fail "$notices notices on screen, not one"
echo "500 messages: $notices notice on screen"

# 3,000 connections that send nothing and stay open.
python3 - "$socket" "$skp_pid" <<'PY'
import os, resource, socket, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
held = []
for _ in range(3000):
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(sys.argv[1])
        held.append(s)
    except OSError:
        break
time.sleep(0.5)
during = len(os.listdir(f"/proc/{sys.argv[2]}/fd"))
time.sleep(3)
after = len(os.listdir(f"/proc/{sys.argv[2]}/fd"))
print(f"3000 idle connections held: {during} descriptors while they came, {after} three seconds later")
if during > 200 or after > 200:
    sys.exit(1)
PY
kill -0 "$skp_pid" 2>/dev/null || skp_fail "the program died under the connections"

kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""

# A folder where the socket goes: the next start refuses and says why.
rm -f "$socket"
mkdir "$socket"
"$build/bin/skiffpane" >"$work/log2" 2>&1 &
skp_pid=$!
skp_wait_for_line "is a folder, not the socket" 20 "$work/log2" || { cat "$work/log2" >&2; skp_fail "no refusal"; }
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Skiffpane$' >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Skiffpane$' >/dev/null || skp_fail "the refusal is not on screen"
! grep -qF "notes shown" "$work/log2" || skp_fail "the refused start opened the notes"
[ -d "$socket" ] || skp_fail "the folder at the socket's path was removed"
xdotool key --window "$(xdotool search --onlyvisible --name '^Skiffpane$' | head -n1)" Return || true
skp_wait_gone "$skp_pid" 10 || kill -KILL "$skp_pid"
wait "$skp_pid" && status=0 || status=$?
skp_pid=""
[ "$status" -ne 0 ] || skp_fail "the refused start ended with status 0"
echo "PASS: one notice for 500 messages, idle connections closed, a folder at the socket's path refuses the start"
