#!/usr/bin/env bash
# syslog-burst-check reading a collector's log for 1 sender and for many:
# the cost of a line should not grow with the number of senders (a host
# lookup per line, not a scan of the senders), and memory should grow with
# what each sender needs, not with the log. Each log is in RSYSLOG_FileFormat,
# the senders' lines taking turns as a collector writes them ("TIME hostK
# hostK: test message N"), one report per sender; the checker reads it with
# --senders. Per number of senders (1, 64, 1000, 10000, each with its own
# count of messages a sender), in one run:
#   - wc -l's median wall time over the log, and the checker's, and its
#     nanoseconds a line;
#   - callgrind's instructions a line (repeatable, whatever the machine's
#     load), the difference between a log of about ILINES lines and one
#     of twice as many, so that start-up and the summary fall out;
#   - the wall time and the instructions of a run over an empty log: the
#     start-up for that many senders (reading the senders file and the
#     reports, start_check) and the summary; and start_check's own
#     instructions;
#   - the maximum resident set of a run over the log.
# The one-sender row is also read with -t and -r (the one-sender path),
# for comparison.
# usage: bench/check_fleet.sh path/to/syslog-burst-check [rounds] [folder] [scale]
#   rounds: timed runs a row (median), 3; folder: where the logs are made, /dev/shm;
#   scale: the messages a sender are divided by it (1: the full sizes below,
#   a 100M-line log at 10000 senders, about 7 GB in folder).
set -euo pipefail
check=$1
rounds=${2:-3}
folder=${3:-/dev/shm}
scale=${4:-1}
ilines=${ILINES:-1000000}
work=$(mktemp -d -p "$folder" check_fleet.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Senders, and the messages each sends, of the timed logs.
fleets=("1 10000000" "64 156250" "1000 17000" "10000 10000")

# make_fleet SENDERS MESSAGES LOG: the log, the reports and the senders file.
make_fleet() {
  local senders=$1 per=$2 log=$3
  awk -v s="$senders" -v per="$per" -v dir="$work" 'BEGIN {
      for (i = 1; i <= per; i++)
        for (h = 0; h < s; h++)
          printf "2026-12-22T10:00:%02d.%06d+00:00 host%d host%d: test message %d\n",
            int(i / 100000) % 60, i % 1000000, h, h, i
      for (h = 0; h < s; h++) {
        report = dir "/host" h ".report"
        printf "%d messages sent in burst, total %d messages sent\n", per, per > report
        close(report)
        printf "host%d host%d %s/host%d.report\n", h, h, dir, h > (dir "/senders")
      }
      close(dir "/senders")
    }' >"$log"
  cat "$log" >/dev/null
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# wall_us ARGS...: the median wall time of rounds runs, in microseconds.
wall_us() {
  local times=() r start end
  for ((r = 0; r < rounds; r++)); do
    start=$(date +%s%N)
    "$@" >/dev/null || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | median
}

# The checker's exit status is not looked at: over an empty log it says
# that nothing arrived.
instructions() {
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true; } |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

setup_instructions() {
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='start_check*' \
    "$@" 2>&1 >/dev/null || true; } | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# per_line LABEL SENDERS ARGS...: callgrind's instructions a line of the
# checker with ARGS, from logs of about ilines lines and twice as many.
per_line() {
  local senders=$1 per a b la lb
  shift
  per=$(((ilines + senders - 1) / senders))
  make_fleet "$senders" "$per" "$work/ilog"
  la=$(wc -l <"$work/ilog")
  a=$(instructions "$check" "$@" "$work/ilog")
  make_fleet "$senders" $((2 * per)) "$work/ilog"
  lb=$(wc -l <"$work/ilog")
  b=$(instructions "$check" "$@" "$work/ilog")
  rm -f "$work/ilog"
  echo "scale=1; ($b - $a) / ($lb - $la)" | bc -l
}

echo "| senders | messages each | lines | wc -l, ms | checker, ms | ns a line | instructions a line | empty log, ms | empty log, instructions | start_check, instructions | max RSS KiB |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
for fleet in "${fleets[@]}"; do
  read -r senders per <<<"$fleet"
  per=$(((per + scale - 1) / scale))
  args=(--senders "$work/senders")
  # The reports and senders file of the instructions' logs are made anew
  # for the timed log after.
  ipl=$(per_line "$senders" "${args[@]}")
  one_ipl=""
  [ "$senders" != 1 ] || one_ipl=$(per_line 1 -t host0 -r "$work/host0.report")
  make_fleet "$senders" "$per" "$work/log"
  lines=$(wc -l <"$work/log")
  : >"$work/empty"
  wc_us=$(wall_us wc -l "$work/log")
  rows=("$senders|$ipl|${args[*]}")
  [ "$senders" != 1 ] || rows+=("1 (-t, -r)|$one_ipl|-t host0 -r $work/host0.report")
  for row in "${rows[@]}"; do
    IFS='|' read -r label ipl_row row_args <<<"$row"
    read -ra a <<<"$row_args"
    us=$(wall_us taskset -c 0,1 "$check" "${a[@]}" "$work/log")
    empty_us=$(wall_us taskset -c 0,1 "$check" "${a[@]}" "$work/empty")
    empty_ins=$(instructions "$check" "${a[@]}" "$work/empty")
    setup_ins=$(setup_instructions "$check" "${a[@]}" "$work/empty")
    rss=$({ /usr/bin/time -f %M taskset -c 0,1 "$check" "${a[@]}" "$work/log" >/dev/null || true; } 2>&1 | tail -n 1)
    printf '| %s | %d | %d | %.1f | %.1f | %.1f | %s | %.1f | %d | %d | %d |\n' "$label" "$per" \
      "$lines" "$(echo "$wc_us / 1000" | bc -l)" "$(echo "$us / 1000" | bc -l)" \
      "$(echo "$us * 1000 / $lines" | bc -l)" "$ipl_row" "$(echo "$empty_us / 1000" | bc -l)" \
      "$empty_ins" "$setup_ins" "$rss"
  done
  rm -f "$work/log" "$work"/*.report
done
