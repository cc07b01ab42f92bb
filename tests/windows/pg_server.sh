#!/usr/bin/env bash
# A throwaway PostgreSQL server on this Linux host for the Windows programs under Wine, as a
# line's server is reached from a bench: over TCP on 127.0.0.1, TLS only (hostssl) with a
# certificate for "localhost" made here, SCRAM passwords. As root the server runs as the
# `postgres` user, since PostgreSQL refuses to run as root.
#   pg_server.sh start FOLDER PASSWORD   makes the cluster in FOLDER (an empty folder), starts
#                                        it and prints its port; FOLDER/root.crt is the
#                                        certificate a client checks the server against
#   pg_server.sh sql FOLDER SQL          runs SQL as the superuser uartburn_admin (through the
#                                        Unix socket in FOLDER), rows unaligned, '|' between
#                                        fields
#   pg_server.sh serve FOLDER            for a test fixture: makes FOLDER afresh, starts the
#                                        server there and writes what a Windows client needs:
#                                        FOLDER/conninfo (TLS with verify-full against
#                                        root.crt, no password) and FOLDER/pgpass.conf
#   pg_server.sh stop FOLDER             stops it (immediately) and removes FOLDER
set -euo pipefail
command=$1
folder=$2
bindir=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || {
  echo "pg_server.sh: no PostgreSQL server here: install the Debian package postgresql" >&2
  exit 1
}
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case $command in
  start)
    password=$3
    data=$folder/data
    [ "$(id -u)" -ne 0 ] || chown postgres: "$folder"
    printf '%s\n' "$password" >"$folder/password"
    as_server "$bindir/initdb" -D "$data" -U uartburn_admin --pwfile="$folder/password" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C --no-sync \
      >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    rm -f "$folder/password"
    # A certificate of its own, which the client is given as its root: verify-full checks the
    # chain and the name.
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
      -addext subjectAltName=DNS:localhost -keyout "$data/server.key" -out "$data/server.crt" \
      >"$folder/openssl.log" 2>&1 || { cat "$folder/openssl.log" >&2; exit 1; }
    cp "$data/server.crt" "$folder/root.crt"
    chmod 600 "$data/server.key"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$data/server.key" "$data/server.crt"
    # TLS or nothing over TCP.
    printf '%s\n' 'local all all trust' 'hostssl all all 127.0.0.1/32 scram-sha-256' \
      >"$data/pg_hba.conf"
    # A port no one listens on: a few tries, since another test may take one meanwhile.
    for _ in 1 2 3 4 5; do
      port=$((20000 + RANDOM % 30000))
      if as_server "$bindir/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 30 \
        -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c ssl=on -c fsync=off" \
        start >"$folder/pg_ctl.log" 2>&1; then
        psql -X -q -v ON_ERROR_STOP=1 "host=$folder port=$port user=uartburn_admin dbname=postgres" \
          -c 'CREATE DATABASE uartburn' >&2
        echo "$port" >"$folder/port"
        echo "$port"
        exit 0
      fi
      grep -q "already in use" "$folder/server.log" 2>/dev/null || break
    done
    echo "pg_server.sh: the server did not start:" >&2
    cat "$folder/pg_ctl.log" "$folder/server.log" >&2 2>/dev/null
    exit 1
    ;;
  serve)
    rm -rf "$folder"
    mkdir -p "$folder"
    password="wine $RANDOM$RANDOM"
    port=$("$0" start "$folder" "$password")
    printf 'localhost:%s:uartburn:uartburn_admin:%s\n' "$port" "$password" >"$folder/pgpass.conf"
    # Windows paths with forward slashes: libpq takes a backslash as an escape.
    echo "host=localhost port=$port dbname=uartburn user=uartburn_admin sslmode=verify-full sslrootcert=Z:$folder/root.crt" \
      >"$folder/conninfo"
    ;;
  sql)
    psql -X -q -t -A -v ON_ERROR_STOP=1 \
      "host=$folder port=$(cat "$folder/port") user=uartburn_admin dbname=uartburn" -c "$3"
    ;;
  stop)
    if [ -f "$folder/port" ]; then
      as_server "$bindir/pg_ctl" -D "$folder/data" stop -m immediate >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    ;;
  *)
    echo "pg_server.sh: no such command: $command" >&2
    exit 2
    ;;
esac
