#!/usr/bin/env bash
# The file system calls a start spends on each note, against cat of the same files: the real
# program is started under `strace -f -c` on a documents folder of N notes of about 10 KB (default
# 1,000) and on an empty one, and ended once it logs "notes shown"; the difference over N is its
# calls a note (by name), the same for cat of the files against cat of nothing. Also the wall time
# of opening against cat, from open-notes on the same folder. Medians of three runs.
# Needs strace and an X display:
#   tests/e2e/xsession.sh bench/core/open_calls.sh build [N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/e2e_lib.sh"
build=$1
count=${2:-1000}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/skp-calls-XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
skp_private_home "$work"
skp_later_run
notes="$XDG_DATA_HOME/Skiffpane"
mkdir -p "$notes" "$work/empty"
line='{\b bold} and plain text of a line to read\par'
body=$(for _ in $(seq 230); do printf '%s\n' "$line"; done)
for i in $(seq 0 $((count - 1))); do
  printf '{\\rtf1\\ansi\\ansicpg1252\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n\\f0\\fs24 Note %d\\par\n%s\n}\n' \
    "$i" "$body" >"$notes/note $i.rtf"
done
calls="openat,open,creat,newfstatat,fstat,stat,lstat,statx,readlink,readlinkat,access,faccessat,faccessat2,read,pread64,close,fcntl,lseek,getdents64,getxattr,lgetxattr,fgetxattr,listxattr,llistxattr,flistxattr"


# The program's calls with the documents folder at $1 into $2.
program_calls() {
  local data=$1 out=$2
  rm -f "$work/log"
  XDG_DATA_HOME=$data strace -f -c -e trace="$calls" -o "$out" "$build/bin/skiffpane" >"$work/log" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    grep -q "notes shown" "$work/log" 2>/dev/null && break
    sleep 0.1
  done
  kill -TERM "$(pgrep -P "$pid")" 2>/dev/null || true
  skp_wait_gone "$pid" 30 || kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$work/emptydata/Skiffpane"
for run in 1 2 3; do
  program_calls "$XDG_DATA_HOME" "$work/full.$run"
  program_calls "$work/emptydata" "$work/none.$run"
  (cd "$notes" && strace -f -c -e trace="$calls" -o "$work/catfull.$run" cat -- *.rtf >/dev/null)
  strace -f -c -e trace="$calls" -o "$work/catnone.$run" cat /dev/null >/dev/null
done

# Calls a note of one kind ("" for all) in run $2 of $1 (program or cat).
per_note() {
  local who=$1 run=$2 name=$3 full none
  if [ "$who" = program ]; then full=$work/full.$run none=$work/none.$run; else full=$work/catfull.$run none=$work/catnone.$run; fi
  awk -v want="$name" -v n="$count" '
    FNR == 1 { file++ }
    NF >= 5 && $1 ~ /^[0-9.]+$/ && $NF != "total" && (want == "" || $NF == want) { c[file] += $4 }
    END { printf "%.2f\n", (c[1] - c[2]) / n }' "$full" "$none"
}

echo "system calls a note opening $count notes of 10 KB (program start, less an empty folder; medians of 3)"
printf '  %-12s %9s %9s\n' call program cat
for name in openat newfstatat fstat statx readlink access read close fcntl lseek getdents64; do
  p=$(for r in 1 2 3; do per_note program $r $name; done | median)
  c=$(for r in 1 2 3; do per_note cat $r $name; done | median)
  [ "$p" = "0.00" ] && [ "$c" = "0.00" ] && continue
  printf '  %-12s %9s %9s\n' "$name" "$p" "$c"
done
p=$(for r in 1 2 3; do per_note program $r ""; done | median)
c=$(for r in 1 2 3; do per_note cat $r ""; done | median)
printf '  %-12s %9s %9s   ratio %.1f\n' all "$p" "$c" "$(awk -v p="$p" -v c="$c" 'BEGIN { print (c > 0 ? p / c : 0) }')"

# Wall time of opening against cat, as open-notes measures it in one process per run.
ratios=$(for _ in 1 2 3; do
  QT_QPA_PLATFORM=offscreen "$build/bin/open-notes" --folder "$notes" 2>/dev/null | sed -n 's/.*ratio open\/cat: \([0-9.]*\).*/\1/p'
done)
echo "wall time of opening against cat (open-notes, median of 3): $(echo "$ratios" | median)x  (runs: $(echo $ratios))"
