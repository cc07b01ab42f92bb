#!/usr/bin/env bash
# Makes the locales the Windows tests run Wine in, into a folder of the build's own (used
# through LOCPATH), so that no system locale needs to be configured: Chinese (Wine's code page
# 936) and Western (1252), both with UTF-8 as the Unix side's encoding.
#   make_locales.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
for locale in zh_CN en_US; do
  [ -f "$folder/$locale.UTF-8/LC_CTYPE" ] && continue
  localedef -i "$locale" -f UTF-8 "$folder/$locale.UTF-8" || {
    echo "cannot make the locale $locale.UTF-8 (Debian's locales package has its sources)" >&2
    exit 1
  }
done
