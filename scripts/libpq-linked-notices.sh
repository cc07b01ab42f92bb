#!/usr/bin/env bash
# The notices of the PostgreSQL source files compiled into a built libpq.dll that carry a
# copyright of their own (beside the PostgreSQL Global Development Group's and the University
# of California's of 1994, which PostgreSQL's COPYRIGHT covers): for each, its path and the
# comments where that copyright and its terms stand.
#   scripts/libpq-linked-notices.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
objects() {
  (cd "$build/src/interfaces/libpq" && ls ./*.o) | sed 's|^\./|src/interfaces/libpq/|'
  for archive in src/common/libpgcommon_shlib.a src/port/libpgport_shlib.a; do
    x86_64-w64-mingw32-ar t "$build/$archive" | sed "s|^|$(dirname "$archive")/|"
  done
}
# The sources, and the headers they include that hold code of their own (a template such as
# lib/sort_template.h): those of the project's, one level deep.
sources() {
  objects | sed 's/_shlib\.o$/.o/; s/\.o$/.c/' | sort -u | while read -r file; do
    if [ ! -f "$source/$file" ]; then
      # The version resource (win32ver.rc) holds no code.
      [ "$(basename "$file")" = win32ver.c ] && continue
      echo "libpq-linked-notices: no source $file for an object" >&2
      exit 1
    fi
    echo "$file"
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$source/$file" | while read -r header; do
      for candidate in "src/include/$header" "$(dirname "$file")/$header"; do
        if [ -f "$source/$candidate" ]; then
          echo "$candidate"
          break
        fi
      done
    done
  done
}
sources | sort -u | while read -r file; do
  awk -v file="$file" '
    !inside && /^\/\*/ { inside = 1; block = ""; own = 0 }
    inside { block = block $0 "\n" }
    inside && /Copyright|copyright \(c\)/ && !/PostgreSQL Global Development Group/ &&
      !/Copyright \(c\) 1994, (The )?Regents of the University of California/ { own = 1 }
    inside && /\*\// {
      inside = 0
      if (own) { if (!named) printf "----- %s\n", file; named = 1; printf "%s\n", block }
    }
  ' "$source/$file"
done
