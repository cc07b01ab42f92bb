#!/usr/bin/env bash
# Release build, then the benchmarks; figures go to the terminal and bench/results.json.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUARTBURN_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
build-release/bench/uartburn-bench bench/results.json
build-release/bench/uartburn-station-bench bench/station-window-results.json
build-release/bench/uartburn-serial-bench bench/serial-take-results.json
build-release/bench/uartburn-holder-bench bench/port-holder-results.json
build-release/bench/uartburn-holder-round-bench bench/holder-round-results.json
if [ -x build-release/bench/uartburn-pool-bench ]; then
  build-release/bench/uartburn-pool-bench bench/pool-results.json
  build-release/bench/uartburn-lease-bench bench/lease-stop-results.json
fi
if [ -x build-release/bench/uartburn-forwarder-bench ]; then
  build-release/bench/uartburn-forwarder-bench bench/forwarder-results.json
fi
