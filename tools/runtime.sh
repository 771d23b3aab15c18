#!/usr/bin/env bash
# Runs a command inside a private test runtime and stops that runtime afterwards:
#   - Xvfb on a free display, 24-bit;
#   - a PulseAudio daemon whose default sink is a null sink and whose default source is
#     that sink's monitor, so what is played can be recorded back;
#   - a CUPS daemon on a private socket, without network, with one printer "Sonarwick"
#     (the default) that leaves each job's PostScript in $SONARWICK_PRINTER_JOBS/job-ID.ps;
#     Wine lists the CUPS printers as its own;
#   - a Wine prefix inside the build tree (initialised once), a persistent wineserver and
#     one long-lived Wine process, so that each test process starts in milliseconds.
# Only the processes started here are stopped, by their ids, also on failure or Ctrl-C.
#
#   tools/runtime.sh ARCH BUILD_DIR [--keep-display] -- COMMAND [ARGS...]
# With --keep-display an existing $DISPLAY, PulseAudio server and CUPS scheduler are used
# when present.
# SONARWICK_PREFIX chooses another Wine prefix; SONARWICK_UNMANAGED=0 leaves a new
# prefix's windows to the window manager (the tests' prefix has none to wait for).
set -euo pipefail

arch=$1 build=$(cd "$2" && pwd); shift 2
reuse=0
if [ "${1:-}" = --keep-display ]; then reuse=1; shift; fi
[ "${1:-}" = -- ] && shift

rt="$build/runtime/$$"
mkdir -p "$rt"
pids=()
log() { [ -n "${SONARWICK_QUIET_RUNTIME:-}" ] || printf '[runtime] %s\n' "$*" >&2; }

stop_runtime() {
  local rc=$?
  exec 9>&- 2>/dev/null || true
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${wineserver:-}" ]; then
    "$wineserver" -k >/dev/null 2>&1 || true
  fi
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
  rm -rf "$rt"
  exit $rc
}
trap stop_runtime EXIT
trap 'exit 130' INT TERM

wait_for() { # seconds description command...
  local n=$(($1 * 10)) what=$2; shift 2
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "runtime: $what did not come up" >&2; cat "$rt"/*.log >&2 2>/dev/null; exit 1
}

# Display.
if [ $reuse = 1 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  log "using the display $DISPLAY"
else
  exec 8>"$rt/displayfd"
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp -ac >"$rt/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 20 Xvfb test -s "$rt/displayfd"
  exec 8>&-
  export DISPLAY=":$(head -n1 "$rt/displayfd")"
  wait_for 20 "Xvfb on $DISPLAY" xdpyinfo
  log "started Xvfb on $DISPLAY"
fi

# Sound.
if [ $reuse = 1 ] && pactl info >/dev/null 2>&1; then
  log "using the running sound server"
else
  mkdir -p "$rt/pulse" "$rt/home"
  HOME="$rt/home" XDG_RUNTIME_DIR="$rt/pulse" PULSE_RUNTIME_PATH="$rt/pulse" \
  PULSE_STATE_PATH="$rt/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disable-shm=yes --use-pid-file=no --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=sonarwick rate=44100 channels=2" \
    -L "module-native-protocol-unix socket=$rt/pulse/native auth-anonymous=1" \
    >"$rt/pulse.log" 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$rt/pulse/native"
  wait_for 20 PulseAudio pactl info
  pactl set-default-sink sonarwick
  pactl set-default-source sonarwick.monitor
  log "started PulseAudio with a null sink at $PULSE_SERVER"
fi

# Printer. A raw queue with its own backend needs no filters: Wine's PostScript goes
# to the job file as it is.
if [ $reuse = 1 ] && LC_ALL=C lpstat -r 2>/dev/null | grep -qx 'scheduler is running'; then
  log "using the machine's printers"
else
  cups="$rt/cups"
  mkdir -p "$cups/etc" "$cups/spool/tmp" "$cups/cache" "$cups/state" "$cups/log" "$cups/bin/backend" \
    "$rt/printer"
  chmod 700 "$cups"
  ln -s /usr/lib/cups/daemon "$cups/bin/daemon"
  install -m 700 "$(dirname "$0")/printer-backend.sh" "$cups/bin/backend/spoolfile"
  # The socket is in a folder of this user's only, so every operation is allowed (lpadmin
  # too when cupsd does not run as root).
  printf '%s\n' "Listen $cups/socket" "Browsing No" "WebInterface No" "DefaultAuthType None" \
    "LogLevel warn" "<Location />" "Order allow,deny" "Allow all" "</Location>" \
    "<Policy default>" "<Limit All>" "Order deny,allow" "</Limit>" "</Policy>" >"$cups/etc/cupsd.conf"
  printf '%s\n' "ServerRoot $cups/etc" "RequestRoot $cups/spool" "TempDir $cups/spool/tmp" \
    "CacheDir $cups/cache" "StateDir $cups/state" "ServerBin $cups/bin" "DataDir /usr/share/cups" \
    "AccessLog $cups/log/access_log" "ErrorLog $cups/log/error_log" "PageLog $cups/log/page_log" \
    "Sandboxing relaxed" >"$cups/etc/cups-files.conf"
  /usr/sbin/cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >"$rt/cupsd.log" 2>&1 &
  pids+=($!)
  export CUPS_SERVER="$cups/socket" SONARWICK_PRINTER_JOBS="$rt/printer"
  wait_for 20 "the CUPS daemon" test -S "$cups/socket"
  # lpadmin warns that raw queues are deprecated; they still work.
  { lpadmin -p Sonarwick -E -v "spoolfile:$rt/printer" -m raw && lpadmin -d Sonarwick; } \
    >>"$rt/cupsd.log" 2>&1 || { cat "$rt/cupsd.log" >&2; exit 1; }
  log "started CUPS with the printer Sonarwick at $CUPS_SERVER"
fi

# Wine.
export WINEPREFIX="${SONARWICK_PREFIX:-$build/wineprefix}"
export WINEDEBUG="${SONARWICK_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ "$arch" = i686 ]; then
  export WINEARCH=win32 SONARWICK_WINE=/usr/lib/wine/wine
  wineserver=/usr/lib/wine/wineserver32
else
  export WINEARCH=win64 SONARWICK_WINE=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver64
fi
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
"$wineserver" -f -p >"$rt/wineserver.log" 2>&1 &
pids+=($!)
if [ ! -f "$WINEPREFIX/.initialised" ]; then
  log "initialising the Wine prefix $WINEPREFIX"
  "$SONARWICK_WINE" wineboot -i >"$rt/wineboot.log" 2>&1 || { cat "$rt/wineboot.log" >&2; exit 1; }
  if [ "${SONARWICK_UNMANAGED:-1}" = 1 ]; then
    # Xvfb runs no window manager; unmanaged windows spare the 2 s wait for one that a
    # managed window makes whenever it is hidden.
    "$SONARWICK_WINE" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
      >>"$rt/wineboot.log" 2>&1 || { cat "$rt/wineboot.log" >&2; exit 1; }
  fi
  touch "$WINEPREFIX/.initialised"
fi
mkfifo "$rt/keepalive"
"$SONARWICK_WINE" "$build/wine-keepalive.exe" <"$rt/keepalive" >/dev/null 2>&1 &
pids+=($!)
exec 9>"$rt/keepalive"
wait_for 30 "the long-lived Wine process" "$SONARWICK_WINE" cmd.exe /c exit 0
log "Wine is ready (prefix $WINEPREFIX)"

export SONARWICK_RUNTIME="$rt"
"$@"
