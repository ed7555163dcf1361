#!/usr/bin/env bash
# The checker's cost of a ramp's picture: the same RFC 3339 log
# (microsecond stamps) of a ten-step ramp read against the ramp's report
# with --plot, which keeps a small latency histogram for each second of
# the run, and without; callgrind's instructions (both threads) for each,
# the picture's size, and the maximum resident memory with --plot of a log
# of LINES and of ten times LINES (a run ten times as long), to show that
# it stays bounded.
# usage: bench/check_ramp_plot.sh path/to/syslog-burst-check [lines] [runs]
set -euo pipefail
check=$1
lines=${2:-2000000}
runs=${3:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/ramp_log.sh"
make_run "$lines" "$dir/a"
on=()
off=()
for _ in $(seq "$runs"); do
  on+=("$(instructions "$check" -t ramp -r "$dir/a.ramp" --plot="$dir/a.svg" "$dir/a.log")")
  off+=("$(instructions "$check" -t ramp -r "$dir/a.ramp" "$dir/a.log")")
done
m_on=$(median "${on[@]}")
m_off=$(median "${off[@]}")
echo "lines: $lines"
echo "with --plot: $m_on instructions (${on[*]}), $(awk -v i="$m_on" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "without: $m_off instructions (${off[*]}), $(awk -v i="$m_off" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "with / without: $(awk -v a="$m_on" -v b="$m_off" 'BEGIN { printf "%.4f", a / b }')"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "picture: $(stat -c %s "$dir/a.svg") bytes"
echo "max RSS without --plot, $lines lines: $(rss "$check" -t ramp -r "$dir/a.ramp" "$dir/a.log") KiB"
echo "max RSS with --plot, $lines lines: $(rss "$check" -t ramp -r "$dir/a.ramp" --plot="$dir/a.svg" "$dir/a.log") KiB"
rm -f "$dir/a.log"
make_run $((lines * 10)) "$dir/b"
echo "max RSS with --plot, $((lines * 10)) lines: $(rss "$check" -t ramp -r "$dir/b.ramp" --plot="$dir/b.svg" "$dir/b.log") KiB"
echo "picture: $(stat -c %s "$dir/b.svg") bytes, its note: $(grep -o 'each latency band is [^<]*' "$dir/b.svg" || echo none)"
