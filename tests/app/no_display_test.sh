#!/usr/bin/env bash
# The window program started where there is no display at all (a plain ssh login, a service)
# says so in one line that names the command-line tool, and fails, instead of Qt's abort.
set -uo pipefail
program=$1
failed=0
for platform in "" xcb wayland; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" "$program" 2>&1 </dev/null)
  status=$?
  lines=$(printf '%s\n' "$out" | wc -l)
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [[ "$out" != *"desktop session"*"uartburn-cli"* ]]; then
    echo "FAIL (QT_QPA_PLATFORM='$platform'): status $status, $lines lines: $out"
    failed=1
  fi
done
# A platform that needs no display is still the user's to choose.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen UARTBURN_EXIT_WHEN_SHOWN=1 \
  "$program" 2>&1 </dev/null) || { echo "FAIL: offscreen did not start: $out"; failed=1; }
[[ "$out" == *shown* ]] || { echo "FAIL: offscreen window not shown: $out"; failed=1; }
exit "$failed"
