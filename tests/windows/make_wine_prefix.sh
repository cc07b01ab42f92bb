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
if [ "$stop" -eq 1 ]; then
  "$wineserver" -k 2>/dev/null || true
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
"$wineserver" -f -p >"$prefix/wineserver.log" 2>&1 </dev/null &
# Wine's own services start with the first program and stay while the server does; started
# here, they hold no test's output open.
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null
