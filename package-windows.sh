#!/usr/bin/env bash
# Builds the Windows release on this Debian machine (as root, or with sudo):
#   dist/uartburn-<version>-windows-x64.zip  (uartburn.exe, uartburn-cli.exe,
#   uartburn-station.exe, Qt's DLLs and plugins beside them, libpq's and OpenSSL's DLLs for
#   the line database, the licence, the third-party notices, a Chinese and English read-me
#   and the user guide)
#   dist/uartburn-<version>-windows-x64-qt-source.zip  (Debian's qt6-base source package the
#   DLLs were built from, and our build's configuration: the LGPL's corresponding source,
#   shipped beside the programs)
# Installs what it needs from Debian (MinGW-w64, Wine, Xvfb, PostgreSQL), builds Qt and libpq
# for Windows once into /var/cache/uartburn (scripts/build-qt-windows.sh,
# scripts/build-libpq-windows.sh; later runs reuse them), builds the programs, runs their
# tests under Wine against the simulator and a PostgreSQL server on this host, and packs the
# zips.
#   ./package-windows.sh [-j JOBS]
set -euo pipefail
cd "$(dirname "$0")"
jobs=6
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi
mapfile -t packages < scripts/build-packages.txt
mapfile -t cross < scripts/cross-packages.txt
scripts/ensure-packages.sh "${packages[@]}" "${cross[@]}" dpkg-dev xvfb zip openssl

echo "== the simulator for Linux (the Windows tests talk to it)"
cmake -S . -B build-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DUARTBURN_BUILD_TESTS=OFF >/dev/null
cmake --build build-host -j "$jobs" --target uartburn-sim

echo "== Qt for Windows (built once, then taken from the cache)"
qt=$(scripts/build-qt-windows.sh -j "$((jobs + 2))")
echo "$qt"

echo "== Qt's source package, shipped beside the zip"
qt_source=$(scripts/qt-source-package.sh)
echo "$qt_source"

echo "== libpq and OpenSSL for Windows (built once, then taken from the cache)"
libpq=$(scripts/build-libpq-windows.sh -j "$((jobs + 2))")
echo "$libpq"

echo "== the programs for Windows"
# RelWithDebInfo (-O2), as on Linux: MinGW's GCC 12 warns falsely at -O3 about vector copies.
# The zip's programs are stripped.
cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUARTBURN_QT_WINDOWS="$qt" -DUARTBURN_LIBPQ_WINDOWS="$libpq" \
  -DUARTBURN_HOST_SIM="$PWD/build-host/sim/uartburn-sim" >/dev/null
cmake --build build-windows -j "$jobs"

echo "== their tests under Wine"
ctest --test-dir build-windows -j "$jobs" --output-on-failure

echo "== the zip"
version=$(sed -n 's/^project(uartburn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
name=uartburn-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for program in app/uartburn cli/uartburn-cli stationui/uartburn-station; do
  [ -f "build-windows/$program.exe" ] || { echo "build-windows/$program.exe was not built" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$name/$(basename "$program").exe" "build-windows/$program.exe"
done
# Qt as its DLLs (LGPL: a user may put their own build in their place), where Qt looks for them.
for dll in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll plugins/platforms/qwindows.dll \
  plugins/styles/qwindowsvistastyle.dll; do
  folder=$(dirname "${dll#*/}")
  mkdir -p "$stage/$name/$folder"
  x86_64-w64-mingw32-strip -o "$stage/$name/$folder/$(basename "$dll")" "$qt/$dll"
done
# libpq for the line database, and the OpenSSL it loads for TLS.
for dll in libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll; do
  x86_64-w64-mingw32-strip -o "$stage/$name/$dll" "$libpq/bin/$dll"
done
# Notepad wants CR LF; the Chinese text a byte order mark.
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
qt_package=$(dpkg-query -W -f='${Version}' qt6-base-dev)
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/; s/@QT_PACKAGE@/$qt_package/; s/\$/\r/" \
  packaging/windows/README.txt; } \
  >"$stage/$name/README.txt"
# The whole guide (options, records and their fields, hooks), as on Linux.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' README.md; } >"$stage/$name/USER-GUIDE.md"
cmake -DNOTICES="$qt/notices" -DVERSION="$version" \
  -DQT_PACKAGE="$qt_package" \
  -DRUNTIME_COPYRIGHTS="/usr/share/doc/mingw-w64-x86-64-dev/copyright;/usr/share/doc/gcc-mingw-w64-base/copyright" \
  -DLIBPQ_NOTICES="$libpq/notices" -DLIBPQ_VERSIONS="$libpq/versions.txt" \
  -DQT_SOURCE_ZIP="$name-qt-source.zip" \
  -DOUTPUT="$stage/$name/THIRD-PARTY-NOTICES.txt" -P packaging/windows/third_party_notices.cmake
find "$stage/$name" -exec touch --date="@$SOURCE_DATE_EPOCH" {} +
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && find "$name" | LC_ALL=C sort | zip -X -q -9 "$OLDPWD/dist/$name.zip" -@)
ls -l "dist/$name.zip"
unzip -l "dist/$name.zip"
# Qt's corresponding source beside it: Debian's package as it is (already compressed) and the
# build's configuration.
source_name=$name-qt-source
mkdir "$stage/$source_name"
cp "$qt_source"/qt6-base_* scripts/build-qt-windows.sh cmake/qt-mingw-w64.cmake "$stage/$source_name/"
find "$stage/$source_name" -exec touch --date="@$SOURCE_DATE_EPOCH" {} +
rm -f "dist/$source_name.zip"
(cd "$stage" && find "$source_name" | LC_ALL=C sort | zip -X -q -0 "$OLDPWD/dist/$source_name.zip" -@)
unzip -l "dist/$source_name.zip"
# What the zip says of its third parties is what it ships: each DLL's licence, and the source
# zip of the Qt version built.
notices=$stage/$name/THIRD-PARTY-NOTICES.txt
for text in "PostgreSQL Database Management System" "OpenSSL, which libpq.dll uses for TLS" \
  "Version 2.0, January 2004" \
  "qt6-base $qt_package" "$source_name.zip"; do
  grep -qF "$text" "$notices" || { echo "THIRD-PARTY-NOTICES.txt does not name: $text" >&2; exit 1; }
done
for text in "$source_name.zip" "qt6-base $qt_package"; do
  grep -qF "$text" "$stage/$name/README.txt" || { echo "README.txt does not name: $text" >&2; exit 1; }
done
unzip -l "dist/$source_name.zip" | grep -qF "qt6-base_$qt_package.dsc" ||
  { echo "$source_name.zip lacks the .dsc of the Qt built" >&2; exit 1; }
