#!/usr/bin/env bash
# The checker's cost of a ramp's latency: the same RFC 3339 log (microsecond
# stamps) read against a ramp's report, which measures every message's
# latency, and against the tool's report of the same numbers (one burst for
# each step), which does not; callgrind's instructions (both threads) for
# each, and the maximum resident memory of the ramp's reading of a log of
# LINES and of ten times LINES, to show that it stays flat.
# usage: bench/check_latency.sh path/to/syslog-burst-check [lines] [runs]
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
  on+=("$(instructions "$check" -t ramp -r "$dir/a.ramp" "$dir/a.log")")
  off+=("$(instructions "$check" -t ramp -r "$dir/a.burst" "$dir/a.log")")
done
m_on=$(median "${on[@]}")
m_off=$(median "${off[@]}")
echo "lines: $lines"
echo "latency on (ramp's report): $m_on instructions (${on[*]}), $(awk -v i="$m_on" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "latency off (tool's report): $m_off instructions (${off[*]}), $(awk -v i="$m_off" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "on / off: $(awk -v a="$m_on" -v b="$m_off" 'BEGIN { printf "%.4f", a / b }')"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "max RSS, $lines lines: $(rss "$check" -t ramp -r "$dir/a.ramp" "$dir/a.log") KiB"
rm -f "$dir/a.log"
make_run $((lines * 10)) "$dir/b"
echo "max RSS, $((lines * 10)) lines: $(rss "$check" -t ramp -r "$dir/b.ramp" "$dir/b.log") KiB"
