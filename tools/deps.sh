#!/bin/sh
# Installs the Debian packages that a make target needs and that are missing. Each package is
# first looked for the way the build finds it (a command on the PATH or in the system folders,
# a pkg-config module, or the package itself where neither tells), so a machine that has
# them, whatever installed them, is left alone. apt-get runs only for what is missing and only where apt-get exists;
# ONDREL_NO_INSTALL=1 turns the installing off (the missing packages are still named).
#
# Usage: tools/deps.sh GROUP...   with the groups build, test, bench, fuzz, screenshot, deb
set -eu

# group    package           how it is found
table='
build      g++               command g++
build      cmake             command cmake
build      make              command make
build      pkg-config        command pkg-config
build      libncurses-dev    module ncurses
build      libvterm-dev      module vterm
test       libgtest-dev      module gtest
test       libgmock-dev      module gmock
test       tmux              command tmux
test       strace            command strace
test       python3           command python3
test       dosfstools        sbin mkfs.fat
test       mtools            command mcopy
test       dpkg-dev          command dpkg-shlibdeps
test       file              command file
test       trash-cli         command trash-list
deb        dpkg-dev          command dpkg-shlibdeps
deb        file              command file
deb        gzip              command gzip
bench      strace            command strace
bench      dosfstools        sbin mkfs.fat
bench      mtools            command mcopy
fuzz       clang             command clang
fuzz       libclang-rt-14-dev package libclang-rt-14-dev
screenshot python3           command python3
'

present() {
  case $1 in
    command) command -v "$2" >/dev/null 2>&1 ;;
    module) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$2" ;;
    # A command that lives in the system folders, which a user's PATH may lack.
    sbin) PATH="$PATH:/usr/sbin:/sbin" command -v "$2" >/dev/null 2>&1 ;;
    package) dpkg-query -W -f='${Status}' "$2" 2>/dev/null | grep -q 'ok installed' ;;
    *) return 1 ;;
  esac
}

missing=""
for group in "$@"; do
  known=no
  while read -r row_group package how what; do
    [ "$row_group" = "$group" ] || continue
    known=yes
    present "$how" "$what" || missing="$missing $package"
  done <<EOF
$table
EOF
  if [ "$known" = no ]; then
    echo "tools/deps.sh: no package group '$group'" >&2
    exit 2
  fi
done

[ -n "$missing" ] || exit 0

if [ "${ONDREL_NO_INSTALL:-0}" = 1 ]; then
  echo "missing packages (not installed, ONDREL_NO_INSTALL=1):$missing" >&2
  exit 0
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "missing packages (no apt-get here: install them with the system's own tools):$missing" >&2
  exit 0
fi
if [ "$(id -u)" = 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo=sudo
else
  echo "missing packages (not root and no sudo: install them as root):$missing" >&2
  exit 0
fi
echo "installing:$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086  # the list is meant to split into package names
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
