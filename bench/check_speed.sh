#!/usr/bin/env bash
# syslog-burst-check against wc -l on the same generated log: best of five
# wall-clock runs of each, from the page cache.
# usage: bench/check_speed.sh path/to/syslog-burst-check [lines]
set -euo pipefail
check=$1
lines=${2:-5000000}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
awk -v n="$lines" 'BEGIN {
  for (i = 1; i <= n; i++) {
    if (i % 50 == 0) printf "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message %d]\n", i - 1
    else if (i % 97 == 0) print "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)"
    else printf "Dec 22 02:30:02 vm load: test message %d\n", i
  }
}' >"$log"
best() {
  local best=
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
wc_ms=$(best wc -l "$log")
check_ms=$(best "$check" -t load -i 2 "$log")
size=$(du -m "$log" | cut -f1)
echo "| reader | lines | MiB | best of 5, ms | lines per second |"
echo "| --- | --- | --- | --- | --- |"
echo "| wc -l | $lines | $size | $wc_ms | $((lines * 1000 / (wc_ms > 0 ? wc_ms : 1))) |"
echo "| syslog-burst-check -t load -i 2 | $lines | $size | $check_ms | $((lines * 1000 / (check_ms > 0 ? check_ms : 1))) |"
