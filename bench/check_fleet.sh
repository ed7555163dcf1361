#!/usr/bin/env bash
# syslog-burst-check reading a collector's log for 1 sender and for many:
# the cost of a line should not grow with the number of senders (a host
# lookup per line, not a scan of the senders), and memory should grow with
# the senders, not with the log. Each log has LINES lines of RSYSLOG_FileFormat,
# the senders' lines taking turns ("TIME hostK hostK: test message N"), one
# report per sender; the checker reads it with --senders. Shown per number of
# senders: the median wall time of ROUNDS runs and its nanoseconds a line,
# callgrind's instructions a line (repeatable, whatever the machine's load),
# and the maximum resident set of a run; then the same for logs of four and
# eight times the lines, to show that memory stays. (Each sender's counts
# are a window of 2^20 numbers, 4 MiB, mapped all at once when its numbers
# pass 16384: memory is about 6 MB for the reading and 4 MiB a sender,
# whatever the log's length.) The one-sender row is also read
# with -t (the one-sender path), for comparison.
# usage: bench/check_fleet.sh path/to/syslog-burst-check [lines] [rounds] [folder]
set -euo pipefail
check=$1
lines=${2:-1000000}
rounds=${3:-5}
folder=${4:-/dev/shm}
work=$(mktemp -d -p "$folder" check_fleet.XXXXXX)
trap 'rm -rf "$work"' EXIT

# make_fleet SENDERS LINES: the log, the reports and the senders file.
make_fleet() {
  local senders=$1 total=$2
  awk -v s="$senders" -v n="$total" -v dir="$work" 'BEGIN {
      per = int(n / s)
      for (i = 1; i <= per; i++)
        for (h = 0; h < s; h++)
          printf "2026-12-22T10:00:%02d.%06d+00:00 host%d host%d: test message %d\n",
            int(i / 100000) % 60, i % 1000000, h, h, i
      for (h = 0; h < s; h++) {
        printf "%d messages sent in burst, total %d messages sent\n", per, per > (dir "/host" h ".report")
        printf "host%d host%d %s/host%d.report\n", h, h, dir, h > (dir "/senders")
      }
    }' >"$work/log"
  cat "$work/log" >/dev/null
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# row LABEL ARGS...: one table row for the checker run with ARGS on the log.
row() {
  local label=$1 times=() r start end ms instructions rss
  shift
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s%N)
    "$check" "$@" "$work/log" >/dev/null || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  ms=$(printf '%s\n' "${times[@]}" | median)
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$check" "$@" "$work/log" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  rss=$({ /usr/bin/time -f %M "$check" "$@" "$work/log" >/dev/null; } 2>&1 | tail -n 1)
  printf '| %s | %d | %.1f | %.1f | %d | %d |\n' "$label" "$(wc -l <"$work/log")" \
    "$(echo "$ms / 1000" | bc -l)" "$(echo "$ms * 1000 / $(wc -l <"$work/log")" | bc -l)" \
    "$((instructions / $(wc -l <"$work/log")))" "$rss"
}

echo "| senders | lines | median ms | ns a line | instructions a line | max RSS KiB |"
echo "| --- | --- | --- | --- | --- | --- |"
for senders in 1 8 64; do
  make_fleet "$senders" "$lines"
  [ "$senders" != 1 ] || row "1 (-t, -r)" -t host0 -r "$work/host0.report"
  row "$senders" --senders "$work/senders"
done
for times in 4 8; do
  make_fleet 64 $((lines * times))
  row "64, ${times}x the lines" --senders "$work/senders"
done
