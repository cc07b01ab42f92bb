#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60), its seed
# corpus in fuzz/corpus/TARGET first. Every target runs; the exit status is 1 when any found a
# failing input.
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}" clang libclang-rt-14-dev
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)"
failed=()
for target in frame_codec receive sync loader image_format json_string options; do
  corpus=build-fuzz/corpus-$target
  mkdir -p "$corpus"
  cp -n fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  status=0
  build-fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/$target- "$corpus" >build-fuzz/fuzz_$target.log 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|SUMMARY)' build-fuzz/fuzz_$target.log || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target found a failing input (see build-fuzz/fuzz_$target.log):"
    grep -E 'Test unit written to' build-fuzz/fuzz_$target.log || true
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "failing inputs found by: ${failed[*]}"
  exit 1
fi
