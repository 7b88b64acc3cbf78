# Shared helpers of the end-to-end scripts (sourced, not run).

# A private HOME with its XDG folders, and a desktop environment that xdg-utils treats as generic.
skp_private_home() {
  local root=$1
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$root/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
        BROWSER QT_QPA_PLATFORM
}

# Settings of a later run: no welcome window appears among the windows a test counts.
skp_later_run() {
  cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>FirstRun</key><true/></dict></plist>
PLIST
}

# Settings of a later run whose synced folder is $1.
skp_later_run_synced() {
  cat >"$XDG_CONFIG_HOME/app.skiffpane.Skiffpane.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>FirstRun</key><true/><key>PlatformSyncedFolderPath</key><string>$1</string></dict></plist>
PLIST
}

# Skips the test (status 77) unless every named tool is installed.
skp_require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed; skipping" >&2; exit 77; }
  done
}

# The base64 bookmark data a folder item's record holds for PATH (a folder or a file).
skp_bookmark_of() {
  python3 - "$1" <<'PY'
import base64, os, plistlib, stat, sys
path = os.path.realpath(sys.argv[1])
st = os.stat(path)
data = plistlib.dumps({"SKPBookmarkVersion": 1, "device": st.st_dev, "directory": stat.S_ISDIR(st.st_mode),
                       "inode": st.st_ino, "path": path}, fmt=plistlib.FMT_BINARY)
print(base64.b64encode(data).decode())
PY
}

skp_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $2 seconds for the fixed string $1 to appear in file $3.
skp_wait_for_line() {
  local text=$1 secs=$2 file=$3
  for _ in $(seq $((secs * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end.
skp_wait_gone() {
  local pid=$1 secs=$2
  for _ in $(seq $((secs * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# The project version from the built bundle's Info.plist.
skp_bundle_version() {
  sed -n '/CFBundleShortVersionString/{n;s/.*<string>\(.*\)<\/string>.*/\1/p;}' "$1/Info.plist"
}

# Starts theme-views-shot of build $1 in mode $2 in the background (pid in skp_views_pid, output in
# skp_views_log) and waits up to 20 seconds for the line beginning with $3 that tells where to point.
skp_start_theme_views() {
  local build=$1 mode=$2 ready=$3
  command -v xdotool >/dev/null || { echo "xdotool is not installed; skipping" >&2; exit 77; }
  skp_views_log="$SKP_XSESSION_DIR/views.log"
  "$build/tests/theme-views-shot" "$mode" >"$skp_views_log" 2>"$SKP_XSESSION_DIR/views.err" &
  skp_views_pid=$!
  skp_wait_for_line "$ready" 20 "$skp_views_log" || { cat "$SKP_XSESSION_DIR/views.err" >&2; skp_fail "theme-views-shot $mode did not open"; }
}

# Waits for theme-views-shot to end after the pointer did its part; fails on a hang or an error.
skp_wait_theme_views() {
  skp_wait_gone "$skp_views_pid" 20 || { kill "$skp_views_pid"; skp_fail "theme-views-shot saw nothing: $(cat "$skp_views_log")"; }
  wait "$skp_views_pid" || skp_fail "theme-views-shot ended with status $?"
}

# Writes a note file $1 whose record puts it on edge $2 (0 bottom, 1 top, 2 left, 3 right) at
# location ($3, $4), unfolded when $5 is "true", with the text $6, $7 by $8 points (300 by 200
# unless given).
skp_write_note() {
  local file=$1 anchor=$2 lx=$3 ly=$4 expanded=$5 text=${6:-note} width=${7:-300} height=${8:-200}
  mkdir -p "$(dirname "$file")"
  printf '%s\n' '{\rtf1\ansi\ansicpg1252\cocoartf2822' \
    '{\fonttbl\f0\fswiss\fcharset0 Helvetica;}' \
    '{\colortbl;\red255\green255\blue255;}' \
    "{\\info{\\doccomm \\{\"anchor\":$anchor,\"windowWidth\":$width,\"windowHeight\":$height,\"detached\":false,\"expanded\":$expanded,\"vertical\":true,\"headerPositionX\":0,\"headerPositionY\":0,\"locationX\":\"$lx\",\"locationY\":\"$ly\",\"screenIndex\":0\\}}}" \
    "\\f0\\fs24 \\cf0 $text}" >"$file"
}

# The program's viewable windows as WxH+X+Y, one a line.
skp_viewable() {
  for id in $(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Skiffpane": ("skiffpane".*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
      /Height:/{h=$NF} /IsViewable/{v=1} END { if (v) printf "%sx%s+%s+%s\n", w, h, x, y }'
  done
}

# Polls up to $2 seconds for the viewable windows to match (or with a third argument, not to
# match) pattern $1.
skp_wait_windows() {
  local pattern=$1 secs=$2 negate=${3:-} now
  for _ in $(seq $((secs * 10))); do
    # Listed first: grep -q leaving early would make the lister's status a failure under pipefail.
    now=$(skp_viewable)
    if grep -q "$pattern" <<<"$now"; then [ -z "$negate" ] && return 0; else [ -n "$negate" ] && return 0; fi
    sleep 0.1
  done
  return 1
}

# Clicks the middle of the first viewable window matching the pattern $1.
skp_click_window() {
  local t w h x y
  t=$(skp_viewable | grep "$1" | head -n1)
  [ -n "$t" ] || { skp_viewable >&2; skp_fail "no window like $1"; }
  IFS='x+' read -r w h x y <<<"$t"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# Starts build $1's skiffpane (log in $2, process id in skp_pid) on a folder holding one bottom note
# whose tab is 300 points wide, and unfolds that note by a click on its tab.
skp_start_and_unfold() {
  local build=$1 log=$2
  "$build/bin/skiffpane" >"$log" 2>&1 &
  skp_pid=$!
  skp_wait_for_line "notes shown" 30 "$log" || { cat "$log" >&2; skp_fail "no notes shown"; }
  skp_wait_windows '^300x' 20 || skp_fail "no tab"
  skp_click_window '^300x'
  skp_wait_windows '^320x220' 20 || skp_fail "the note did not unfold"
  # The editor takes the keyboard once the animation is over.
  sleep 1
}

# Waits up to 10 seconds for the first start's welcome window and prints its id (nothing when none
# came). The tray icon's window has the same name: the welcome window is the wide one.
skp_welcome_window() {
  local w wide
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --name '^Skiffpane$' 2>/dev/null || true); do
      wide=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      [ "${wide:-0}" -ge 200 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 0
}

# The top-level windows as the X server stacks them, bottom to top, one a line: the window's id and
# the WxH+X+Y of every window of ours inside it (itself included). xwininfo lists the top first.
skp_stacking_order() {
  xwininfo -root -tree | awk '
    function flush() { if (top != "") print top line; line = "" }
    /^ *0x[0-9a-f]+ / {
      match($0, /^ */); depth = RLENGTH
      if (base == "") base = depth
      if (depth == base) { flush(); top = $1 }
      if ($0 ~ /\("skiffpane" "Skiffpane"\)/) {
        n = split($0, f, " "); geom = f[n - 1]; abs = f[n]
        sub(/\+.*/, "", geom); line = line " " geom abs
      }
    }
    END { flush() }' | tac
}

# The start of a script that runs build $1's program on private notes: a work folder $work (named
# after $2, removed at the end, and the program in $skp_pid killed if still running), a private HOME
# of a later run, the notes folder $notes and the file inspector $inspect.
skp_note_session() {
  build=$1
  work=$(mktemp -d "${TMPDIR:-/tmp}/skp-e2e-$2-XXXXXX")
  skp_pid=""
  trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; rm -rf "$work"' EXIT
  skp_private_home "$work"
  skp_later_run
  export QT_QPA_PLATFORM=xcb
  notes=$XDG_DATA_HOME/Skiffpane
  inspect=$build/bin/rtf-inspect
}

# Folds the unfolded note by a click on its tab and waits up to ten seconds for file $1 to hold
# word $2; the file as rtf-inspect reads it in $saved.
skp_fold_and_read() {
  local file=$1 word=$2
  skp_click_window '^300x'
  skp_wait_windows '^320x220' 20 not || { skp_viewable >&2; skp_fail "the note did not fold"; }
  saved=""
  for _ in $(seq 100); do
    saved=$("$inspect" "$file" 2>/dev/null || true)
    jq -e --arg w "$word" '.text | contains($w)' <<<"$saved" >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# The root's child holding window $1 (its window manager's frame, or the window itself).
skp_top_of() {
  local w=$1 parent root
  root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
  while :; do
    parent=$(xwininfo -tree -id "$w" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] || return 1
    [ "$parent" = "$root" ] && { echo "$w"; return 0; }
    w=$parent
  done
}

# Succeeds when window $1 (a decimal or hex id) is stacked above window $2.
skp_stacked_above() {
  local a b
  a=$(printf '0x%x' "$(skp_top_of "$(printf '0x%x' "$1")")")
  b=$(printf '0x%x' "$(skp_top_of "$(printf '0x%x' "$2")")")
  # xwininfo lists the root's children top first.
  xwininfo -root -children | awk -v a="$a" -v b="$b" '$1 == a { exit 0 } $1 == b { exit 1 }'
}

# Waits up to $2 seconds for a viewable window whose name begins with $1 and prints its id.
skp_wait_named() {
  local found
  for _ in $(seq $(($2 * 10))); do
    found=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

# Opens the preferences from the tray menu (trayer keeps its icons at its right end) with the
# keys $@ and prints the window's id. Under load the menu can open late: a few tries.
skp_preferences_from_tray() {
  local width prefs
  read -r width _ < <(xdotool getdisplaygeometry)
  for _ in $(seq 3); do
    xdotool mousemove $((width - 12)) 12 click 1
    sleep 1.5
    xdotool key "$@"
    prefs=$(skp_wait_named Preferences 5) && { echo "$prefs"; return 0; }
    xdotool key Escape
  done
  return 1
}

# After skp_note_session: a tray host (trayer, icons at its right end) for the program, ended with
# the program and the work folder when the script exits.
skp_tray_session() {
  trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >"$work/tray.log" 2>&1 &
  skp_tray_pid=$!
  trap '[ -n "$skp_pid" ] && kill -KILL "$skp_pid" 2>/dev/null; kill "$skp_tray_pid" 2>/dev/null; rm -rf "$work"' EXIT
  sleep 1
}
