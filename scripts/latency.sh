#!/usr/bin/env bash
# Measures keystroke latency under Wine on a private Xvfb: SendInput of a key to the character
# arriving in an edit field of another process, through hotaru64.exe with zero_delay 0 and 1,
# tapped and held, and through a minimal hook that only swallows A and sends う at the press.
# Prints median and p99 of each and their ratios to the minimal hook.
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
hotaru_start_wine_session
wine build/windows/tests/bench/latency/hook_latency.exe "$@" </dev/null
