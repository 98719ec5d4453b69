# Sourced by the scripts that run Windows programs: the Wine environment of the build tree.
# Usage: . cmake/wine-env.sh BUILD_DIR
# A Japanese locale (code page 932, keyboard type 7, as on the users' machines), a Wine prefix
# inside the build tree created once, no crash dialog, no window-manager delays.
hotaru_build_dir=$1
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEPREFIX="$hotaru_build_dir/wineprefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export WINEARCH=win64

hotaru_prepare_wineprefix() {
  [ -f "$WINEPREFIX/.hotaru-ready-2" ] && return 0
  (
    flock 9
    [ -f "$WINEPREFIX/.hotaru-ready-2" ] && exit 0
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Wine has no "MS UI Gothic", the dialogs' face; the proportional IPA face stands in for it.
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f \
      >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.hotaru-ready-2"
  ) 9>"$hotaru_build_dir/wineprefix.lock"
}

# One persistent Wine server for the rest of the calling script; its service processes start
# here, with their output detached, because ctest waits for every process that holds a test's
# output open. The server (and the private Xvfb, if one was started) ends with the script.
hotaru_start_wine_session() {
  hotaru_prepare_wineprefix
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  trap 'wineserver -k 2>/dev/null || true; kill ${hotaru_xvfb_pid:-} 2>/dev/null || true' EXIT
}
