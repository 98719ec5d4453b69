#!/usr/bin/env bash
# Measures start-up under Wine on a private Xvfb: the release hotaru64.exe of dist/hotaru64/
# (shipped settings and layout, conversion on) against the minimal tray program (a hidden window,
# a tray icon and a low-level keyboard hook that passes every key), started in turn ROUNDS times
# each, each time from the start of the process until its main window answers a message, that
# is until its start-up is over and its message loop runs. Prints each one's median and fastest
# start, and hotaru64's over the minimal program's for both.
#   scripts/startup.sh [ROUNDS]      (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}

. scripts/measuring_session.sh
hotaru_measuring_session dist minimal_tray startup_time
hotaru_copy_release
tools=build/windows/tests/bench/resident

wine "$tools/startup_time.exe" "$rounds" "$tools/minimal_tray.exe" HotaruMinimalTray \
  "$hotaru_release_copy/hotaru64/hotaru64.exe" Hotaru64 </dev/null
