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
# Eight blocks to write (0x3000..0x4FFF) in an otherwise zero image, for the station's quick
# boards; their flash starts zeroed (--flash-in) so that all of blocks 12..125 can be compared.
make_small_image() {
  head -c 12288 /dev/zero >"$1"
  head -c 8192 /dev/urandom >>"$1"
  head -c $((131072 - 20480)) /dev/zero >>"$1"
  head -c 131072 /dev/zero >"$work/zeros.bin"
}
# Waits at most $2 seconds for a line matching $3 in file $1.
wait_for_line() {
  for _ in $(seq $(($2 * 20))); do
    grep -q "$3" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
# Waits at most $2 seconds (default 5) for process $1 to end; its exit status, or 124 when it
# did not end.
wait_ended() {
  for _ in $(seq $((${2:-5} * 20))); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    wait "$1" 2>/dev/null
    return 124
  fi
  wait "$1"
}
# Runs a window program that says "shown" once its window is up and then leaves
# (UARTBURN_EXIT_WHEN_SHOWN): its output into file $1 (without CR), the time to "shown" in
# $shown_ms and to its end in $ended_ms; its exit status.
run_shown() {
  local out=$1
  shift
  local start
  start=$(millis)
  UARTBURN_EXIT_WHEN_SHOWN=1 "$wine" "$@" >"$out.raw" 2>&1 &
  local pid=$!
  shown_ms=none
  wait_for_line "$out.raw" 60 '^shown' && shown_ms=$(($(millis) - start))
  wait_ended "$pid" 60
  local status=$?
  ended_ms=$(($(millis) - start))
  tr -d '\r' <"$out.raw" >"$out"
  return "$status"
}
# A line's PostgreSQL on this host for the case (pg_server.sh serve): its folder in $pg, the
# programs' $conninfo (TLS with verify-full, no password) and PGPASSFILE with the password.
start_line_database() {
  # Beside the work folder, not in it: the server's user must reach it.
  pg=$(mktemp -d /tmp/uartburn-pg-XXXXXX)
  trap '"$(dirname "$0")/pg_server.sh" stop "$pg"; cleanup' EXIT
  "$(dirname "$0")/pg_server.sh" serve "$pg" || exit 1
  conninfo=$(cat "$pg/conninfo")
  export PGPASSFILE="Z:$pg/pgpass.conf"
}
# The pids of Wine processes of this prefix whose command line matches $1 (case aside; a
# program started by another shows its command line as it was given: "ping -n 61 ...").
prefix_processes() {
  local pid
  for pid in $(pgrep -f -i "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
# The virtual display of the prefix's fixture (make_wine_prefix.sh), where Wine's desktop
# runs, for the windows platform plugin.
use_fixture_display() {
  [ -s "$WINEPREFIX/display" ] || { echo "no virtual display beside the Wine server (Xvfb)"; exit 1; }
  export DISPLAY=:$(head -n 1 "$WINEPREFIX/display")
}

case $case_name in
  port)  # the Win32 port: announcement, wake-up, open failures
    start_sim "$com" --baud 115200
    # A COM name mapped to a file, which the test holds open before the port's own open.
    : >"$work/held-port"
    ln -sfn "$work/held-port" "$WINEPREFIX/dosdevices/com$((com + 1))"
    UARTBURN_TEST_PORT=COM$com UARTBURN_TEST_HELD_PORT=COM$((com + 1)) \
      run "$build/tests/windows_port_tests.exe" --gtest_filter=-*HangUp* || fail "windows_port_tests"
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
    if [ "$case_name" = app-xvfb ]; then
      use_fixture_display  # the real windows platform plugin
    else
      export QT_QPA_PLATFORM=offscreen
    fi
    run_shown "$work/app.out" "$build/app/uartburn.exe"
    status=$?
    out=$(cat "$work/app.out")
    echo "uartburn.exe under Wine ($case_name): shown after $shown_ms ms, ended after $ended_ms ms"
    [ "$status" -eq 0 ] || fail "uartburn.exe ended with $status: $out"
    grep -qx shown <<<"$out" || fail "the window was not shown: $out"
    grep -q "^ports:.*\bCOM$com\b" <<<"$out" || fail "COM$com is not in the window's list: $out"
    ;;
  station-offscreen | station-xvfb)  # uartburn-station.exe starts with a slot on the mapped port
    make_small_image "$work/image.bin"
    start_sim "$com" --silent  # no board: nothing is in flight when the window leaves
    if [ "$case_name" = station-xvfb ]; then
      use_fixture_display
    else
      export QT_QPA_PLATFORM=offscreen
    fi
    run_shown "$work/station.out" "$build/stationui/uartburn-station.exe" --settle 0.2 \
      --port "COM$com" "$(windows_path "$work/image.bin")"
    status=$?
    out=$(cat "$work/station.out")
    echo "uartburn-station.exe under Wine ($case_name): shown after $shown_ms ms, ended after $ended_ms ms"
    [ "$status" -eq 0 ] || fail "uartburn-station.exe ended with $status: $out"
    grep -qx shown <<<"$out" || fail "the window was not shown: $out"
    ;;
  station-operator-chinese | station-operator-western)  # the header of the station window
    # (the windows platform plugin) shows a Chinese operator and lot given on the command line,
    # on a Chinese (936) and a Western (1252) locale
    export LOCPATH=$UARTBURN_LOCALES
    if [ "$case_name" = station-operator-chinese ]; then export LC_ALL=zh_CN.UTF-8; else export LC_ALL=en_US.UTF-8; fi
    make_small_image "$work/image.bin"
    start_sim "$com" --silent
    use_fixture_display
    run_shown "$work/station.out" "$build/stationui/uartburn-station.exe" --lang zh --settle 0.2 \
      --operator '张三' --lot 'Zoë-批次' --port "COM$com" "$(windows_path "$work/image.bin")"
    status=$?
    out=$(cat "$work/station.out")
    [ "$status" -eq 0 ] || fail "uartburn-station.exe ended with $status: $out"
    header=$(grep '^header: ' <<<"$out")
    echo "$case_name: $header"
    grep -qF "header: 操作员：张三    批次：Zoë-批次    工单：—" <<<"$header" ||
      fail "the header does not show the operator and lot: $out"
    ;;
  station-window)  # a board flashed through the station window, then Ctrl-C ends it
    make_small_image "$work/image.bin"
    start_sim "$com" --boards 1 --talk-for 60000 --flash-in "$work/zeros.bin" \
      --board-report "$work/boards.jsonl" --expect-image "$work/image.bin"
    # The windows platform plugin: offscreen, Qt 6.4 on Windows never ends the event loop of a
    # window that was closed.
    use_fixture_display
    "$wine" "$build/stationui/uartburn-station.exe" --json --settle 0.2 \
      --log "$(windows_path "$work/log.jsonl")" --port "COM$com" \
      "$(windows_path "$work/image.bin")" >"$work/station.out" 2>&1 &
    station=$!
    wait_for_line "$work/log.jsonl" 60 '"result": "ok"' || fail "no ok record: $(cat "$work/log.jsonl" 2>/dev/null)"
    kill -INT "$station"
    start=$(millis)
    wait_ended "$station" 15
    status=$?
    echo "Ctrl-C ended uartburn-station.exe after $(($(millis) - start)) ms"
    [ "$status" -eq 0 ] || fail "exit status $status after Ctrl-C: $(tr -d '\r' <"$work/station.out")"
    grep -qF '"device": "\\\\.\\COM'"$com"'"' "$work/log.jsonl" || fail "the record's device: $(cat "$work/log.jsonl")"
    kill "${sims[0]}"
    wait "${sims[0]}" 2>/dev/null
    grep -q '"flash_equals_image": true' "$work/boards.jsonl" ||
      fail "the board's flash does not hold the image: $(cat "$work/boards.jsonl")"
    ;;
  station-database)  # uartburn-station.exe takes its board's value from the line's pool and
    # records it there
    make_small_image "$work/image.bin"
    start_line_database
    out=$(run "$build/cli/uartburn-cli.exe" --database "$conninfo" --db-setup --pool line \
      --serial-format u32le --serial-start 700 2>&1) || fail "--db-setup --pool: $out"
    start_sim "$com" --boards 1 --talk-for 60000 --flash-in "$work/zeros.bin" \
      --board-report "$work/boards.jsonl" --report-bytes $((0x3010)):4
    use_fixture_display
    "$wine" "$build/stationui/uartburn-station.exe" --json --settle 0.2 --station-id win-window \
      --log "$(windows_path "$work/log.jsonl")" --database "$conninfo" --serial-at 0x3010 \
      --serial-pool line --port "COM$com" "$(windows_path "$work/image.bin")" \
      >"$work/station.out" 2>&1 &
    station=$!
    wait_for_line "$work/log.jsonl" 60 '"result": "ok"' ||
      fail "no ok record: $(cat "$work/log.jsonl" 2>/dev/null) $(tr -d '\r' <"$work/station.out")"
    kill -INT "$station"
    wait_ended "$station" 15
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status after Ctrl-C: $(tr -d '\r' <"$work/station.out")"
    kill "${sims[0]}"
    wait "${sims[0]}" 2>/dev/null
    record=$(grep '"result": "ok"' "$work/log.jsonl")
    grep -q '"serial": "700"' <<<"$record" || fail "the record's value: $record"
    # 700 is 0x2BC, little-endian in the board's flash.
    grep -q '"flash_bytes": "bc020000"' "$work/boards.jsonl" ||
      fail "the board's flash: $(cat "$work/boards.jsonl")"
    pool=$("$(dirname "$0")/pg_server.sh" sql "$pg" \
      "SELECT value || ' ' || state || ' ' || station FROM uartburn.pool_values ORDER BY value")
    [ "$pool" = "700 passed win-window" ] || fail "the pool: $pool"
    echo "uartburn-station.exe: value 700 from the pool, in the board, passed in the pool"
    ;;
  cli-station)  # two stations share one serial state; every board gets its own value and a hook
    make_small_image "$work/image.bin"
    pids=()
    for n in "$com" "$((com + 1))"; do
      start_sim "$n" --boards 2 --talk-for 300 --away 700
      # Their logs in one folder: the state is the one beside them (no --serial-state).
      "$wine" "$build/cli/uartburn-cli.exe" --station --settle 0.2 --count 2 \
        --log "$(windows_path "$work/log$n.jsonl")" --serial-at 0x3010 --serial-format u32le \
        --serial-start 7 \
        --on-result "cmd /c 'set UARTBURN_>>$(windows_path "$work/env$n.txt")& more>>$(windows_path "$work/in$n.txt")'" \
        --port "COM$n" "$(windows_path "$work/image.bin")" >"$work/cli$n.out" 2>&1 &
      pids+=($!)
    done
    for i in 0 1; do
      n=$((com + i))
      wait_ended "${pids[$i]}" 60
      status=$?
      out=$(tr -d '\r' <"$work/cli$n.out")
      [ "$status" -eq 0 ] || fail "COM$n: exit status $status: $out"
      grep -q "^2 of 2 done" <<<"$out" || fail "COM$n: not done: $out"
      [ "$(grep -v '"event"' "$work/log$n.jsonl" | grep -c '"result": "ok"')" -eq 2 ] ||
        fail "COM$n: records: $(cat "$work/log$n.jsonl")"
      [ "$(grep -c '"event": "hook".*"exit_code": 0' "$work/log$n.jsonl")" -eq 2 ] ||
        fail "COM$n: hooks: $(grep hook "$work/log$n.jsonl")"
      grep -qx "UARTBURN_PORT=COM$n" <(tr -d '\r' <"$work/env$n.txt") || fail "COM$n: hook environment: $(cat "$work/env$n.txt")"
      # Each hook read its own record on standard input.
      for serial in $(grep -v '"event"' "$work/log$n.jsonl" | sed -n 's/.*"serial": "\([0-9]*\)".*/\1/p'); do
        grep -qx "UARTBURN_SERIAL=$serial" <(tr -d '\r' <"$work/env$n.txt") || fail "COM$n: no hook for serial $serial"
        grep -q "\"serial\": \"$serial\"" "$work/in$n.txt" || fail "COM$n: no record on a hook's input for $serial"
      done
    done
    serials=$(cat "$work/log$com.jsonl" "$work/log$((com + 1)).jsonl" | grep -v '"event"' |
      sed -n 's/.*"serial": "\([0-9]*\)".*/\1/p' | sort -n | tr '\n' ' ')
    echo "serial values of the two stations' boards: $serials"
    [ "$serials" = "7 8 9 10 " ] || fail "serial values given twice or missing: $serials"
    [ -f "$work/uartburn-serial-state" ] || fail "no serial state beside the logs: $(ls "$work")"
    ;;
  cli-database)  # a bench on the line's PostgreSQL (on this Linux host, TLS with verify-full,
    # a SCRAM password from PGPASSFILE): the schema and a pool set up from Windows, then a
    # station of two ports takes every board's value from the pool, two leased ahead, and
    # stores its log (under a Chinese folder) there
    make_small_image "$work/image.bin"
    start_line_database
    out=$(run "$build/cli/uartburn-cli.exe" --database "$conninfo" --db-setup 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "--db-setup: exit status $status: $out"
    grep -q "schema version" <<<"$out" || fail "--db-setup says no schema: $out"
    echo "--db-setup: $out"
    out=$(run "$build/cli/uartburn-cli.exe" --database "$conninfo" --db-setup --pool line \
      --serial-format u32le --serial-start 5000 --serial-end 5999 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "--db-setup --pool: exit status $status: $out"
    echo "--db-setup --pool: $out"
    # Without TLS the server refuses: what went through above was checked TLS.
    out=$(run "$build/cli/uartburn-cli.exe" --database "${conninfo/verify-full/disable}" \
      --db-setup 2>&1)
    [ $? -ne 0 ] && grep -q "no encryption" <<<"$out" || fail "a connection without TLS: $out"
    # And the server's certificate is checked: one signed by another root is refused.
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
      -keyout "$work/other.key" -out "$work/other.crt" >/dev/null 2>&1
    other=$(windows_path "$work/other.crt")
    # libpq takes a backslash as an escape: the path with forward slashes.
    out=$(run "$build/cli/uartburn-cli.exe" --database "${conninfo%sslrootcert=*}sslrootcert=${other//\\//}" \
      --db-setup 2>&1)
    [ $? -ne 0 ] && grep -q "certificate verify failed" <<<"$out" || fail "another root: $out"
    echo "another root: $(head -c 300 <<<"$out")"
    boards=3
    for n in "$com" "$((com + 1))"; do
      start_sim "$n" --boards "$boards" --talk-for 300 --away 700 --flash-in "$work/zeros.bin" \
        --board-report "$work/boards$n.jsonl" --report-bytes $((0x3010)):4
    done
    mkdir "$work/线体 ë"
    log="$work/线体 ë/记录.jsonl"
    start=$(millis)
    # Wine's own errors in loading and starting it shown, should it not start (seen once: exit
    # status 1 after 8 ms with no output, not reproduced since).
    out=$(WINEDEBUG=-all,err+module,err+process run "$build/cli/uartburn-cli.exe" --station \
      --settle 0.2 --count $((2 * boards)) --station-id win-bench --log "$(windows_path "$log")" \
      --database "$conninfo" --serial-at 0x3010 --serial-pool line --serial-lease 2 \
      --port "COM$com" --port "COM$((com + 1))" "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    echo "station of $((2 * boards)) boards on the pool under Wine: $(($(millis) - start)) ms"
    [ "$status" -eq 0 ] || fail "station: exit status $status: $out"
    for pid in "${sims[@]}"; do wait_ended "$pid" 10; done
    records=$(grep -v '"event"' "$log")
    serials=$(sed -n 's/.*"serial": "\([0-9]*\)".*/\1/p' <<<"$records" | sort -n)
    [ "$(grep -c '"result": "ok"' <<<"$records")" -eq $((2 * boards)) ] || fail "records: $records"
    [ "$(wc -l <<<"$serials")" -eq $((2 * boards)) ] || fail "a record without a value: $records"
    [ -z "$(uniq -d <<<"$serials")" ] || fail "a value in two boards: $serials"
    # Every board holds the value its record names (u32le).
    flashed=$(cat "$work/boards$com.jsonl" "$work/boards$((com + 1)).jsonl" |
      sed -n 's/.*"flash_bytes": "\(..\)\(..\)\(..\)\(..\)".*/\4\3\2\1/p' |
      while read -r hex; do echo $((16#$hex)); done | sort -n)
    [ "$flashed" = "$serials" ] || fail "the boards hold $(echo $flashed), the records $(echo $serials)"
    # The database: each value passed, on this station, and every line of the log stored.
    pool=$("$(dirname "$0")/pg_server.sh" sql "$pg" \
      "SELECT value FROM uartburn.pool_values WHERE state = 'passed' AND station = 'win-bench' ORDER BY value")
    [ "$pool" = "$serials" ] || fail "the pool's passed values $(echo $pool), the records $(echo $serials)"
    stored=$("$(dirname "$0")/pg_server.sh" sql "$pg" \
      "SELECT count(*) FROM uartburn.lines WHERE station = 'win-bench'")
    [ "$stored" -eq "$(grep -c . "$log")" ] ||
      fail "$stored lines in the database, $(grep -c . "$log") in the log"
    in_records=$("$(dirname "$0")/pg_server.sh" sql "$pg" \
      "SELECT serial FROM uartburn.lines WHERE event = 'result' AND result = 'ok' AND serial_use = 'passed' ORDER BY serial::bigint")
    [ "$in_records" = "$serials" ] || fail "the database's records hold $(echo $in_records)"
    # The lease went back at the clean stop: nothing is left taken.
    taken=$("$(dirname "$0")/pg_server.sh" sql "$pg" \
      "SELECT count(*) FROM uartburn.pool_values WHERE state NOT IN ('passed', 'free')")
    [ "$taken" -eq 0 ] || fail "$taken values left taken or unknown after a clean stop"
    echo "values $(echo $serials): unique, in the boards, the pool and the database's $stored lines"
    ;;
  cli-full)  # a full image, the flash compared
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200 --once --flash-out "$work/flash.bin"
    start=$(millis)
    out=$(run "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    echo "uartburn-cli.exe full image under Wine: $(($(millis) - start)) ms: $(grep "^COM$com: \(ok\|failed\)" <<<"$out")"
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
  cli-shared-port)  # two programs read one COM port: the first ends by its reply deadline with a
    # failed record, the second (stuck in synchronisation) hears Ctrl-C; neither ends with 0
    make_image "$work/image.bin"
    start_sim "$com" --baud 115200
    for run in 1 2 3; do
      start=$(millis)
      "$wine" "$build/cli/uartburn-cli.exe" --log "$(windows_path "$work/log$run.jsonl")" \
        --port "COM$com" "$(windows_path "$work/image.bin")" >"$work/first$run.out" 2>&1 &
      first=$!
      sleep 2
      "$wine" "$build/cli/uartburn-cli.exe" --port "COM$com" "$(windows_path "$work/image.bin")" \
        >"$work/second$run.out" 2>&1 &
      second=$!
      wait_ended "$first" 30
      status=$?
      took=$(($(millis) - start))
      out=$(tr -d '\r' <"$work/first$run.out")
      echo "run $run: the first ended after $took ms with $status: $(grep "^COM$com: " <<<"$out" | tail -n 1)"
      [ "$status" -ne 124 ] || fail "run $run: the first hung past its deadlines: $out"
      [ "$status" -ne 0 ] || fail "run $run: exit 0 with a second reader: $out"
      grep -q "^COM$com: failed: .*(timeout)\|^COM$com: failed" <<<"$out" || fail "run $run: no failed line: $out"
      grep -q '"result": "failed"' "$work/log$run.jsonl" || fail "run $run: no failed record: $(cat "$work/log$run.jsonl")"
      kill -INT "$second"
      wait_ended "$second" 5
      status=$?
      out=$(tr -d '\r' <"$work/second$run.out")
      [ "$status" -ne 124 ] || fail "run $run: Ctrl-C did not end the second: $out"
      [ "$status" -ne 0 ] || fail "run $run: the stopped second ended with 0: $out"
      grep -q "^COM$com: stopped" <<<"$out" || fail "run $run: the second says no stop: $out"
    done
    ;;
  cli-unicode-chinese | cli-unicode-western)  # text outside ASCII through the real program,
    # on a Chinese (936) and a Western (1252) locale: an image and a log under a folder neither
    # code page holds whole, traceability fields and a hook's command, input and output
    export LOCPATH=$UARTBURN_LOCALES
    if [ "$case_name" = cli-unicode-chinese ]; then export LC_ALL=zh_CN.UTF-8; else export LC_ALL=en_US.UTF-8; fi
    folder="$work/固件 目录 €uro café"
    hooks="$work/钩子€ë"  # cmd splits its words at spaces: a folder without them
    mkdir -p "$folder" "$hooks"
    make_small_image "$folder/映像 文件.bin"
    start_sim "$com" --boards 1 --talk-for 300 --flash-in "$work/zeros.bin"
    out=$(run "$build/cli/uartburn-cli.exe" --station --settle 0.2 --count 1 \
      --operator '张三' --lot 'Zoë-批次' --work-order '工单-€1' --station-id '工位 1' \
      --log "$(windows_path "$folder/记录 ë.jsonl")" \
      --on-result "cmd /c 'more>>$(windows_path "$hooks/输入ë.txt")& echo 钩子说 1>&2'" \
      --port "COM$com" "$(windows_path "$folder/映像 文件.bin")" 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "exit status $status: $out"
    log="$folder/记录 ë.jsonl"
    record=$(grep -v '"event"' "$log" 2>/dev/null | head -n 1)
    for field in '"result": "ok"' '"operator": "张三"' '"lot": "Zoë-批次"' \
      '"work_order": "工单-€1"' '"station": "工位 1"'; do
      grep -qF "$field" <<<"$record" || fail "the record lacks $field: $record"
    done
    grep -qF '映像 文件.bin' <<<"$record" || fail "the record does not name the image: $record"
    grep -qF '"operator": "张三"' "$hooks/输入ë.txt" 2>/dev/null ||
      fail "the hook did not get its record: $(cat "$hooks/输入ë.txt" 2>&1)"
    grep -q '"event": "hook".*"exit_code": 0' "$log" || fail "the hook failed: $(grep hook "$log")"
    # cmd writes in the OEM code page: on the Western one (850) Chinese becomes '?', as in a
    # console there; on the Chinese one it reads back whole.
    said='钩子说'
    [ "$case_name" = cli-unicode-western ] && said='???'
    grep -qF "\"stderr_tail\": \"$said\"" "$log" || fail "the hook's output is not kept: $(grep hook "$log")"
    echo "$case_name: $(grep -c . "$log") lines in the log, the record: ${record:0:160}"
    ;;
  cli-hook-killed)  # a hook's whole tree is killed: at its timeout, and at a second Ctrl-C
    # after the stop, when the hook is recorded as killed; the hook is cmd, which sleeps in a
    # program of its own (ping), as a batch file does
    make_small_image "$work/image.bin"
    sleeper="cmd /c 'ping -n 61 127.0.0.1 >nul'"
    start_sim "$com" --once
    start=$(millis)
    out=$(run "$build/cli/uartburn-cli.exe" --log "$(windows_path "$work/timeout.jsonl")" \
      --on-result "$sleeper" --on-result-timeout 1 --port "COM$com" \
      "$(windows_path "$work/image.bin")" 2>&1)
    status=$?
    echo "a hook past its timeout: the run ended after $(($(millis) - start)) ms with $status"
    [ "$status" -eq 0 ] || fail "timeout: exit status $status: $out"
    grep -q '"event": "hook".*"timed_out": true.*"error": "killed (timeout)"' "$work/timeout.jsonl" ||
      fail "timeout: the hook is not recorded as killed: $(grep hook "$work/timeout.jsonl")"
    left=$(prefix_processes '^ping -n 61')
    [ -z "$left" ] || fail "timeout: what the hook started runs on: $(ps -o pid,args -p "${left//$'\n'/,}")"

    start_sim "$((com + 1))" --boards 1 --talk-for 300 --flash-in "$work/zeros.bin"
    "$wine" "$build/cli/uartburn-cli.exe" --station --settle 0.2 \
      --log "$(windows_path "$work/station.jsonl")" --on-result "$sleeper" \
      --on-result-timeout 120 --port "COM$((com + 1))" "$(windows_path "$work/image.bin")" \
      >"$work/station.out" 2>&1 &
    cli=$!
    wait_for_line "$work/station.jsonl" 60 '"result": "ok"' || fail "no ok record: $(cat "$work/station.jsonl")"
    for _ in $(seq 100); do
      [ -n "$(prefix_processes '^ping -n 61')" ] && break
      sleep 0.05
    done
    [ -n "$(prefix_processes '^ping -n 61')" ] || fail "the hook did not start its sleeper"
    kill -INT "$cli"
    sleep 1.5
    kill -0 "$cli" 2>/dev/null || fail "the first Ctrl-C did not wait for the hook"
    start=$(millis)
    kill -INT "$cli"
    wait_ended "$cli" 15
    status=$?
    took=$(($(millis) - start))
    out=$(tr -d '\r' <"$work/station.out")
    echo "the second Ctrl-C ended the station after $took ms with $status"
    [ "$status" -ne 124 ] || fail "the second Ctrl-C did not end the station: $out"
    [ "$status" -ne 130 ] || fail "the second Ctrl-C ended the program without its lines: $out"
    grep -q "Ctrl-C again kills them" <<<"$out" || fail "the stop did not say how to kill the hook: $out"
    grep -q '"event": "hook".*"timed_out": true.*"error": "killed (the station was stopped again)"' \
      "$work/station.jsonl" || fail "the hook is not recorded as killed: $(grep hook "$work/station.jsonl")"
    left=$(prefix_processes '^ping -n 61')
    [ -z "$left" ] || fail "the killed hook's sleeper runs on: $(ps -o pid,args -p "${left//$'\n'/,}")"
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
