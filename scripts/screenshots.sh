#!/usr/bin/env bash
# Screenshots of the resident program under Xvfb with the Japanese font: the tray menu while
# converting and while paused, the about box, both pages of the settings dialog and the message
# of a save that fails; hotaru-tune before typing, after an analysis (also with its window made
# larger) and after applying it.
#   scripts/screenshots.sh [BUILD_DIR [OUTPUT_DIR]]
# BUILD_DIR is a built Windows tree (default build/windows); the PNGs land in OUTPUT_DIR
# (default BUILD_DIR/screenshots). Each helper shows one screen at a time: it creates
# NAME.ready, and this script answers with NAME.done once NAME.png is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/windows}" && pwd)
output=$(mkdir -p "${2:-$build/screenshots}" && cd "${2:-$build/screenshots}" && pwd)
helpers=("$build/tests/shell/shell_screens.exe" "$build/tests/dialog/settings_dialog_screens.exe"
         "$build/tests/tune/tune_screens.exe")
for helper in "${helpers[@]}"; do
  [ -f "$helper" ] || { echo "build $helper first" >&2; exit 1; }
done

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$build"
hotaru_prepare_wineprefix

rm -f "$output"/*.ready "$output"/*.done
for helper in "${helpers[@]}"; do
  wine "$helper" "Z:$output" &
  helper_pid=$!
  deadline=$((SECONDS + 120))
  while kill -0 "$helper_pid" 2>/dev/null; do
    for ready in "$output"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      sleep 0.5 # let the screen finish painting
      import -window root "$output/$name.png"
      rm -f "$ready"
      touch "$output/$name.done"
      echo "$output/$name.png"
    done
    [ $SECONDS -lt $deadline ] || { echo "$helper took too long" >&2; kill "$helper_pid"; exit 1; }
    sleep 0.2
  done
  wait "$helper_pid"
  rm -f "$output"/*.done
done
