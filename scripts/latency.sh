#!/usr/bin/env bash
# Measures keystroke latency under Wine on a private Xvfb: SendInput of a key to the character
# arriving in an edit field of another process, through hotaru64.exe with zero_delay 0 and 1,
# tapped and held, and through a minimal hook that only swallows A and sends う at the press.
# Prints median and p99 of each and their ratios to the minimal hook.
#   scripts/latency.sh [KEYS]      (default 300 keys per hook)
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/measuring_session.sh
hotaru_measuring_session hook_latency hotaru64 hotahook64
wine build/windows/tests/bench/latency/hook_latency.exe "$@" </dev/null
