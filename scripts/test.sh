#!/usr/bin/env bash
# Installs what is missing, builds the native and the Windows presets and runs every test:
# the platform-free core natively with sanitizers (and its fuzz targets on their seed corpora),
# then every test as Windows binaries under Wine on a private Xvfb. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh

cmake --preset native
cmake --build --preset native
ctest --preset native

cmake --preset windows
cmake --build --preset windows

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$root/build/windows"
hotaru_prepare_wineprefix
# One persistent Wine server for the whole run; its service processes start here, with their
# output detached, because ctest waits for every process that holds a test's output open.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true; kill ${hotaru_xvfb_pid:-} 2>/dev/null || true' EXIT
ctest --preset windows
