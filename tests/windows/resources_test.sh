#!/usr/bin/env bash
# The Windows programs carry their resources, read back from the built .exe with windres: an
# icon, the version information naming the commit built from (the version header's text), and
# the application manifest's settings.
#   resources_test.sh WINDRES VERSION_HEADER PROGRAM.exe...
set -uo pipefail
windres=$1
header=$2
shift 2
version=$(sed -n 's/.*ToolVersion = "\(.*\)";/\1/p' "$header")
[ -n "$version" ] || { echo "FAIL: no version in $header"; exit 1; }
failed=0
fail() {
  echo "FAIL ($(basename "$exe")): $*"
  failed=1
}
for exe in "$@"; do
  rc=$("$windres" -i "$exe" -O rc 2>&1) || { fail "windres cannot read it: $rc"; continue; }
  name=$(basename "$exe" .exe)
  grep -q 'RT_GROUP_ICON' <<<"$rc" || fail "no icon"
  grep -q '"\\000\\000\\000\\000", 1, 32' <<<"$rc" || fail "no 256-pixel icon"
  for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
    "\"ProductName\", \"uartburn\"" "\"OriginalFilename\", \"$name.exe\"" "\"CompanyName\", \"" \
    "\"FileDescription\", \"uartburn"; do
    grep -qF "VALUE $value" <<<"$rc" || fail "no version value $value"
  done
  manifest=$(sed -n '/RT_MANIFEST/,/^END/p' <<<"$rc" | sed 's/^ *"//; s/\\n"$//; s/""/"/g')
  for setting in '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
    '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' \
    '>true</longPathAware>' '>UTF-8</activeCodePage>' 'level="asInvoker"'; do
    grep -qF "$setting" <<<"$manifest" || fail "the manifest lacks $setting"
  done
done
[ "$failed" -eq 0 ] && echo "resources of $# programs: icon, version $version, manifest"
exit "$failed"
