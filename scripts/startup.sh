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
root=$(pwd)
rounds=${1:-10}

scripts/deps.sh
cmake --preset windows
cmake --build --preset windows --target dist minimal_tray startup_time

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$root/build/windows"
hotaru_start_wine_session

scratch=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; kill ${hotaru_xvfb_pid:-} 2>/dev/null || true;
      rm -rf "$scratch"' EXIT
cp -r dist/hotaru64 "$scratch/hotaru64"
tools=build/windows/tests/bench/resident

wine "$tools/startup_time.exe" "$rounds" "$tools/minimal_tray.exe" HotaruMinimalTray \
  "$scratch/hotaru64/hotaru64.exe" Hotaru64 </dev/null
