#!/usr/bin/env bash
# One Windows end-to-end case under Wine: the simulator runs on Linux behind a pseudo-terminal,
# the build's Wine prefix maps COM<N> to it ($WINEPREFIX/dosdevices/com<N> -> /dev/pts/M), and
# the Windows program talks to it as to a real port.
#   windows_end_to_end.sh CASE N
# Environment (set by the tests' CMake): UARTBURN_WINE, WINEPREFIX, UARTBURN_HOST_SIM (the
# Linux simulator), UARTBURN_WINDOWS_BUILD (the Windows build tree).
set -uo pipefail
case_name=$1
com=$2
wine=$UARTBURN_WINE
sim_binary=$UARTBURN_HOST_SIM
build=$UARTBURN_WINDOWS_BUILD
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com$com" "$WINEPREFIX/dosdevices/com$((com + 1))"
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL ($case_name): $*"
  failed=1
}

# Starts the simulator with the given options, maps COM<n> to it.
start_sim() {
  local n=$1
  shift
  local out=$work/sim$n.out
  "$sim_binary" "$@" >"$out" 2>"$work/sim$n.err" &
  sims+=($!)
  local pts=""
  for _ in $(seq 100); do
    pts=$(head -n 1 "$out" 2>/dev/null)
    [ -n "$pts" ] && break
    sleep 0.05
  done
  [ -n "$pts" ] || { echo "the simulator did not start: $(cat "$work/sim$n.err")"; exit 1; }
  ln -sfn "$pts" "$WINEPREFIX/dosdevices/com$n"
}
# Waits for the simulator of COM<n> to end by itself (--once), at most 10 s.
wait_sim() {
  local pid=$1
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    sleep 0.05
  done
  fail "the simulator did not end"
  return 1
}
# A full image: random bytes, so that every block 12..125 is written.
make_image() {
  head -c 131072 /dev/urandom >"$1"
}
# Blocks 12..125 of the flash hold the image's.
flash_holds_image() {
  cmp -s -i 12288:12288 -n $((114 * 1024)) "$1" "$2"
}
windows_path() {
  echo "Z:${1//\//\\}"
}
# Runs a Windows program, its output (both streams) after it ends, without CR. Through a file,
# not a pipe: Wine's helper processes started on the way (services, devices) inherit the
# program's output and outlive it, so a pipe would never end.
run() {
  local log
  log=$(mktemp -p "$work")
  "$wine" "$@" >"$log" 2>&1
  local status=$?
  tr -d '\r' <"$log"
  return "$status"
}
millis() {
  date +%s%3N
}

case $case_name in
  port)  # the Win32 port: announcement, wake-up, open failures
    start_sim "$com" --baud 115200
    UARTBURN_TEST_PORT=COM$com run "$build/tests/windows_port_tests.exe" \
      --gtest_filter=-*HangUp* || fail "windows_port_tests"
    ;;
  port-hang-up)
    start_sim "$com" --hang-up-after-sync 1
    UARTBURN_TEST_PORT=COM$com run "$build/tests/windows_port_tests.exe" \
      --gtest_filter=*HangUp* || fail "windows_port_tests"
    ;;
  window-download)  # the window lists the mapped port and downloads a full image through it
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200 --once --flash-out "$work/flash.bin"
    start=$(millis)
    UARTBURN_TEST_PORT=COM$com UARTBURN_TEST_IMAGE=$(windows_path "$work/image.bin") \
      QT_QPA_PLATFORM=offscreen run "$build/tests/windows_window_tests.exe" ||
      fail "windows_window_tests"
    echo "window download under Wine: $(($(millis) - start)) ms"
    wait_sim "${sims[0]}" || fail "the simulator failed: $(cat "$work/sim$com.err")"
    flash_holds_image "$work/flash.bin" "$work/image.bin" || fail "the flash does not hold the image"
    ;;
  app-offscreen | app-xvfb)  # uartburn.exe starts and lists the mapped port
    start_sim "$com"
    start=$(millis)
    if [ "$case_name" = app-xvfb ]; then
      # The real windows platform plugin, on a virtual X display.
      xvfb-run -a env UARTBURN_EXIT_WHEN_SHOWN=1 "$wine" "$build/app/uartburn.exe" \
        >"$work/app.out" 2>&1
      status=$?
      out=$(tr -d '\r' <"$work/app.out")
    else
      out=$(QT_QPA_PLATFORM=offscreen UARTBURN_EXIT_WHEN_SHOWN=1 run "$build/app/uartburn.exe")
      status=$?
    fi
    echo "uartburn.exe up and closed under Wine ($case_name): $(($(millis) - start)) ms"
    [ "$status" -eq 0 ] || fail "uartburn.exe ended with $status: $out"
    grep -qx shown <<<"$out" || fail "the window was not shown: $out"
    grep -q "^ports:.*\bCOM$com\b" <<<"$out" || fail "COM$com is not in the window's list: $out"
    ;;
  cli-full)  # a full image, the flash compared
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200 --once --flash-out "$work/flash.bin"
    start=$(millis)
    out=$(run "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    echo "uartburn-cli.exe full image under Wine: $(($(millis) - start)) ms: $(grep "^COM$com:" <<<"$out")"
    [ "$status" -eq 0 ] || fail "exit status $status: $out"
    grep -q "^COM$com: ok, 114 blocks in .* s, reply .* ms$" <<<"$out" || fail "no ok line: $out"
    wait_sim "${sims[0]}" || fail "the simulator failed: $(cat "$work/sim$com.err")"
    flash_holds_image "$work/flash.bin" "$work/image.bin" || fail "the flash does not hold the image"
    ;;
  cli-two-ports)  # two COM ports in parallel
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200 --once --flash-out "$work/flash1.bin"
    start_sim "$((com + 1))" --baud 115200 --once --flash-out "$work/flash2.bin"
    out=$(run "$build/cli/uartburn-cli.exe" --port "COM$com" --port "COM$((com + 1))" \
      "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status: $out"
    for n in "$com" "$((com + 1))"; do
      grep -q "^COM$n: ok, 114 blocks" <<<"$out" || fail "no ok line for COM$n: $out"
    done
    wait_sim "${sims[0]}" && wait_sim "${sims[1]}" || fail "a simulator failed"
    flash_holds_image "$work/flash1.bin" "$work/image.bin" || fail "COM$com's flash"
    flash_holds_image "$work/flash2.bin" "$work/image.bin" || fail "COM$((com + 1))'s flash"
    ;;
  cli-hang-up)  # the simulator hangs up mid-download: the port went away, promptly
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200 --hang-up-after 40
    start=$(millis)
    out=$(run "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    took=$(($(millis) - start))
    echo "hang-up case ended after $took ms: $(grep "^COM$com: failed" <<<"$out" | head -n 1)"
    [ "$status" -eq 1 ] || fail "exit status $status: $out"
    grep -q "^COM$com: failed: .*the port went away" <<<"$out" || fail "no lost-port line: $out"
    [ "$took" -lt 15000 ] || fail "took $took ms"
    ;;
  cli-missing)  # no such COM port
    make_image "$work/image.bin"
    out=$(run "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status: $out"
    grep -q "^COM$com: failed: .*COM$com: no such port" <<<"$out" || fail "no 'no such port': $out"
    grep "^COM$com: failed" <<<"$out" | head -n 1
    ;;
  cli-interrupt)  # Ctrl-C (SIGINT reaches Wine's console as CTRL_C_EVENT) stops a wait at once
    make_image "$work/image.bin"
    start_sim "$com" --silent
    "$wine" "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" \
      >"$work/cli.out" 2>&1 &
    cli=$!
    sleep 3
    start=$(millis)
    kill -INT "$cli"
    status=0
    for _ in $(seq 100); do
      kill -0 "$cli" 2>/dev/null || break
      sleep 0.05
    done
    wait "$cli" || status=$?
    took=$(($(millis) - start))
    out=$(tr -d '\r' <"$work/cli.out")
    echo "Ctrl-C ended the run after $took ms: $(grep "^COM$com: " <<<"$out" | tail -n 1)"
    [ "$status" -eq 1 ] || fail "exit status $status: $out"
    grep -q "^COM$com: .*\(stopped\|interrupted\)" <<<"$out" || fail "no stopped line: $out"
    [ "$took" -lt 3000 ] || fail "took $took ms"
    ;;
  cli-doctor)  # --doctor says it is Linux-only
    out=$(run "$build/cli/uartburn-cli.exe" --doctor 2>&1)
    status=$?
    [ "$status" -eq 2 ] || fail "exit status $status: $out"
    grep -q "Linux-only" <<<"$out" || fail "does not say Linux-only: $out"
    ;;
  cli-list)  # --list shows the mapped port
    # Listing reads the system's port registry, which Wine fills only from its own mapping
    # (HKLM\Software\Wine\Ports) when its server starts: this case has a prefix of its own.
    start_sim "$com"
    rm -f "$WINEPREFIX/dosdevices/com$com"
    run reg add 'HKLM\Software\Wine\Ports' /v "COM$com" /d "$(readlink -f "$(head -n 1 "$work/sim$com.out")")" /f >/dev/null 2>&1
    # A server of the fixture's kind (see make_wine_prefix.sh) that reads the mapping afresh.
    "$(dirname "$0")/make_wine_prefix.sh" "$wine" "$WINEPREFIX"
    out=$(run "$build/cli/uartburn-cli.exe" --list 2>&1)
    status=$?
    run reg delete 'HKLM\Software\Wine\Ports' /v "COM$com" /f >/dev/null 2>&1
    [ "$status" -eq 0 ] || fail "exit status $status: $out"
    grep -q "COM$com" <<<"$out" || fail "COM$com is not listed: $out"
    echo "$out"
    ;;
  *)
    echo "no such case: $case_name"
    exit 2
    ;;
esac
exit "$failed"
