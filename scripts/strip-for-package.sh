#!/usr/bin/env bash
# The strip that package.sh gives CMake's install: also drops the compilers' .comment and .note
# sections, as Debian's own packaging does (lintian and reproducible builds ask for it).
set -euo pipefail
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
