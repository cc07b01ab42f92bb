#!/usr/bin/env bash
# Builds dist/uartburn_<version>_<arch>.deb: a stripped Release build with Debian's hardening
# flags, packed by CPack (dependencies from dpkg-shlibdeps), then checked by lintian.
# Two runs on one commit give the same .deb: every time stamp inside is SOURCE_DATE_EPOCH,
# the last commit's time unless it is set.
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t packages < scripts/build-packages.txt
scripts/ensure-packages.sh "${packages[@]}" dpkg-dev lintian file
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DUARTBURN_BUILD_TESTS=OFF \
  -DCMAKE_STRIP="$PWD/scripts/strip-for-package.sh" >/dev/null
cmake --build build-release -j "${JOBS:-$(nproc)}"
rm -rf dist/_CPack_Packages dist/uartburn_*.deb
mkdir -p dist
cpack --config build-release/CPackConfig.cmake -B dist >/dev/null
rm -rf dist/_CPack_Packages
deb=$(ls dist/uartburn_*.deb)

# CPack stamps the files with their build times: packed again with one time for all, in name
# order, owned by root.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -R "$deb" "$tree/pkg"
find "$tree/pkg" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$tree/pkg" "$deb" >/dev/null

echo "== lintian $deb"
status=0
lintian --fail-on error -I "$deb" >dist/lintian.txt 2>&1 || status=$?
grep -v 'running with root privileges' dist/lintian.txt || true
[ "$status" -eq 0 ] || { echo "lintian found errors" >&2; exit 1; }
echo "$(sha256sum "$deb" | cut -c1-16)  $deb (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
echo "Install it with: sudo apt-get install ./$deb"
