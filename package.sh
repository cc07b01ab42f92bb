#!/usr/bin/env bash
# Builds dist/uartburn_<version>_<arch>.deb: a stripped Release build with Debian's hardening
# flags, packed by CPack (dependencies from dpkg-shlibdeps), then checked by lintian.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}" dpkg-dev lintian file
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUARTBURN_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
mkdir -p dist
cpack --config build-release/CPackConfig.cmake -B dist
rm -rf dist/_CPack_Packages
deb=$(ls dist/uartburn_*.deb)
echo "== lintian $deb"
status=0
lintian --fail-on error --info "$deb" >dist/lintian.txt 2>&1 || status=$?
grep -v 'running with root privileges' dist/lintian.txt || true
[ "$status" -eq 0 ] || { echo "lintian found errors" >&2; exit 1; }
echo "Install it with: sudo apt-get install ./$deb"
