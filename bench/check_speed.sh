#!/usr/bin/env bash
# syslog-burst-check against wc -l on the same generated log, from the page
# cache. The two take turns, rounds times (default 9), so that both meet the
# same machine; shown are the best and the median wall-clock time of each,
# and the median of the per-round ratios.
# usage: bench/check_speed.sh path/to/syslog-burst-check [lines] [rounds]
set -euo pipefail
check=$1
lines=${2:-5000000}
rounds=${3:-9}
. "$(dirname "$0")/../tests/lib/read.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
awk -v n="$lines" 'BEGIN {
  for (i = 1; i <= n; i++) {
    if (i % 50 == 0) printf "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message %d]\n", i - 1
    else if (i % 97 == 0) print "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)"
    else printf "Dec 22 02:30:02 vm load: test message %d\n", i
  }
}' >"$log"
cat "$log" >/dev/null
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
wc_times=()
check_times=()
ratios=()
for _ in $(seq "$rounds"); do
  w=$(ms wc -l "$log")
  c=$(ms "$check" -t load -i 2 "$log")
  wc_times+=("$w")
  check_times+=("$c")
  ratios+=("$(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.2f", (c > 0 ? w / c : 0) }')")
done
sorted() { printf '%s\n' "$@" | sort -n; }
best() { sorted "$@" | head -1; }
size=$(du -m "$log" | cut -f1)
row() {
  local name=$1
  shift
  local b m
  b=$(best "$@")
  m=$(median "$@")
  echo "| $name | $lines | $size | $b | $m | $((lines * 1000 / (b > 0 ? b : 1))) |"
}
echo "| reader | lines | MiB | best, ms | median, ms | lines per second (best) |"
echo "| --- | --- | --- | --- | --- | --- |"
row "wc -l" "${wc_times[@]}"
row "syslog-burst-check -t load -i 2" "${check_times[@]}"
echo
echo "Speed of the checker as a share of wc -l's, per round (wc time / checker time), $rounds rounds:"
echo "median $(median "${ratios[@]}"), min $(best "${ratios[@]}"), max $(sorted "${ratios[@]}" | tail -1)."
