#!/usr/bin/env bash
# "files" and "del *.*" of the headless program on a drive C: of N host files, against the
# host's own tools on the same directory: "ls -U" (goal: at most 3x its median time) and
# "find DIR -maxdepth 1 -type f -delete" (goal: at most 2x). Half of the names are valid 8.3
# names, half are long names with a common start, so every one of those needs an alias. The
# run is made for 1,000 and 10,000 entries, and the time per entry shows whether name
# resolution or aliasing grows faster than the number of entries.
# Usage: bench/files_del_bench.sh ONDREL_BINARY [RUNS]
set -eu
binary=${1:?usage: files_del_bench.sh ONDREL_BINARY [RUNS]}
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")  # the runs start elsewhere
runs=${2:-15}
command -v hyperfine > /dev/null || { echo "hyperfine is needed"; exit 1; }
command -v jq > /dev/null || { echo "jq is needed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'files\nexit\n' > "$work/files.keys"
printf 'del *.*\nexit\n' > "$work/del.keys"

# make_files DIR N: N empty files, half 8.3 names, half long names.
cat > "$work/make_files.sh" << 'EOF'
set -eu
dir=$1
count=$2
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
half=$((count / 2))
seq -f 'F%07g.TXT' 1 "$half" | xargs touch
seq -f 'quarterly report %g.markdown' 1 $((count - half)) | tr '\n' '\0' | xargs -0 touch
EOF

median_ms() {  # JSON file, result index
    jq -r ".results[$2].median * 1000" "$1"
}

status=0
report() {  # label, ours ms, theirs ms, goal ratio, entries
    local ratio per_entry verdict
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    per_entry=$(awk -v a="$2" -v n="$5" 'BEGIN { printf "%.2f", a * 1000 / n }')
    verdict=$(awk -v r="$ratio" -v g="$4" 'BEGIN { print (r <= g) ? "ok" : "MISSED" }')
    [ "$verdict" = ok ] || status=1
    printf '%-6s N=%-6s ondrel %8.2f ms  host %8.2f ms  ratio %5.2fx (goal <= %sx) %s  %6.2f us/entry\n' \
        "$1" "$5" "$2" "$3" "$ratio" "$4" "$verdict" "$per_entry"
}

for count in 1000 10000; do
    dir="$work/drive_$count"
    bash "$work/make_files.sh" "$dir" "$count"

    hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/files.json" \
        "bash -c 'cd \"$dir\" && \"$binary\" < \"$work/files.keys\" > /dev/null'" \
        "bash -c 'ls -U \"$dir\" > /dev/null'" > /dev/null 2> "$work/hyperfine.log" ||
        { cat "$work/hyperfine.log"; exit 1; }
    report files "$(median_ms "$work/files.json" 0)" "$(median_ms "$work/files.json" 1)" 3 "$count"

    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/del.json" \
        --prepare "bash \"$work/make_files.sh\" \"$dir\" $count" \
        "bash -c 'cd \"$dir\" && \"$binary\" < \"$work/del.keys\" > /dev/null'" \
        "bash -c 'find \"$dir\" -maxdepth 1 -type f -delete'" > /dev/null 2> "$work/hyperfine.log" ||
        { cat "$work/hyperfine.log"; exit 1; }
    report del "$(median_ms "$work/del.json" 0)" "$(median_ms "$work/del.json" 1)" 2 "$count"

    # The listing must really have been made, and the deletion must have emptied the directory.
    bash "$work/make_files.sh" "$dir" "$count"
    listed=$(cd "$dir" && "$binary" < "$work/files.keys" | grep -c 'Bytes free' || true)
    if [ "$listed" -ne 1 ]; then
        echo "files N=$count wrote no free-space line"
        status=1
    fi
    (cd "$dir" && "$binary" < "$work/del.keys" > /dev/null)
    left=$(find "$dir" -maxdepth 1 -type f | wc -l)
    if [ "$left" -ne 0 ]; then
        echo "del N=$count left $left files behind"
        status=1
    fi
done
exit $status
