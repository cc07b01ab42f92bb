#!/usr/bin/env bash
# Wraps PNG images in one Windows icon file (Windows Vista and later read PNG entries).
#   png_to_ico.sh OUT.ico IN.png...
set -euo pipefail
out=$1
shift
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  le16 0; le16 1; le16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      { echo "png_to_ico: $png is not a PNG image" >&2; exit 1; }
    width=$(od -An -tu4 --endian=big -j16 -N4 "$png" | tr -d ' ')
    height=$(od -An -tu4 --endian=big -j20 -N4 "$png" | tr -d ' ')
    size=$(stat -c %s "$png")
    # 256 is written as 0.
    printf "\\$(printf %03o $((width & 255)))\\$(printf %03o $((height & 255)))"
    printf '\000\000'
    le16 1; le16 32; le32 "$size"; le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$out.tmp"
mv "$out.tmp" "$out"
