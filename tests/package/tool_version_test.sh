#!/usr/bin/env bash
# The version the programs are built with: the plain version outside a git checkout, the
# commit behind it inside one, "-dirty" once a tracked file differs from that commit (an
# untracked file, or a file only touched, is no change).
#   tool_version_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
printf 'V=@UARTBURN_TOOL_VERSION@\n' >"$work/template"
version_of() {
  cmake -DSOURCE_DIR="$1" -DVERSION=9.8.7 -DTEMPLATE="$work/template" -DOUTPUT="$work/out" \
    -P "$source_dir/cmake/tool_version.cmake" >/dev/null 2>&1
  sed -n 's/^V=//p' "$work/out"
}
expect() {
  local what=$1 got=$2 pattern=$3
  [[ "$got" =~ $pattern ]] || { echo "FAIL: $what: '$got' does not match $pattern"; failed=1; }
}

mkdir "$work/plain"
expect "outside git" "$(version_of "$work/plain")" '^9\.8\.7$'

repo=$work/repo
git init -q "$repo"
git -C "$repo" -c user.name=t -c user.email=t@t commit -q --allow-empty -m first
echo a >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@t commit -q -m second
commit=$(git -C "$repo" rev-parse --short=7 HEAD)
expect "clean checkout" "$(version_of "$repo")" "^9\\.8\\.7\\+g$commit\$"
touch -d '2001-01-01' "$repo/file"
echo new >"$repo/untracked"
expect "touched and untracked files" "$(version_of "$repo")" "^9\\.8\\.7\\+g$commit\$"
echo b >"$repo/file"
expect "changed file" "$(version_of "$repo")" "^9\\.8\\.7\\+g$commit-dirty\$"
exit "$failed"
