#!/usr/bin/env bash
# Takes the README's picture of the station window from the real program against simulated
# fixtures in different states (flashing, passed, failing, paused, waiting, port missing), each
# board with a MAC address of its own, and the operator, lot and count in the header.
# Needs a build in build/. Writes docs/station.png.
set -euo pipefail
cd "$(dirname "$0")/.."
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
sim flashing1 --baud 115200 --boards 1
sim passed1 --boards 1 --talk-for 60000
sim failing --status 03:0:E3 --sync-after 250
sim flashing2 --baud 115200 --boards 1 --sync-after 120
sim paused --status 03:0:E3
sim waiting --silent
sim passed2 --boards 2 --talk-for 60000
for _ in $(seq 100); do
  [ -s "$work/flashing1" ] && [ -s "$work/passed2" ] && [ -s "$work/waiting" ] && break
  sleep 0.05
done
ports=()
for name in flashing1 passed1 failing flashing2 paused waiting passed2; do
  ports+=(--port "$(head -n 1 "$work/$name")")
done
ports+=(--port /dev/ttyUSB-unplugged)

QT_QPA_PLATFORM=offscreen UARTBURN_EXIT_WHEN_SHOWN=1 UARTBURN_SCREENSHOT=docs/station.png \
  UARTBURN_SCREENSHOT_AFTER_MS=${SHOT_AFTER_MS:-3200} \
  build/stationui/uartburn-station --quiet --lang "${SHOT_LANG:-en}" --station-id line-1 \
  --settle 0.3 --log "$work/boards.jsonl" --operator "Zoë K" --lot L-2026-51 --work-order WO-77 \
  --count 500 --serial-at 0x1F000 --serial-format hex:6 --serial-start 0x0011223300 \
  "${ports[@]}" "$work/firmware.bin" >/dev/null ||
  [ $? -eq 1 ]  # boards failed, as the picture wants
echo "written docs/station.png"
