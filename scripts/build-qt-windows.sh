#!/usr/bin/env bash
# Builds Qt 6 as DLLs (Core, Gui, Widgets, the windows and offscreen platform plugins) for 64-bit
# Windows with MinGW-w64 from Debian's own qt6-base source, once, into a cache outside the source
# tree, and prints the cache's path on stdout. DLLs, so that the release meets the LGPL the usual
# way: a user may put their own build of Qt beside the programs. A later run with the same
# configuration reuses it; a changed configuration builds into a new folder.
#
#   scripts/build-qt-windows.sh [-j JOBS]
#   UARTBURN_QT_CACHE=/var/cache/uartburn (default) holds qt6-windows-<hash>/
#
# The host's Qt tools (moc, rcc, uic from qt6-base-dev) are reused, so the host's Qt version
# must be the source's. The source comes through the machine's own apt sources (its mirror, its
# keys; scripts/debian-sources.sh), in private lists for the duration of the run; the system's
# apt configuration is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=8
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

cache_root=${UARTBURN_QT_CACHE:-/var/cache/uartburn}
toolchain=$root/cmake/qt-mingw-w64.cmake
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
  echo "build-qt-windows: qt6-base-dev is not installed; its host tools are needed (apt-get install qt6-base-dev)" >&2
  exit 1
}
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  # Debian's source drops wintab.h.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_direct2d=OFF
  # The windows platform plugin of 6.4.2 does not compile without OpenGL.
  -DFEATURE_opengl=ON
  -DFEATURE_opengl_desktop=ON
  # Links only with a newer MinGW-w64 than Debian's.
  -DFEATURE_directwrite3=OFF
)
# What the cache holds beside Qt itself; a change makes a new cache.
layout="DLLs; notices/: the attributions and licences of what the shipped DLLs link"
hash=$( { echo "qt6-base $host_version"; echo "$layout"; printf '%s\n' "${options[@]}"; cat "$toolchain"; } |
  sha256sum | cut -c1-12)
prefix=$cache_root/qt6-windows-$hash
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.qt6-windows-$hash.lock"
flock 9
# Another run may have finished it while this one waited for the lock.
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache_root/qt6-windows-$hash.work
rm -rf "$work" "$prefix"
mkdir -p "$work"
. "$root/scripts/debian-sources.sh"
private_source_lists "$work/apt" || exit 1
echo "build-qt-windows: fetching Debian's qt6-base source ($host_version)" >&2
(cd "$work" && apt-get "${apt_private[@]}" source -qq "qt6-base=$host_version" >&2)
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$src" ] || {
  echo "build-qt-windows: no qt6-base source folder under $work after apt-get source" >&2
  exit 1
}

echo "build-qt-windows: configuring and building with $jobs jobs into $prefix" >&2
cmake -S "$src" -B "$work/build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" 2>&1 || {
  echo "build-qt-windows: configure failed, see $work/configure.log" >&2
  tail -n 30 "$work/configure.log" >&2
  exit 1
}
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || {
  echo "build-qt-windows: build failed, see $work/build.log" >&2
  tail -n 30 "$work/build.log" >&2
  exit 1
}
cmake --install "$work/build" >"$work/install.log" 2>&1

# The notices for what the release ships (packaging/windows/third_party_notices.cmake reads
# them): the sources linked into its DLLs, and Qt's attributions with the licence files they
# name, as the source has them.
echo "build-qt-windows: collecting the notices of what the DLLs link" >&2
notices=$prefix/notices
mkdir -p "$notices/source"
"$root/scripts/qt-linked-sources.sh" "$work/build" "$src" bin/Qt6Core.dll bin/Qt6Gui.dll \
  bin/Qt6Widgets.dll plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
  >"$notices/linked-sources.txt"
(
  cd "$src"
  cp --parents LICENSES/LGPL-3.0-only.txt LICENSES/GPL-3.0-only.txt "$notices/source/"
  find src -name qt_attribution.json | while read -r json; do
    cp --parents "$json" "$notices/source/"
    sed -n 's/.*"LicenseFile": *"\([^"]*\)".*/\1/p' "$json" | while read -r licence; do
      file=$(realpath -m --relative-to=. "$(dirname "$json")/$licence")
      if [ -f "$file" ]; then cp --parents "$file" "$notices/source/"; fi
    done
  done
)
{ echo "qt6-base $host_version"; printf '%s\n' "${options[@]}"; } >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
