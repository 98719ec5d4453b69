#!/usr/bin/env bash
# Screenshots of both pages of the settings dialog under Xvfb with the Japanese font:
#   scripts/dialog_screenshots.sh [BUILD_DIR [OUTPUT_DIR]]
# BUILD_DIR is a built Windows tree (default build/windows); the PNGs land in OUTPUT_DIR
# (default BUILD_DIR/screenshots). Look at them whenever the dialog changes: every label
# readable, nothing clipped or overlapping.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build/windows}" && pwd)
output=$(mkdir -p "${2:-$build/screenshots}" && cd "${2:-$build/screenshots}" && pwd)
helper="$build/tests/dialog/settings_dialog_screens.exe"
[ -f "$helper" ] || { echo "build $helper first" >&2; exit 1; }

. scripts/xvfb.sh
hotaru_start_xvfb
. cmake/wine-env.sh "$build"
hotaru_prepare_wineprefix
# Wine has no "MS UI Gothic"; the proportional IPA face is the closer stand-in.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f \
  >/dev/null 2>&1

rm -f "$output"/*.ready "$output"/*.done
wine "$helper" "Z:$output" &
helper_pid=$!
for page in layout_page thumb_shift_page; do
  for _ in $(seq 300); do
    [ -f "$output/$page.ready" ] && break
    kill -0 "$helper_pid" 2>/dev/null || { echo "the helper ended early" >&2; exit 1; }
    sleep 0.2
  done
  [ -f "$output/$page.ready" ] || { echo "no $page" >&2; kill "$helper_pid"; exit 1; }
  sleep 0.5 # let the page finish painting
  import -window root "$output/$page.png"
  touch "$output/$page.done"
  echo "$output/$page.png"
done
wait "$helper_pid"
rm -f "$output"/*.ready "$output"/*.done
