#!/usr/bin/env bash
# A full image through uartburn-cli on Linux and through uartburn-cli.exe under Wine, in turns,
# against the simulator at 115200 baud: each run's time and median reply as the tool reports
# them, then the medians and the Wine/Linux ratio of each Windows program given.
#   bench/windows_speed.sh ROUNDS LINUX_CLI WINDOWS_CLI.EXE [WINDOWS_CLI.EXE ...]
# Environment: UARTBURN_HOST_SIM (the Linux simulator), UARTBURN_WINE (default
# /usr/lib/wine/wine64), WINEPREFIX (made and started here, stopped at the end).
set -uo pipefail
rounds=$1
linux_cli=$2
shift 2
windows=("$@")
wine=${UARTBURN_WINE:-/usr/lib/wine/wine64}
sim_binary=${UARTBURN_HOST_SIM:?the Linux simulator}
: "${WINEPREFIX:?a Wine prefix of its own}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap '"$here/tests/windows/make_wine_prefix.sh" --stop "$wine" "$WINEPREFIX"; rm -rf "$work"' EXIT
"$here/tests/windows/make_wine_prefix.sh" "$wine" "$WINEPREFIX" || exit 1
head -c 131072 /dev/urandom >"$work/image.bin"
image="Z:${work//\//\\}\\image.bin"
# One download by `$@` against a fresh simulator; prints "SECONDS REPLY_MS".
one() {
  "$sim_binary" --baud 115200 --once >"$work/sim.out" 2>/dev/null &
  local sim=$! pts=""
  for _ in $(seq 100); do
    pts=$(head -n 1 "$work/sim.out" 2>/dev/null)
    [ -n "$pts" ] && break
    sleep 0.05
  done
  ln -sfn "$pts" "$WINEPREFIX/dosdevices/com70"
  local port=$pts
  [ "$1" = "$wine" ] && port=COM70
  local line
  line=$("$@" --port "$port" "$( [ "$1" = "$wine" ] && echo "$image" || echo "$work/image.bin")" 2>&1 |
    tr -d '\r' | grep -m 1 ': ok, 114 blocks in ')
  wait "$sim" 2>/dev/null
  sed -n 's/.* in \([0-9.]*\) s, reply \([0-9.]*\) ms.*/\1 \2/p' <<<"$line"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for round in $(seq "$rounds"); do
  echo "linux $(one "$linux_cli")" | tee -a "$work/results"
  for i in "${!windows[@]}"; do
    echo "wine$i $(one "$wine" "${windows[$i]}")" | tee -a "$work/results"
  done
done
linux=$(awk '$1 == "linux" { print $2 }' "$work/results" | median)
echo "linux: median ${linux} s, reply $(awk '$1 == "linux" { print $3 }' "$work/results" | median) ms"
for i in "${!windows[@]}"; do
  t=$(awk -v k="wine$i" '$1 == k { print $2 }' "$work/results" | median)
  r=$(awk -v k="wine$i" '$1 == k { print $3 }' "$work/results" | median)
  echo "${windows[$i]}: median $t s, reply $r ms, $(awk -v a="$t" -v b="$linux" 'BEGIN { printf "%.3f", a / b }') x Linux"
done
