#!/usr/bin/env bash
# N downloads (default 200) against the simulator with random faults and a fixed, printed seed.
# Usage: ./soak.sh [N] [SEED]
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target uartburn-soak
build/bench/uartburn-soak "${1:-200}" "${2:-20261222}"
