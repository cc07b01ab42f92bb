#!/usr/bin/env bash
# The sources (relative to Qt's source folder) compiled into the given outputs of a built Qt,
# the static libraries they link and the files each object included (ninja's deps) with them:
# what a notice of third-party code must cover.
#   scripts/qt-linked-sources.sh BUILD_DIR SOURCE_DIR OUTPUT...   (outputs as build.ninja names them)
set -euo pipefail
build=$1
source=$(cd "$2" && pwd)
shift 2
deps=$(mktemp)
trap 'rm -f "$deps"' EXIT
ninja -C "$build" -t deps >"$deps"
awk -v source="$source/" -v wanted="$*" -v depsfile="$deps" '
  FILENAME == depsfile && /^[^ ].*: #deps/ { current = $1; sub(/:$/, "", current); next }
  FILENAME == depsfile && /^    / { included[current] = included[current] " " $1; next }
  FILENAME == depsfile { next }
  /^build / {
    line = $0
    sub(/^build /, "", line)
    split(line, halves, ": ")
    outs = halves[1]
    rest = substr(line, length(outs) + 3)
    n = split(rest, words, " ")
    # words[1] is the rule; then explicit inputs, "|" implicit, "||" order-only.
    explicit = ""; implicit = ""; part = 0
    for (i = 2; i <= n; i++) {
      if (words[i] == "||") break
      if (words[i] == "|") { part = 1; continue }
      if (part == 0) explicit = explicit " " words[i]; else implicit = implicit " " words[i]
    }
    m = split(outs, names, " ")
    for (k = 1; k <= m; k++) { inputs[names[k]] = explicit; libs[names[k]] = implicit }
  }
  END {
    count = split(wanted, queue, " ")
    for (q = 1; q <= count; q++) {
      target = queue[q]
      if (!(target in inputs)) { print "no build line for " target > "/dev/stderr"; exit 1 }
      k = split(inputs[target], objects, " ")
      for (j = 1; j <= k; j++) {
        object = objects[j]
        if (object !~ /\.obj$/) continue
        split(inputs[object], compiled, " ")
        file = compiled[1]
        if (index(file, source) == 1) file = substr(file, length(source) + 1)
        if (!(file in shown)) { shown[file] = 1; print file }
        d = split(included[object], headers, " ")
        for (h = 1; h <= d; h++) {
          file = headers[h]
          if (index(file, source) != 1) continue
          file = substr(file, length(source) + 1)
          if (!(file in shown)) { shown[file] = 1; print file }
        }
      }
      k = split(libs[target], statics, " ")
      for (j = 1; j <= k; j++) {
        if (statics[j] ~ /^lib\/libQt6Bundled.*\.a$/ && !(statics[j] in queued)) {
          queued[statics[j]] = 1
          queue[++count] = statics[j]
        }
      }
    }
  }
' "$deps" "$build/build.ninja"
