#!/usr/bin/env bash
# "copy" of a 10 MB text file of 80-character CR LF lines, run headless, against the reference
# copier that copies it the way the channel design must (a positioning and a 128-byte read per
# block, two writes per line). Goals: median time at most 1.3x the reference's, and exactly two
# host writes to the target per line. Usage: copy_bench.sh ONDREL_BINARY
set -eu
binary=$1
reference=$(dirname "$binary")/bench/bench_reference_copy
if [ ! -x "$reference" ]; then
  echo "copy_bench: $reference is missing (build with -DONDREL_BENCH=ON)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"

# 10 MB of 80-character lines, each ended by CR LF.
lines=$(( 10 * 1024 * 1024 / 82 ))
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "%08d %071d\r\n", i, i }' \
  > "$work/drive/BIG.TXT"
bytes=$(stat -c %s "$work/drive/BIG.TXT")
printf 'copy big.txt out.txt\n' > "$work/keys"

cd "$work/drive"
hyperfine --style none --warmup 1 --runs 10 --export-csv "$work/times.csv" \
  -n ondrel "'$binary' < '$work/keys' > /dev/null" \
  -n reference "'$reference' BIG.TXT REF.TXT" > /dev/null
cmp -s OUT.TXT BIG.TXT || { echo "copy_bench: the copy differs from its source"; exit 1; }
cmp -s REF.TXT BIG.TXT || { echo "copy_bench: the reference copy differs"; exit 1; }

# The CSV columns: command, mean, stddev, median, user, system, min, max.
ours=$(awk -F, '$1 == "ondrel" { print $4 }' "$work/times.csv")
theirs=$(awk -F, '$1 == "reference" { print $4 }' "$work/times.csv")
ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
echo "copy of $bytes bytes ($lines lines), headless: median ${ours}s, reference ${theirs}s," \
  "ratio ${ratio}x (goal <= 1.3x)"

# Host writes that reach the target file, counted by strace.
rm -f OUT.TXT
strace -f -qq -e trace=write -P "$work/drive/OUT.TXT" -o "$work/trace" \
  "$binary" < "$work/keys" > /dev/null
writes=$(grep -c 'write(' "$work/trace" || true)
per_line=$(awk -v w="$writes" -v n="$lines" 'BEGIN { printf "%.3f", w / n }')
echo "host writes to the target: $writes for $lines lines = $per_line per line (goal exactly 2)"

status=0
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.3) }' || status=1
[ "$writes" -eq $(( 2 * lines )) ] || status=1
exit $status
