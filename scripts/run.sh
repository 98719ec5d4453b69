#!/usr/bin/env bash
# Installs what is missing, builds the Windows programs, assembles dist/hotaru64/ and starts
# hotaru64.exe from there under Wine: in a Wine desktop window when a display is there (so the
# tray icon can be seen and used), else on a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset windows
cmake --build --preset windows

# The build assembles the release folder dist/hotaru64/ (and dist/hotaru64.zip).
program="$root/dist/hotaru64/hotaru64.exe"
[ -f "$program" ] || { echo "the build did not assemble $program" >&2; exit 1; }

. cmake/wine-env.sh "$root/build/windows"
if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  hotaru_start_xvfb
  echo "No display: running on the private display $DISPLAY."
fi
hotaru_prepare_wineprefix
cd "$root/dist/hotaru64"
echo "Starting hotaru64.exe; end it from its tray menu (終了) or with Ctrl+C."
exec wine explorer "/desktop=Hotaru64,1024x768" "$program"
