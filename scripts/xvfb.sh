# Sourced: starts a private Xvfb for this shell and its children unless HOTARU_KEEP_DISPLAY is
# set and a display is there; stops it when the shell exits.
hotaru_start_xvfb() {
  if [ -n "${HOTARU_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local number
  for number in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    hotaru_xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$number" ] && break
      sleep 0.1
    done
    export DISPLAY=":$number"
    trap 'kill $hotaru_xvfb_pid 2>/dev/null || true' EXIT
    return 0
  done
  echo "no free X display number" >&2
  return 1
}
