#!/usr/bin/env bash
# Installs what is missing, checks that no folders include each other in a loop, builds the
# native and the Windows presets and runs every test: the platform-free core natively with
# sanitizers (and its fuzz targets on their seed corpora), then every test as Windows binaries
# under Wine on a private Xvfb. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
scripts/folder_includes.sh >/dev/null

cmake --preset native
cmake --build --preset native
ctest --preset native

cmake --preset windows
cmake --build --preset windows

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$root/build/windows"
hotaru_start_wine_session
ctest --preset windows
