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
hotaru_start_wine_session
wine build/windows/tests/bench/latency/hook_latency.exe "$@" </dev/null
