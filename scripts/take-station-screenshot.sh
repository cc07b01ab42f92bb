#!/usr/bin/env bash
# Takes the README's picture of the station window from the real program against simulated
# fixtures in different states (flashing, passed, failing, paused, waiting, port missing), each
# board with a value of its own, and the operator, lot and count in the header: Chinese, 16
# slots, a 1920x1080 screen on a virtual display (Xvfb). Needs a build in build/.
#   SHOT_SLOTS=32 SHOT_SIZE=1366x768 SHOT_LANG=en SHOT_OUT=/tmp/s.png scripts/take-station-screenshot.sh
# takes others; SHOT_SIZE=window takes the window at its own size, offscreen, without Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
slots=${SHOT_SLOTS:-16}
size=${SHOT_SIZE:-1920x1080}
out=${SHOT_OUT:-docs/station.png}
scripts/ensure-packages.sh xvfb xdotool fonts-wqy-microhei
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# An image of 100 blocks: slow enough at 115200 baud to be caught flashing.
python3 - "$work/firmware.bin" <<'PY'
import random, sys
image = bytearray(131072)
rng = random.Random(7)
for i in range(12 * 1024, 112 * 1024):
    image[i] = rng.randrange(256)
open(sys.argv[1], "wb").write(image)
PY

sim() {  # sim NAME ARGS...: starts a simulated fixture; its device path goes to $work/NAME
  local name=$1
  shift
  build/sim/uartburn-sim "$@" >"$work/$name" 2>/dev/null &
  pids+=($!)
}
# The fixtures in turn: each kind of slot, and every eighth a port that is not plugged in.
kinds=(flashing1 passed1 failing flashing2 paused waiting passed2 unplugged)
ports=()
for i in $(seq 0 $((slots - 1))); do
  kind=${kinds[$((i % 8))]}
  name=$kind-$i
  case $kind in
    flashing1) sim "$name" --baud 115200 --boards 1 ;;
    passed1) sim "$name" --boards 1 --talk-for 60000 ;;
    failing) sim "$name" --status 03:0:E3 --sync-after 250 ;;
    flashing2) sim "$name" --baud 115200 --boards 1 --sync-after 120 ;;
    paused) sim "$name" --status 03:0:E3 ;;
    waiting) sim "$name" --silent ;;
    passed2) sim "$name" --boards 2 --talk-for 60000 ;;
    unplugged) ;;
  esac
done
for i in $(seq 0 $((slots - 1))); do
  kind=${kinds[$((i % 8))]}
  if [ "$kind" = unplugged ]; then
    ports+=(--port "/dev/ttyUSB-unplugged$i")
    continue
  fi
  for _ in $(seq 100); do [ -s "$work/$kind-$i" ] && break; sleep 0.05; done
  ports+=(--port "$(head -n 1 "$work/$kind-$i")")
done

station=(build/stationui/uartburn-station --quiet --lang "${SHOT_LANG:-zh}" --station-id line-1
  --settle 0.3 --log "$work/boards.jsonl" --operator "Zoë K" --lot L-2026-51 --work-order WO-77
  --count 500 --serial-at 0x1F000 --serial-format hex:6 --serial-start 0x0011223300
  "${ports[@]}" "$work/firmware.bin")
export UARTBURN_EXIT_WHEN_SHOWN=1 UARTBURN_SCREENSHOT="$work/shot.png"
export UARTBURN_SCREENSHOT_AFTER_MS=${SHOT_AFTER_MS:-3200}
status=0
if [ "$size" = window ]; then
  QT_QPA_PLATFORM=offscreen "${station[@]}" >/dev/null || status=$?
else
  # A screen of that size, the window filling it as F11 would.
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.05
  done
  DISPLAY=$display QT_QPA_PLATFORM=xcb "${station[@]}" >/dev/null &
  app=$!
  for _ in $(seq 100); do
    win=$(DISPLAY=$display xdotool search --onlyvisible --pid "$app" 2>/dev/null | tail -n 1) &&
      [ -n "$win" ] && break
    sleep 0.05
  done
  DISPLAY=$display xdotool windowmove "$win" 0 0 windowsize "$win" "${size%x*}" "${size#*x}"
  wait "$app" || status=$?
fi
[ "$status" -eq 0 ] || [ "$status" -eq 1 ]  # boards failed, as the picture wants
cp "$work/shot.png" "$out"
echo "written $out"
