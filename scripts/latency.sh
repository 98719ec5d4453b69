#!/usr/bin/env bash
# Measures keystroke latency under Wine on a private Xvfb: SendInput of a key to the character
# arriving in an edit field of another process, through hotaru64.exe and through a minimal hook
# that only swallows A and sends う. Prints median and p99 of each and their ratio.
#   scripts/latency.sh [KEYS]      (default 300 keys per hook)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset windows
cmake --build --preset windows --target hook_latency hotaru64 hotahook64

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$root/build/windows"
hotaru_prepare_wineprefix
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; kill ${hotaru_xvfb_pid:-} 2>/dev/null || true' EXIT
wine build/windows/tests/bench/latency/hook_latency.exe "$@" </dev/null
