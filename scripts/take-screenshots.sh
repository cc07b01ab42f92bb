#!/usr/bin/env bash
# Takes the README's pictures from the real programs: the window during a download (on a
# virtual display, driven with xdotool) and uartburn-cli flashing three simulated devices (a
# tmux capture). Needs a build in build/. Writes docs/window-download.png and
# docs/cli-parallel.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

window_shot() {
  build/sim/uartburn-sim --baud 115200 >"$work/sim.out" 2>/dev/null &
  for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
  LANG=zh_CN.UTF-8 UARTBURN_PORTS=$(head -n 1 "$work/sim.out") build/app/uartburn &
  local app=$! win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | tail -n 1) && [ -n "$win" ] && break
    sleep 0.05
  done
  # Positions inside the window: the file button, the port list, Open, Download.
  xdotool mousemove --window "$win" 65 44 click 1
  sleep 1.5
  xdotool type --delay 10 "$work/firmware.bin"
  xdotool key Return
  sleep 0.5
  xdotool mousemove --window "$win" 130 132 click 1
  sleep 0.5
  xdotool key End Return  # the simulator's port is last
  sleep 0.3
  xdotool mousemove --window "$win" 256 132 click 1
  sleep 0.3
  xdotool mousemove --window "$win" 256 193 click 1
  sleep 3
  import -window "$win" docs/window-download.png
  kill "$app"
}

# On the virtual display, this script runs again with the work folder as its argument.
if [ $# -eq 1 ]; then
  work=$1
  window_shot
  exit 0
fi

scripts/ensure-packages.sh xvfb xauth xdotool imagemagick tmux fonts-wqy-microhei
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# Random bytes where a download writes (blocks 12..125), zeros elsewhere, as a real image has.
{ head -c 12288 /dev/zero; head -c 116736 /dev/urandom; head -c 2048 /dev/zero; } >"$work/firmware.bin"
xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$work"

sims=()
for i in 1 2 3; do
  build/sim/uartburn-sim --baud 115200 >"$work/sim$i.out" 2>/dev/null &
  for _ in $(seq 100); do [ -s "$work/sim$i.out" ] && break; sleep 0.05; done
  sims+=(--port "$(head -n 1 "$work/sim$i.out")")
done
tmux new-session -d -s uartburn-shot -x 100 -y 12 \
  "build/cli/uartburn-cli ${sims[*]} $work/firmware.bin; sleep 30"
sleep 6
tmux capture-pane -p -t uartburn-shot | sed -e 's/[[:space:]]*$//' | sed -e '/^$/d' >docs/cli-parallel.txt
sleep 10
tmux capture-pane -p -t uartburn-shot | sed -e 's/[[:space:]]*$//' | sed -e '/^$/d' >>docs/cli-parallel.txt
tmux kill-session -t uartburn-shot
echo "wrote docs/window-download.png and docs/cli-parallel.txt"
