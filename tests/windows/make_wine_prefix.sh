#!/usr/bin/env bash
# Makes the build's Wine prefix once, before any Windows test runs in it: several Wine
# processes starting on a prefix that does not exist yet race to create it and can hang.
#   make_wine_prefix.sh WINE PREFIX
set -euo pipefail
wine=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# The registry is written when the server ends; the tests then start on a finished prefix.
wineserver=$(dirname "$(readlink -f "$(command -v "$wine" || echo "$wine")")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || command -v wineserver64 || true)
[ -n "$wineserver" ] && "$wineserver" -w
[ -f "$prefix/system.reg" ] || { echo "no Wine prefix at $prefix after wineboot" >&2; exit 1; }
