# Sourced by the scripts that run Windows programs: one throw-away Wine prefix
# and one X server for the whole batch of runs, torn down on exit.
#   wine_session_start   sets WINEPREFIX, DISPLAY, WINEDEBUG, WINEDLLOVERRIDES
#   wine_session_stop
# Wine's helper processes inherit pipes; callers send Wine's output to files.

wine_session_start() {
  WINE_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/corv-wine.XXXXXX")
  export WINEPREFIX="$WINE_SESSION_DIR/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -z "${CORV_USE_DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 140); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$WINE_SESSION_DIR/xvfb.log" 2>&1 &
    WINE_SESSION_XVFB=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
  fi
  wineboot -i >"$WINE_SESSION_DIR/wineboot.log" 2>&1 || true
  # Without a window manager every dialog hide waits about 2 s; unmanaged windows do not.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$WINE_SESSION_DIR/wineboot.log" 2>&1 || true
  wineserver -w 2>/dev/null || true
}

wine_session_stop() {
  wineserver -k 2>/dev/null || true
  [ -n "${WINE_SESSION_XVFB:-}" ] && kill "$WINE_SESSION_XVFB" 2>/dev/null || true
  [ -n "${WINE_SESSION_DIR:-}" ] && rm -rf "$WINE_SESSION_DIR"
  WINE_SESSION_XVFB=
  WINE_SESSION_DIR=
}
