# Debian's source packages through the machine's own apt sources (its mirror, its keys), for the
# scripts that build Windows libraries from them; sourced, not run:
#   . scripts/debian-sources.sh
#   private_source_lists FOLDER   # makes the private lists under FOLDER and updates them
#   newest_source PACKAGE         # prints PACKAGE=VERSION, the newest the archive serves
#   apt-get "${apt_private[@]}" source PACKAGE=VERSION...
# Each configured `deb` entry becomes a `deb-src` entry in a private list, which with its
# package lists lives under FOLDER; the system's apt configuration is left alone.

private_source_lists() {
  local work=$1 source_list source_parts list sources
  mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/sources.list.d"
  # The machine's sources, wherever apt is configured to read them.
  eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
  : >"$work/sources.list"
  rm -f "$work/sources.list.d"/*.sources
  for list in "$source_list" "${source_parts%/}"/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$work/sources.list"
  done
  for sources in "${source_parts%/}"/*.sources; do
    [ -f "$sources" ] || continue
    # deb822: a stanza of Types: deb (or deb deb-src) becomes one of deb-src only.
    sed -E 's/^Types:.*\<deb\>.*/Types: deb-src/I' "$sources" \
      >"$work/sources.list.d/$(basename "$sources")"
  done
  if ! grep -qs '^deb-src' "$work/sources.list" &&
    ! grep -qsi '^Types: deb-src' "$work/sources.list.d"/*.sources; then
    echo "no Debian source entry can be made from $source_list or $source_parts; add a deb" \
      "line for Debian there" >&2
    return 1
  fi
  apt_private=(
    -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/sources.list.d"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  )
  apt-get "${apt_private[@]}" update -qq >&2
}

newest_source() {
  local versions version uri probe
  # Newest first. A mirror may list a version it does not serve (a security update whose files
  # it lacks): each is tried by its small .dsc file until one comes.
  versions=$(apt-cache "${apt_private[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -u | sort_debian_versions)
  probe=$(mktemp -d)
  local passed=""
  for version in $versions; do
    uri=$(apt-get "${apt_private[@]}" source --print-uris -qq "$1=$version" 2>/dev/null |
      sed -n "s/^'\([^']*\.dsc\)' .*/\1/p" | head -n 1)
    [ -n "$uri" ] || continue
    if /usr/lib/apt/apt-helper "${apt_private[@]}" download-file "$uri" "$probe/probe.dsc" \
      >/dev/null 2>&1; then
      rm -rf "$probe"
      [ -z "$passed" ] || echo "$1:$passed listed but not served by the archive; taking $version" >&2
      echo "$1=$version"
      return 0
    fi
    passed="$passed $version"
  done
  rm -rf "$probe"
  echo "the machine's Debian archive serves no source package $1 (versions listed:" \
    "${versions:-none})" >&2
  return 1
}

# Debian versions on stdin, newest first.
sort_debian_versions() {
  local sorted=() version i
  while read -r version; do
    i=${#sorted[@]}
    sorted+=("$version")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[$((i - 1))]}" lt "$version"; do
      sorted[i]=${sorted[$((i - 1))]}
      sorted[$((i - 1))]=$version
      i=$((i - 1))
    done
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}
