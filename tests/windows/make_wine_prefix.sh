#!/usr/bin/env bash
# Makes the build's Wine prefix once, before any Windows test runs in it (several Wine
# processes starting on a prefix that does not exist yet race to create it and can hang), and
# starts its server for the tests' duration.
#   make_wine_prefix.sh WINE PREFIX
#   make_wine_prefix.sh --stop WINE PREFIX    (the fixture's cleanup)
#
# The server runs in the foreground of this script's session rather than as the daemon Wine
# would start: a daemon is a session leader, so the first COM port it opens (a simulator's
# pseudo-terminal) becomes its controlling terminal, and the simulator ending then hangs up
# the server itself.
#
# Where Xvfb is installed, a virtual display runs beside the server ($PREFIX/display holds its
# number) and Wine's desktop process starts on it: started without a display, it never answers,
# and a program whose window closes waits for it for ever. The window tests draw on it too.
set -euo pipefail
stop=0
if [ "$1" = --stop ]; then
  stop=1
  shift
fi
wine=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$(readlink -f "$(command -v "$wine" || echo "$wine")")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || command -v wineserver64)
stop_display() {
  if [ -f "$prefix/xvfb.pid" ]; then
    kill "$(cat "$prefix/xvfb.pid")" 2>/dev/null || true
    rm -f "$prefix/xvfb.pid" "$prefix/display"
  fi
}
if [ "$stop" -eq 1 ]; then
  "$wineserver" -k 2>/dev/null || true
  stop_display
  exit 0
fi
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# The registry is written when the server ends; then the tests' own server starts.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
[ -f "$prefix/system.reg" ] || { echo "no Wine prefix at $prefix after wineboot" >&2; exit 1; }
stop_display
unset DISPLAY
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$prefix/display" >/dev/null 2>&1 </dev/null &
  echo $! >"$prefix/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$prefix/display" ] && break
    sleep 0.05
  done
  [ -s "$prefix/display" ] || { echo "Xvfb did not start for $prefix" >&2; exit 1; }
  export DISPLAY=:$(head -n 1 "$prefix/display")
fi
"$wineserver" -f -p >"$prefix/wineserver.log" 2>&1 </dev/null &
# Wine's own services start with the first program and stay while the server does; started
# here, they hold no test's output open.
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null
