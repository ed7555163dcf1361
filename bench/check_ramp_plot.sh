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
# Ten steps, each of a tenth of the messages at 100,000/s, from
# 2027-01-03T09:50:00Z, 2 s apart; each line written 150 to 1150 µs after
# its intended time.
make_run() {
  local n=$1 out=$2
  awk -v n="$n" -v ramp="$out.ramp" -v burst="$out.burst" -v logf="$out.log" 'BEGIN {
    per = n / 10; start = 1798969800; rate = 100000
    for (s = 0; s < 10; s++) {
      first = s * per + 1
      t0 = start + s * (per / rate + 2)
      printf "step %d: rate %d/s, start %d.000000, numbers %d to %d, sent %d, behind 0.000000 s at worst, blocked 0.000000 s in all\n", s + 1, rate, t0, first, first + per - 1, per > ramp
      if (s < 9) printf "pause 2.000 s before step %d\n", s + 2 > ramp
      printf "%d messages sent in burst, total %d messages sent\n", per, first + per - 1 > burst
      for (k = 0; k < per; k++) {
        us = k * 10 + 150 + (k * 7919) % 1000
        sec = t0 + int(us / 1000000); frac = us % 1000000
        d = sec - start + 35400
        printf "2027-01-03T%02d:%02d:%02d.%06d+00:00 vm ramp: test message %d\n", int(d / 3600), int(d / 60) % 60, d % 60, frac, first + k > logf
      }
    }
  }'
}
make_run "$lines" "$dir/a"
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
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
