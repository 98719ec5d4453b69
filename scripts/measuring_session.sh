# Sourced by the measuring scripts (startup.sh, idle.sh, latency.sh) from the checkout's root:
# what each one does before it measures.

# Installs what is missing, builds the named Windows targets, then starts a private Xvfb and one
# Wine session for the rest of the script; both end with it.
#   hotaru_measuring_session TARGET...
hotaru_measuring_session() {
  scripts/deps.sh
  cmake --preset windows
  cmake --build --preset windows --target "$@"
  . scripts/xvfb.sh
  hotaru_start_xvfb
  . cmake/wine-env.sh "$(pwd)/build/windows"
  hotaru_start_wine_session
}

# A scratch copy of the release folder, $hotaru_release_copy/hotaru64, so that what a program
# writes beside itself stays out of dist/; removed when the script ends, with the Wine session
# and the Xvfb.
hotaru_copy_release() {
  hotaru_release_copy=$(mktemp -d)
  trap 'wineserver -k 2>/dev/null || true; kill ${hotaru_xvfb_pid:-} 2>/dev/null || true;
        rm -rf "$hotaru_release_copy"' EXIT
  cp -r dist/hotaru64 "$hotaru_release_copy/hotaru64"
}
