#!/usr/bin/env bash
# Builds PostgreSQL's client library libpq with OpenSSL (so that sslmode=require and
# verify-full work) as DLLs for 64-bit Windows with MinGW-w64, from Debian's own postgresql-15
# and openssl sources, once, into a cache outside the source tree, and prints the cache's path
# on stdout. Only the client library is built, not the server. The sources come through the
# machine's own apt sources (scripts/debian-sources.sh), the newest each offers: a TLS library
# with its security fixes. A later run with the same versions and configuration reuses the
# cache; a newer source or a changed configuration builds into a new folder.
#
#   scripts/build-libpq-windows.sh [-j JOBS]
#   UARTBURN_LIBPQ_CACHE=/var/cache/uartburn (default) holds libpq-windows-<hash>/:
#     bin/libpq.dll, bin/libcrypto-3-x64.dll, bin/libssl-3-x64.dll, include/, lib/ (import
#     libraries), notices/ (PostgreSQL's and OpenSSL's licences), versions.txt
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=8
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

cache_root=${UARTBURN_LIBPQ_CACHE:-/var/cache/uartburn}
triplet=x86_64-w64-mingw32
# The C runtime linked in, so that the DLLs need none of MinGW's beside them.
ldflags="-static-libgcc"
openssl_options=(mingw64 shared no-tests no-legacy no-engine no-module)
libpq_options=(--without-readline --without-zlib --without-icu --without-gssapi --without-ldap
  --with-openssl)
layout="bin/ include/ lib/ notices/ (with postgresql-linked-notices.txt) versions.txt; $triplet-gcc-posix; $ldflags"
configuration=$(echo "$layout"; printf '%s\n' "${openssl_options[@]}" "${libpq_options[@]}")

. "$root/scripts/debian-sources.sh"
mkdir -p "$cache_root"
lists=$cache_root/libpq-windows.apt
# Whoever holds the lock may update the lists.
exec 8>"$lists.lock"
flock 8
if ! { private_source_lists "$lists" && postgresql=$(newest_source postgresql-15) &&
  openssl=$(newest_source openssl); }; then
  # Offline: the newest build of this configuration in the cache serves.
  for complete in $(ls -t "$cache_root"/libpq-windows-*/.complete 2>/dev/null); do
    if [ "$(tail -n +2 "$complete")" = "$configuration" ]; then
      echo "build-libpq-windows: the archive cannot be asked for newer sources; using" \
        "$(head -n 1 "$complete") from the cache" >&2
      dirname "$complete"
      exit 0
    fi
  done
  echo "build-libpq-windows: no source versions from the machine's Debian archive, and no" \
    "build of this configuration in $cache_root" >&2
  exit 1
fi
flock -u 8
hash=$( { echo "$postgresql $openssl"; echo "$configuration"; } | sha256sum | cut -c1-12)
prefix=$cache_root/libpq-windows-$hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

exec 9>"$cache_root/.libpq-windows-$hash.lock"
flock 9
# Another run may have finished it while this one waited for the lock.
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
work=$cache_root/libpq-windows-$hash.work
rm -rf "$work" "$prefix"
mkdir -p "$work"
# Runs a build step with its output in a log, which is shown when it fails.
step() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 || {
    echo "build-libpq-windows: $name failed, see $work/$name.log" >&2
    tail -n 30 "$work/$name.log" >&2
    exit 1
  }
}

echo "build-libpq-windows: fetching Debian's $postgresql and $openssl sources" >&2
(cd "$work" && step fetch apt-get "${apt_private[@]}" source "$postgresql" "$openssl")
ssl_src=$(find "$work" -maxdepth 1 -type d -name 'openssl-*' | head -n 1)
pg_src=$(find "$work" -maxdepth 1 -type d -name 'postgresql-*' | head -n 1)
[ -n "$ssl_src" ] && [ -n "$pg_src" ] || {
  echo "build-libpq-windows: no openssl or postgresql source folder under $work after apt-get source" >&2
  exit 1
}

echo "build-libpq-windows: OpenSSL with $jobs jobs" >&2
(
  cd "$ssl_src"
  step openssl-configure env CC=gcc-posix CXX=g++-posix LDFLAGS="$ldflags" ./Configure \
    "${openssl_options[@]}" --cross-compile-prefix=$triplet- --prefix="$prefix" --libdir=lib
  step openssl-build make -j "$jobs" build_libs
  step openssl-install make install_dev install_runtime_libs
)

echo "build-libpq-windows: libpq with $jobs jobs" >&2
(
  cd "$pg_src"
  mkdir -p build
  cd build
  step libpq-configure env CC=$triplet-gcc-posix LDFLAGS="$ldflags" ../configure --host=$triplet \
    --prefix="$prefix" --with-includes="$prefix/include" --with-libraries="$prefix/lib" \
    "${libpq_options[@]}"
  step libpq-build make -j "$jobs" -C src/interfaces/libpq
  step libpq-install make -C src/interfaces/libpq install
  # The headers libpq-fe.h includes, which the server's header set would otherwise install.
  cp src/include/pg_config_ext.h ../src/include/postgres_ext.h "$prefix/include/"
)

# What a release that ships these DLLs must carry: PostgreSQL's licence and OpenSSL's
# (Apache-2.0), the notices of the files in libpq.dll under a licence of their own, and
# Debian's record of every licence in each source.
mkdir -p "$prefix/notices"
cp "$pg_src/COPYRIGHT" "$prefix/notices/postgresql-COPYRIGHT"
"$root/scripts/libpq-linked-notices.sh" "$pg_src" "$pg_src/build" \
  >"$prefix/notices/postgresql-linked-notices.txt"
cp "$pg_src/debian/copyright" "$prefix/notices/postgresql-debian-copyright"
cp "$ssl_src/LICENSE.txt" "$prefix/notices/openssl-LICENSE.txt"
cp "$ssl_src/debian/copyright" "$prefix/notices/openssl-debian-copyright"
printf '%s\n' "$postgresql" "$openssl" | tr '=' ' ' >"$prefix/versions.txt"
{ echo "$postgresql $openssl"; echo "$configuration"; } >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
