#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window with a simulated device in its port
# list (real serial ports are listed too). Closing the window stops the simulator.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
extra=(fonts-wqy-microhei)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then extra+=(xvfb xauth); fi
scripts/ensure-packages.sh "${packages[@]}" "${extra[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

sample=build/sample
mkdir -p "$sample"
[ -f "$sample/sample.bin" ] || head -c 131072 /dev/urandom >"$sample/sample.bin"

build/sim/uartburn-sim --baud 115200 --flash-out "$sample/flash.bin" >"$sample/sim.out" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$sample/sim.out" ] && break; sleep 0.05; done
device=$(head -n 1 "$sample/sim.out")
echo "Simulated device: $device (listed in the window). Sample image: $sample/sample.bin"
echo "After a download the simulated flash is written to $sample/flash.bin when the window closes."

export UARTBURN_PORTS="$device${UARTBURN_PORTS:+:$UARTBURN_PORTS}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the window on a virtual display (Xvfb)." >&2
  xvfb-run -a build/app/uartburn
else
  build/app/uartburn
fi
