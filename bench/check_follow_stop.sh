#!/usr/bin/env bash
# How soon a follower answers INT: the time from the signal to its exit,
# the summary written, while it reads what takes long to read -- a sparse
# file of SIZE (default 16G, its holes read as zeros) and a pipe whose
# writer sends a line every half second and never closes it -- rounds
# times each (default 5), on a Release build. Prints Markdown.
#
# usage: bench/check_follow_stop.sh [rounds] [size] [checker]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
size=${2:-16G}
build=$top/build-bench
check=${3:-}
if [ -z "$check" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc)" --target syslog-burst-check >/dev/null || exit 1
  check=$build/syslog-burst-check
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s "$size" "$work/sparse" || exit 1
printf '100 messages sent in burst, total 100 messages sent\n1 iteration(s) remain; sleeping 1 sec.\n' >"$work/report"
mkfifo "$work/pipe"

# stop_ms KIND: starts the checker on KIND, lets it read for a second,
# sends INT and prints the milliseconds until it has exited.
stop_ms() {
  local writer=
  if [ "$1" = sparse ]; then
    "$check" --follow -t load -r "$work/report" "$work/sparse" >"$work/out" 2>"$work/err" &
  else
    {
      for ((i = 1; ; i++)); do
        echo "2026-12-24T10:00:00.000000+00:00 vm load: test message $i"
        sleep 0.5
      done
    } >"$work/pipe" 2>/dev/null &
    writer=$!
    "$check" --follow -t load -r "$work/report" <"$work/pipe" >"$work/out" 2>"$work/err" &
  fi
  local checker=$!
  sleep 1
  local from
  from=$(date +%s%N)
  kill -INT "$checker"
  wait "$checker"
  echo $((($(date +%s%N) - from) / 1000000))
  [ -n "$writer" ] && kill "$writer" 2>/dev/null && wait "$writer" 2>/dev/null
  grep -q '^result: ' "$work/out" || echo "  (no summary after the stop)" >&2
}

echo "| input | rounds | INT to exit, ms (median) | min-max |"
echo "| --- | --- | --- | --- |"
for kind in sparse pipe; do
  times=()
  for ((r = 0; r < rounds; r++)); do times+=("$(stop_ms "$kind")"); done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  median=$(echo "$sorted" | sed -n "$(((rounds + 1) / 2))p")
  label=$([ "$kind" = sparse ] && echo "a sparse file of $size" || echo "a pipe, a line every 0.5 s")
  echo "| $label | $rounds | $median | $(echo "$sorted" | head -n 1)-$(echo "$sorted" | tail -n 1) |"
done
