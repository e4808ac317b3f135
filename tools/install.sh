#!/bin/sh
# make install and make uninstall. Installing runs CMake's install step into DESTDIR and PREFIX
# and keeps a manifest of what it put there in the installation itself
# (PREFIX/share/ondrel/install-manifest.txt), so that uninstalling removes exactly those files,
# from any checkout and after a `make clean`. The manifest names files relative to PREFIX;
# installing again adds to it, so files of an older install are not forgotten.
#
# Usage: tools/install.sh install BUILD_DIR PREFIX
#        tools/install.sh uninstall PREFIX
# DESTDIR, when set, is put before PREFIX for every file (a staged install for packaging).
set -eu

own_directory=share/ondrel
manifest_name=$own_directory/install-manifest.txt
# Directories that hold nothing but this program's files; uninstalling removes them when they
# are left empty. The shared ones (bin, share/man/man1) stay.
own_directories="share/doc/ondrel share/ondrel"

fail() {
  echo "$*" >&2
  exit 1
}

# PREFIX without trailing slashes; it must be absolute, as installed paths are.
clean_prefix() {
  case $1 in
    /*) ;;
    *) fail "PREFIX must be an absolute path, not '$1'" ;;
  esac
  prefix=$(printf '%s' "$1" | sed 's:/*$::')
}

install_files() {
  build=$1
  clean_prefix "$2"
  root="${DESTDIR:-}$prefix"
  # The program stripped: the build tree keeps the one with its debugging information.
  DESTDIR="${DESTDIR:-}" ${CMAKE:-cmake} --install "$build" --prefix "${prefix:-/}" --strip
  manifest="$root/$manifest_name"
  mkdir -p "$root/$own_directory"
  # CMake lists every file it installed by its full path below DESTDIR (PREFIX in front),
  # without a line end after the last one.
  {
    [ -f "$manifest" ] && cat "$manifest"
    while IFS= read -r installed || [ -n "$installed" ]; do
      case $installed in
        "$prefix"/*) printf '%s\n' "${installed#"$prefix"/}" ;;
        *) fail "CMake installed $installed outside $prefix" ;;
      esac
    done <"$build/install_manifest.txt"
  } | sort -u >"$manifest.new"
  mv "$manifest.new" "$manifest"
  echo "installed under $root; the list of files is $manifest"
}

uninstall_files() {
  clean_prefix "$1"
  root="${DESTDIR:-}$prefix"
  manifest="$root/$manifest_name"
  [ -f "$manifest" ] || fail "no ondrel installed under $root (no $manifest_name there)"
  # Every entry is checked before anything is removed: only files below PREFIX.
  while IFS= read -r file; do
    case $file in
      "" | /* | .. | ../* | */../* | */..) fail "refusing the manifest entry '$file' of $manifest" ;;
    esac
  done <"$manifest"
  while IFS= read -r file; do
    if [ -f "$root/$file" ] || [ -L "$root/$file" ]; then
      rm -f "$root/$file"
      echo "removed $root/$file"
    fi
  done <"$manifest"
  rm -f "$manifest"
  for directory in $own_directories; do
    rmdir "$root/$directory" 2>/dev/null || true
  done
}

case ${1:-} in
  install) [ $# = 3 ] || fail "usage: $0 install BUILD_DIR PREFIX"; install_files "$2" "$3" ;;
  uninstall) [ $# = 2 ] || fail "usage: $0 uninstall PREFIX"; uninstall_files "$2" ;;
  *) fail "usage: $0 install BUILD_DIR PREFIX | uninstall PREFIX" ;;
esac
