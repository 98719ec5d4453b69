#!/usr/bin/env bash
# Measures what a resident program costs while nobody types, under Wine on a private Xvfb: the
# release hotaru64.exe of dist/hotaru64/ (shipped settings and layout, conversion on) and the
# minimal tray program (a hidden window, a tray icon and a low-level keyboard hook that passes
# every key), one after the other in one Wine session, each left alone for SECONDS. Prints, per
# thread of each program, its wake-ups a second (the thread's voluntary context switches) and its
# CPU time a minute, the process's resident memory, and the CPU time the Wine server spent
# meanwhile; last, the ratio of the two resident memories.
#   scripts/idle.sh [SECONDS]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
settle_seconds=5

. scripts/measuring_session.sh
hotaru_measuring_session dist minimal_tray
hotaru_copy_release

# The wine server of this session: the one whose environment names this prefix.
server_pid() {
  local process
  for process in /proc/[0-9]*; do
    case "$(cat "$process/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    if tr '\0' '\n' 2>/dev/null <"$process/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "${process#/proc/}"
      return 0
    fi
  done
  echo "no wine server for $WINEPREFIX" >&2
  return 1
}

# Nanoseconds on the CPU of a task or a process (/proc/.../schedstat, first field).
cpu_ns() { cut -d' ' -f1 "$1/schedstat"; }
wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' "$1/status"; }

# One line a thread: its number in creation order, wake-ups a second, CPU ms a minute.
declare -A wakes_before cpu_before
sample_threads() {
  local task
  for task in /proc/"$1"/task/*; do
    wakes_before[$task]=$(wakes "$task")
    cpu_before[$task]=$(cpu_ns "$task")
  done
}
report_threads() {
  local number=0 task
  for task in $(ls -d /proc/"$1"/task/* | sort -t/ -k5 -n); do
    number=$((number + 1))
    [ -n "${wakes_before[$task]:-}" ] || continue
    awk -v name="$2" -v n="$number" -v w0="${wakes_before[$task]}" -v w1="$(wakes "$task")" \
      -v c0="${cpu_before[$task]}" -v c1="$(cpu_ns "$task")" -v s="$seconds" \
      'BEGIN { printf "%-14s thread %d  %6.2f wake-ups/s  %7.2f ms CPU/min\n", name, n,
               (w1 - w0) / s, (c1 - c0) / 1e6 * 60 / s }'
  done
}

declare -A resident_kb

# Starts a Windows program in the background, leaves it alone for the measured time and ends it.
measure() {
  local name=$1 folder=$2
  shift 2
  (cd "$folder" && exec wine "$@" </dev/null >/dev/null 2>&1) &
  local pid=$!
  sleep "$settle_seconds"
  local server server_before
  server=$(server_pid)
  server_before=$(cpu_ns "/proc/$server")
  sample_threads "$pid"
  sleep "$seconds"
  report_threads "$pid" "$name"
  resident_kb[$name]=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  awk -v name="$name" -v kb="${resident_kb[$name]}" \
    -v c0="$server_before" -v c1="$(cpu_ns "/proc/$server")" -v s="$seconds" \
    'BEGIN { printf "%-14s resident %.1f MiB; wine server meanwhile %.2f ms CPU/min\n", name,
             kb / 1024, (c1 - c0) / 1e6 * 60 / s }'
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

echo "idle for $seconds s each, after $settle_seconds s to settle"
measure "minimal tray" "$root/build/windows/tests/bench/resident" minimal_tray.exe
measure "hotaru64" "$hotaru_release_copy/hotaru64" hotaru64.exe
awk -v program="${resident_kb[hotaru64]}" -v minimal="${resident_kb[minimal tray]}" \
  'BEGIN { printf "resident memory ratio (hotaru64 / minimal tray): %.2f\n", program / minimal }'
