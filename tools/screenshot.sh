#!/bin/sh
# The picture at the top of README, made by the program itself: a headless session on a fresh
# copy of the sample drive (the banner, a "files" listing, a "properties" report), its final
# screen drawn as SVG by screen_svg.py. `make screenshot` runs it, so the picture shows what
# the program draws today.
#
# Usage: tools/screenshot.sh ONDREL_BINARY SAMPLE_DRIVE OUTPUT.svg
set -eu
[ $# = 3 ] || { echo "usage: $0 ONDREL_BINARY SAMPLE_DRIVE OUTPUT.svg" >&2; exit 2; }
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
output=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -R "$2" "$work/drive-c"
# The 80-column screen whatever ONDREL_COLUMNS says in this shell.
printf 'files\nproperties letter.txt\n' >"$work/keys"
(cd "$work/drive-c" && "$binary" --columns 80 <"$work/keys" >"$work/transcript")
python3 "$here/screen_svg.py" --columns 80 --rows 25 <"$work/transcript" >"$work/screen.svg"
mv "$work/screen.svg" "$output"
echo "wrote $output"
