#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from its seed corpus.
# Usage: fuzz/run.sh [SECONDS]   (default 60 per target)
#
# Each target starts from a copy of fuzz/corpus/<target>/, so the committed seeds stay as they
# are, with the dictionary fuzz/<target>.dict when there is one. A crash, a hang (10 s on one
# input) or a leak stops the target and leaves the input that caused it in
# build-fuzz/artifacts/ (crash-*, timeout-*, leak-*, oom-*), and the whole output in
# build-fuzz/logs/; replay it with `build-fuzz/fuzz/<target> build-fuzz/artifacts/<file>`.
# The script fails when any target did.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build-fuzz"
artifacts="$build/artifacts"
cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets
mkdir -p "$artifacts" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
failed=""
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$corpus/"
  echo "== $name for ${seconds}s"
  # Run inside a scratch directory: nothing a target does can land in the checkout.
  log="$build/logs/$name.log"
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  if (cd "$work" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        "${dict[@]}" -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$corpus" \
        >"$log" 2>&1); then
    grep -E '^(Done|stat::(number_of_executed_units|peak_rss_mb))' "$log" || true
  else
    tail -n 60 "$log"
    status=1
    failed="$failed $name"
  fi
  rm -rf "$corpus" "$work"
done
if [ $status -ne 0 ]; then
  echo "fuzz: failed:$failed (inputs in $artifacts)"
fi
exit $status
