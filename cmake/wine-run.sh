#!/usr/bin/env bash
# Runs a Windows program of the build tree under Wine: the emulator of the cross build's tests.
# The build tree is the nearest folder above the program that holds CMakeCache.txt. Without an
# X display the program runs on a private Xvfb.
set -euo pipefail
program=$1
shift
dir=$(cd "$(dirname "$program")" && pwd)
while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
  dir=$(dirname "$dir")
done
. "$(dirname "$0")/wine-env.sh" "$dir"
hotaru_prepare_wineprefix
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1280x800x24' wine "$program" "$@"
fi
exec wine "$program" "$@"
