#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite: once as built for use, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, the station's threaded parts under
# ThreadSanitizer, the portable core once more built for Windows and run under Wine (with the
# line database against a local PostgreSQL); then a short fault soak, a short station soak and
# a little fuzzing.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
mapfile -t cross < scripts/cross-packages.txt
scripts/ensure-packages.sh "${packages[@]}" "${cross[@]}"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUARTBURN_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== the station's threaded parts (slots, records, hooks) under ThreadSanitizer"
# Only what runs on threads of our own and std::thread: Qt is not built for ThreadSanitizer, so
# its QThread waits are invisible to it, and the child that QProcess starts shares the parent's
# memory until it runs the program (clone with CLONE_VM), which leaves ThreadSanitizer's own
# state broken; runs of the programs through their hooks would report that, not our races.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUARTBURN_THREAD_SANITIZE=ON \
  >/dev/null
cmake --build build-tsan -j "$jobs" --target station_core_tests station_tests
# Without address randomisation where the machine allows it (a container may not):
# ThreadSanitizer's fixed memory layout does not fit every kernel's random placement.
no_random=(setarch "$(uname -m)" -R)
"${no_random[@]}" true 2>/dev/null || no_random=()
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  "${no_random[@]}" ctest --test-dir build-tsan -L station --output-on-failure -j "$jobs"

echo "== the portable core built for Windows (MinGW-w64), its tests under Wine"
# With the line database: libpq and OpenSSL for Windows, built once from Debian's sources into
# /var/cache/uartburn (about 3 min with 6 jobs; then taken from the cache), meet a PostgreSQL
# server on this host.
libpq=$(scripts/build-libpq-windows.sh -j "$jobs")
cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64.cmake \
  -DUARTBURN_LIBPQ_WINDOWS="$libpq" >/dev/null
cmake --build build-win -j "$jobs"
ctest --test-dir build-win --output-on-failure

echo "== short fault soak"
cmake --build build -j "$jobs" --target uartburn-soak
build/bench/uartburn-soak 30
echo "== short station soak (32 boards on 16 slots, about 20 s)"
build/bench/uartburn-soak --station 32 20261222 16

echo "== fuzzing, 20 s a target"
./fuzz.sh 20
