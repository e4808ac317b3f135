#!/usr/bin/env bash
# Runs every benchmark against the program the build ships: the programs built from
# bench/*_bench.cpp and the scripts bench/*_bench.sh. Each prints its figures beside their goals
# and the processors they were pinned to; the status is 1 when a goal is missed or a run fails.
# ONDREL_BENCH_CPUS=5,6 names the processors (else the last ones this shell may use).
# Usage: bench/run_all.sh BENCH_BUILD_DIR ONDREL_BINARY
set -u
build=${1:?usage: run_all.sh BENCH_BUILD_DIR ONDREL_BINARY}
binary=$(cd "$(dirname "${2:?usage: run_all.sh BENCH_BUILD_DIR ONDREL_BINARY}")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$binary" ] || { echo "run_all.sh: no program at $2 (make build)"; exit 1; }
echo "ondrel measured: $2; $(nproc) processors online; load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for program in "$build"/bench/*_bench; do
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
