#!/usr/bin/env bash
# Two programs reading one COM port, many times over: a full image through uartburn-cli.exe
# while a second reader takes bytes from the same mapping (another uartburn-cli.exe, which
# sends "+" and reads, or cmd's `type`, which only reads). Each run must end by its deadlines
# (a failed download within seconds, never a hang) and never with exit 0; a run that hangs is
# then sent one Ctrl-C, which must end it.
#   shared_port_soak.sh RUNS [CLI_EXE]
# Environment: UARTBURN_WINE (default /usr/lib/wine/wine64), UARTBURN_HOST_SIM (the Linux
# simulator), UARTBURN_WINDOWS_BUILD (the Windows build tree), WINEPREFIX (made and started
# here with make_wine_prefix.sh, stopped at the end).
# Prints one line per run and a closing "N passed, N failed".
set -uo pipefail
runs=${1:-20}
wine=${UARTBURN_WINE:-/usr/lib/wine/wine64}
build=${UARTBURN_WINDOWS_BUILD:?the Windows build tree}
cli=${2:-$build/cli/uartburn-cli.exe}
sim_binary=${UARTBURN_HOST_SIM:?the Linux simulator}
: "${WINEPREFIX:?a Wine prefix of its own}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
here=$(dirname "$0")
com=60
work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  wait 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com$com"
  "$here/make_wine_prefix.sh" --stop "$wine" "$WINEPREFIX"
  rm -rf "$work"
}
trap cleanup EXIT
"$here/make_wine_prefix.sh" "$wine" "$WINEPREFIX" || exit 1
head -c 131072 /dev/urandom >"$work/image.bin"
image="Z:${work//\//\\}\\image.bin"
millis() { date +%s%3N; }
# Waits at most $2 seconds for process $1; its exit status, or 124 while it still runs.
wait_ended() {
  for _ in $(seq $(($2 * 20))); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.05
  done
  return 124
}
passed=0
failed=0
for run in $(seq "$runs"); do
  "$sim_binary" --baud 115200 >"$work/sim.out" 2>"$work/sim.err" &
  sim=$!
  pts=""
  for _ in $(seq 100); do
    pts=$(head -n 1 "$work/sim.out" 2>/dev/null)
    [ -n "$pts" ] && break
    sleep 0.05
  done
  ln -sfn "$pts" "$WINEPREFIX/dosdevices/com$com"
  # Every other run the second reader only reads; its start falls anywhere in the first
  # 3 s (synchronisation, the start commands, the first blocks).
  reader=cli
  [ $((run % 2)) -eq 0 ] && reader=type
  delay=$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.3 + 2.7 * r / 32767 }')
  log="$work/log$run.jsonl"
  rm -f "$log"
  start=$(millis)
  "$wine" "$cli" --log "Z:${log//\//\\}" --port "COM$com" "$image" >"$work/first.out" 2>&1 &
  first=$!
  sleep "$delay"
  if [ "$reader" = cli ]; then
    "$wine" "$cli" --port "COM$com" "$image" >"$work/second.out" 2>&1 &
  else
    "$wine" cmd /c "type \\\\.\\COM$com" >"$work/second.out" 2>&1 </dev/null &
    disown
  fi
  second=$!
  wait_ended "$first" 60
  status=$?
  took=$(($(millis) - start))
  verdict=ok
  why=""
  if [ "$status" -eq 124 ]; then
    verdict=HANG
    kill -INT "$first"
    wait_ended "$first" 5
    after=$?
    why="hung past 60 s; one Ctrl-C then gave $after"
    [ "$after" -eq 124 ] && { kill -KILL "$first"; wait "$first" 2>/dev/null; why="$why (killed)"; }
  elif [ "$status" -eq 0 ] && ! grep -q '"result": "ok"' "$log" 2>/dev/null; then
    verdict=BAD
    why="exit 0 without an ok record"
  elif ! grep -q '"result"' "$log" 2>/dev/null; then
    verdict=BAD
    why="no record"
  fi
  line=$(tr -d '\r' <"$work/first.out" | grep "^COM$com: \(ok\|failed\|stopped\)" | tail -n 1)
  said=$(tr '\n' ' ' <"$work/sim.err" | cut -c1-120)
  echo "run $run ($reader after ${delay} s): $verdict, exit $status after $took ms: ${line:0:150} $why${said:+ [simulator: $said]}"
  if [ "$verdict" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  # cmd's `type` has no Ctrl-C of its own to wait for.
  if [ "$reader" = cli ]; then kill -INT "$second" 2>/dev/null; else kill -KILL "$second" 2>/dev/null; fi
  wait_ended "$second" 5 >/dev/null || { kill -KILL "$second" 2>/dev/null; wait "$second" 2>/dev/null; }
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  sim=""
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
