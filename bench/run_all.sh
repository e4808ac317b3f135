#!/usr/bin/env bash
# Runs every benchmark: the programs built from bench/*.cpp and the scripts bench/*_bench.sh.
# Each prints its figures with their goals. Usage: bench/run_all.sh BUILD_DIR
set -u
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
binary=$(cd "$build" && pwd)/ondrel
status=0
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$binary" || status=1
done
for script in "$here"/*_bench.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$binary" || status=1
done
exit $status
