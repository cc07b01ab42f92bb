#!/usr/bin/env bash
# Fetches Debian's qt6-base source package of the version the Qt for Windows is built from (the
# host's qt6-base-dev, see scripts/build-qt-windows.sh), as Debian ships it (.dsc, .orig and
# .debian archives, checked by apt against the archive's signed index), once, into a cache,
# and prints the folder that holds the files. The release ships them beside the programs: the
# LGPL's corresponding source of the Qt DLLs.
#   scripts/qt-source-package.sh
#   UARTBURN_QT_CACHE=/var/cache/uartburn (default) holds qt6-base-source-<version>/
set -euo pipefail
cd "$(dirname "$0")/.."
cache_root=${UARTBURN_QT_CACHE:-/var/cache/uartburn}
version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
  echo "qt-source-package: qt6-base-dev is not installed (apt-get install qt6-base-dev)" >&2
  exit 1
}
folder=$cache_root/qt6-base-source-$version
if [ -f "$folder/.complete" ]; then
  echo "$folder"
  exit 0
fi
mkdir -p "$cache_root"
exec 9>"$folder.lock"
flock 9
if [ -f "$folder/.complete" ]; then
  echo "$folder"
  exit 0
fi
rm -rf "$folder" "$folder.work"
mkdir -p "$folder.work"
. scripts/debian-sources.sh
private_source_lists "$folder.work/apt"
(cd "$folder.work" && apt-get "${apt_private[@]}" source --download-only -qq "qt6-base=$version" >&2) || {
  echo "qt-source-package: the machine's Debian archive does not serve qt6-base $version, the" \
    "version Qt for Windows is built from: install the qt6-base-dev it serves and build again" >&2
  exit 1
}
mkdir "$folder"
find "$folder.work" -maxdepth 1 -type f -name 'qt6-base_*' -exec mv {} "$folder/" \;
rm -rf "$folder.work"
ls "$folder"/qt6-base_*.dsc >/dev/null
touch "$folder/.complete"
echo "$folder"
