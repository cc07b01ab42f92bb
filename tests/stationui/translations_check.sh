#!/bin/sh
# lupdate finds every text the station window shows, and each has its Chinese: run on a copy of
# the .ts, it adds no text without a translation and drops none that has one.
# usage: translations_check.sh LUPDATE SOURCE_DIR CMAKE PROJECT_IN GENERATE_SCRIPT
# (the build's lupdate project description and Qt's script that turns it into lupdate's JSON,
# so that lupdate sees the sources with their include paths, as update_translations does)
set -eu
lupdate=$1
src=$2
cmake=$3
project_in=$4
generate=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ts=$src/stationui/translations/uartburn_station_zh_CN.ts
cp "$ts" "$work/copy.ts"
"$cmake" -DIN_FILE="$project_in" -DOUT_FILE="$work/project.json" -P "$generate"
"$lupdate" -silent -project "$work/project.json" -no-obsolete -locations none \
  -ts "$work/copy.ts" 2>/dev/null
unfinished=$(grep -c 'type="unfinished"' "$work/copy.ts" || true)
if [ "$unfinished" -ne 0 ]; then
  echo "texts without Chinese (run the update_translations target and translate them):" >&2
  grep -B2 'type="unfinished"' "$work/copy.ts" | grep '<source>' >&2
  exit 1
fi
before=$(grep -c '<source>' "$ts")
after=$(grep -c '<source>' "$work/copy.ts")
if [ "$before" -ne "$after" ]; then
  echo "lupdate finds $after texts, the .ts holds $before: a text is not a literal in tr() or translate()" >&2
  diff "$ts" "$work/copy.ts" >&2 || true
  exit 1
fi
echo "all $after texts found, each with its Chinese"
