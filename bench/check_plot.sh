#!/usr/bin/env bash
# The checker's cost of --plot: the same RFC 3339 log of one sender (ten
# bursts, every message in order) read against the tool's report with and
# without a picture; callgrind's instructions (both threads, median of
# RUNS) of each, and the wall times of ROUNDS runs taking turns, their
# median and the median of the per-round ratios.
# usage: bench/check_plot.sh path/to/syslog-burst-check [lines] [runs] [rounds]
set -euo pipefail
check=$1
lines=${2:-2000000}
runs=${3:-3}
rounds=${4:-15}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n="$lines" -v report="$dir/report" 'BEGIN {
  per = n / 10
  for (s = 0; s < 10; s++)
    printf "%d messages sent in burst, total %d messages sent\n", per, (s + 1) * per > report
  for (i = 1; i <= n; i++) {
    us = i * 10
    printf "2027-01-03T09:%02d:%02d.%06d+00:00 vm load: test message %d\n", 50 + int(us / 60000000), int(us / 1000000) % 60, us % 1000000, i
  }
}' >"$dir/log"
cat "$dir/log" >/dev/null
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
plain=("$check" -t load -r "$dir/report" "$dir/log")
plotted=("$check" -t load -r "$dir/report" "--plot=$dir/picture.svg" "$dir/log")
on=()
off=()
for _ in $(seq "$runs"); do
  on+=("$(instructions "${plotted[@]}")")
  off+=("$(instructions "${plain[@]}")")
done
m_on=$(median "${on[@]}")
m_off=$(median "${off[@]}")
echo "lines: $lines"
echo "--plot: $m_on instructions (${on[*]}), $(awk -v i="$m_on" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "without: $m_off instructions (${off[*]}), $(awk -v i="$m_off" -v n="$lines" 'BEGIN { printf "%.1f", i / n }') a line"
echo "instructions, --plot / without: $(awk -v a="$m_on" -v b="$m_off" 'BEGIN { printf "%.4f", a / b }')"
us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
t_on=()
t_off=()
ratios=()
for _ in $(seq "$rounds"); do
  a=$(us "${plotted[@]}")
  b=$(us "${plain[@]}")
  t_on+=("$a")
  t_off+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
done
echo "wall, median of $rounds: --plot $(median "${t_on[@]}") us, without $(median "${t_off[@]}") us; median ratio $(median "${ratios[@]}")"
