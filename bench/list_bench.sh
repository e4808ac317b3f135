#!/usr/bin/env bash
# "list" of a 2,000-line file of 80-character lines in a terminal (tmux, 80 x 25): every byte the
# program sends to the terminal is captured, from its start to its end. Goal: at most 1.15x the
# bytes of the file's text, for the median of several runs (the count depends a little on when
# the screen is refreshed during the listing). Each line costs a busy pause, so a listing takes
# some seconds by design.
# Usage: list_bench.sh ONDREL_BINARY
set -eu
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # the program starts elsewhere
work=$(mktemp -d)
socket="ondrel-list-bench-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/drive"
# Each line holds 80 characters: a full row of the screen.
awk 'BEGIN { for (i = 1; i <= 2000; i++) printf "line %04d of the listing, with words enough to fill the whole row of the screen.\r\n", i }' \
  > "$work/drive/LIST.TXT"
text_bytes=$(tr -d '\r\n' < "$work/drive/LIST.TXT" | wc -c)

# One run: the program starts only once its output is being captured; prints the bytes sent.
measure_once() {
  rm -f "$work/sent"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/drive" \
    "read go; exec '$binary'"
  tmux -L "$socket" pipe-pane -o "cat > '$work/sent'"
  tmux -L "$socket" send-keys Enter
  sleep 1
  tmux -L "$socket" send-keys 'list list.txt' Enter
  # Wait for the last line and the prompt after it.
  for _ in $(seq 1 600); do
    if tmux -L "$socket" capture-pane -p | grep -q 'line 2000 of'; then break; fi
    sleep 0.1
  done
  sleep 0.5
  tmux -L "$socket" send-keys 'exit' Enter
  for _ in $(seq 1 50); do
    tmux -L "$socket" has-session 2>/dev/null || break
    sleep 0.1
  done
  tmux -L "$socket" kill-server 2>/dev/null || true
  wc -c < "$work/sent"
}

# The bytes depend on when the screen is refreshed during the listing, so several runs.
runs=${LIST_BENCH_RUNS:-5}
for _ in $(seq 1 "$runs"); do
  measure_once
done | sort -n > "$work/counts"
median=$(awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' "$work/counts")
least=$(head -1 "$work/counts")
most=$(tail -1 "$work/counts")
ratio=$(awk -v a="$median" -v b="$text_bytes" 'BEGIN { printf "%.3f", a / b }')
echo "list of 2,000 lines of 80 characters in a terminal ($runs runs): median $median bytes sent" \
  "(least $least, most $most) for $text_bytes bytes of text, ratio ${ratio}x (goal <= 1.15x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.15) }'
