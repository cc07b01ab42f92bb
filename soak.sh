#!/usr/bin/env bash
# N downloads (default 200) against the simulator with random faults and a fixed, printed seed;
# with --station, N boards (default 200) through station slots against simulated fixtures in
# which every board draws its own fault, every board checked against the station's records.
# With --line, the line database under fire: N boards (default 4000) by 4 station processes x 8
# slots on one PostgreSQL and one pool, with SIGKILLs, database restarts and killed connections.
# Usage: ./soak.sh [N] [SEED]
#        ./soak.sh --station [N] [SEED] [SLOTS]
#        ./soak.sh --serials [N] [SEED] [KILLS]   (4 stations x 8 slots on one serial state file,
#                                                  random SIGKILLs; default 2000 boards, N/10 kills)
#        ./soak.sh --line [N] [SEED]
#        ./soak.sh --line-stations [N] [SEED]   (4 uartburn-cli stations x 8 simulated slots on
#                                                one PostgreSQL pool, stations SIGKILLed and
#                                                started again, database restarts and killed
#                                                connections; default 4000 boards)
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target uartburn-soak
if [ "${1:-}" = "--serials" ]; then
  build/bench/uartburn-soak --serials "${2:-2000}" "${3:-20261222}" ${4:+"$4"}
elif [ "${1:-}" = "--line" ]; then
  cmake --build build -j "$(nproc)" --target uartburn-line-soak
  build/bench/uartburn-line-soak "${2:-4000}" "${3:-20261225}"
elif [ "${1:-}" = "--line-stations" ]; then
  cmake --build build -j "$(nproc)" --target uartburn-line-soak
  build/bench/uartburn-line-soak --stations "${2:-4000}" "${3:-20261225}"
elif [ "${1:-}" = "--station" ]; then
  build/bench/uartburn-soak --station "${2:-200}" "${3:-20261222}" "${4:-16}"
else
  build/bench/uartburn-soak "${1:-200}" "${2:-20261222}"
fi
