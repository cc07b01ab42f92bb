#!/usr/bin/env bash
# Packs the build tree the way package.sh does and checks the Debian package a user gets: what
# it holds (path and mode), what it depends on, and that the programs from an extracted tree
# run and tell their version. Installs nothing on the machine.
set -euo pipefail
# Checks read whole streams (grep without -q, sed rather than head): a reader that stops early
# would fail the writer with SIGPIPE under pipefail.
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/uartburn_"$version"_*.deb)
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$work/contents"

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

while read -r mode path; do
  grep -qxF -- "$mode ./$path" "$work/contents" || fail "$path: not in the package as $mode"
done <<'TABLE'
-rwxr-xr-x usr/bin/uartburn
-rwxr-xr-x usr/bin/uartburn-cli
-rwxr-xr-x usr/bin/uartburn-sim
-rwxr-xr-x usr/bin/uartburn-station
-rw-r--r-- usr/share/man/man1/uartburn.1.gz
-rw-r--r-- usr/share/man/man1/uartburn-cli.1.gz
-rw-r--r-- usr/share/man/man1/uartburn-sim.1.gz
-rw-r--r-- usr/share/man/man1/uartburn-station.1.gz
-rw-r--r-- usr/share/applications/uartburn.desktop
-rw-r--r-- usr/share/applications/uartburn-station.desktop
-rw-r--r-- usr/share/icons/hicolor/48x48/apps/uartburn.png
-rw-r--r-- usr/share/icons/hicolor/64x64/apps/uartburn.png
-rw-r--r-- usr/share/icons/hicolor/128x128/apps/uartburn.png
-rw-r--r-- usr/share/icons/hicolor/256x256/apps/uartburn.png
-rw-r--r-- usr/share/icons/hicolor/scalable/apps/uartburn.svg
-rw-r--r-- usr/share/icons/hicolor/48x48/apps/uartburn-station.png
-rw-r--r-- usr/share/icons/hicolor/256x256/apps/uartburn-station.png
-rw-r--r-- usr/share/icons/hicolor/scalable/apps/uartburn-station.svg
-rw-r--r-- usr/lib/udev/rules.d/60-uartburn.rules
-rw-r--r-- usr/share/doc/uartburn/copyright
-rw-r--r-- usr/share/doc/uartburn/changelog.gz
-rw-r--r-- usr/share/doc/uartburn/README.md.gz
TABLE

# Nothing of the build or the tests comes along.
if grep -Eq '_tests|gtest|\.a$|/include/' "$work/contents"; then
  fail "the package holds build or test files: $(grep -E '_tests|gtest|\.a$|/include/' "$work/contents")"
fi
dpkg-deb -f "$deb" Depends | grep 'libqt6serialport6' >/dev/null || fail "Depends lacks Qt SerialPort"
dpkg-deb -f "$deb" Recommends | grep 'fonts-wqy-microhei' >/dev/null || fail "Recommends lacks the font"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  zcat "$page" | grep '^\.TH ' >/dev/null || fail "$page is not a manual page"
  for section in SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES FILES "SEE ALSO"; do
    zcat "$page" | grep "^\.SH \"\?$section\"\?\$" >/dev/null || fail "$(basename "$page") has no $section section"
  done
done
# The newest changelog entry is this version's; no entry is dated after the package was made.
changelog=$work/root/usr/share/doc/uartburn/changelog.gz
zcat "$changelog" | sed -n 1p | grep -F "uartburn ($version)" >/dev/null ||
  fail "the changelog's newest entry is not $version: $(zcat "$changelog" | sed -n 1p)"
while read -r stamp; do
  [ "$(date -d "$stamp" +%s)" -le "$(date +%s)" ] || fail "changelog entry dated in the future: $stamp"
done < <(zcat "$changelog" | sed -n 's/^ -- .*>  //p')
zcat "$work/root/usr/share/doc/uartburn/README.md.gz" | grep '^# uartburn' >/dev/null ||
  fail "the user guide in /usr/share/doc/uartburn is not the README"
# Every option the program's --help names is in its manual page's SYNOPSIS.
for program in uartburn uartburn-cli uartburn-sim uartburn-station; do
  synopsis=$(zcat "$work/root/usr/share/man/man1/$program.1.gz" |
    sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' | sed 's/\\-/-/g')
  for option in $(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/$program" --help 2>&1 |
    grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option\b" <<<"$synopsis" || fail "$program.1: SYNOPSIS lacks $option"
  done
done
for program in uartburn uartburn-cli uartburn-sim uartburn-station; do
  shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/$program" --version 2>&1) ||
    fail "$program --version failed: $shown"
  # The version and the commit built from; the plain version outside a git checkout.
  [[ "$shown" =~ ^$program\ $version(\+g[0-9a-f]{7,}(-dirty)?)?$ ]] ||
    fail "$program --version said '$shown'"
done

echo "package checks: $failed failed"
[ "$failed" -eq 0 ]
