#!/usr/bin/env bash
# The cost of following: the checker's CPU time (user + system) while it
# follows a run as it is written, against its CPU time reading the same
# finished files afterwards; and the lag of each burst as it saw it.
#
# Two runs, rounds times each (default 5), on a Release build:
#   rsyslog    the tool at full speed (-b SECONDS, -n 3 bursts, -s 0) to a
#              private rsyslog writing an RFC 3339 file, its report piped
#              into the follower (the run as the docs show it);
#   writer     a log of LINES lines (default 3000000, 3 bursts) appended
#              in 1 MiB pieces as fast as cat writes them, each burst's
#              report line after its lines: faster than any daemon writes,
#              so that the follower's own cost shows.
# Prints Markdown. Needs root (or user namespaces) for the private /dev/log.
#
# usage: bench/check_follow.sh [rounds] [seconds] [lines]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
seconds=${2:-2}
lines=${3:-3000000}
build=$top/build-bench

if [ -z "${SYSLOG_BURST_PRIVATE_DEV:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc)" --target syslog-burst syslog-burst-check >/dev/null || exit 1
fi
tool=$build/syslog-burst
check=$build/syslog-burst-check
. "$top/tests/lib/private_daemon.sh"
enter_private_dev "$@"

# cpu COMMAND...: runs COMMAND (its standard input and output as given)
# and prints its user + system CPU time in milliseconds on descriptor 3:
# perf's task clock (to the microsecond) where perf can count, else GNU
# time's (to 10 ms).
if perf stat -x, -e task-clock -o /dev/null true 2>/dev/null; then
  cpu() {
    perf stat -x, -e task-clock -o "$work/time" "$@"
    local status=$?
    awk -F, '$3 == "task-clock" { printf "%.1f\n", $1 }' "$work/time" >&3
    return "$status"
  }
else
  cpu() {
    /usr/bin/time -f '%U %S' -o "$work/time" "$@"
    local status=$?
    awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/time" >&3
    return "$status"
  }
fi

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
lowest() { printf '%s\n' "$@" | sort -n | head -1; }
highest() { printf '%s\n' "$@" | sort -n | tail -1; }

# row NAME MESSAGES FOLLOW-MS... -- READ-MS...: a table row of medians and ratios.
row() {
  local name=$1 messages=$2
  shift 2
  local follow=() read=() ratios=() i
  while [ "$1" != -- ]; do
    follow+=("$1")
    shift
  done
  shift
  read=("$@")
  for i in "${!follow[@]}"; do
    ratios+=("$(awk -v f="${follow[$i]}" -v r="${read[$i]}" 'BEGIN { printf "%.2f", (r > 0 ? f / r : 0) }')")
  done
  echo "| $name | $messages | $(median "${follow[@]}") | $(lowest "${follow[@]}")-$(highest "${follow[@]}") |" \
    "$(median "${read[@]}") | $(lowest "${read[@]}")-$(highest "${read[@]}") | $(median "${ratios[@]}") |"
}

log=$work/follow.log
start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
rsyslog_follow=()
rsyslog_read=()
lags=()
messages=0
for round in $(seq "$rounds"); do
  : >"$log"
  tag=follow$round
  { "$tool" -t "$tag" -b "$seconds" -n 3 -s 0 | tee "$work/report" |
    cpu "$check" --follow --settle 1 -t "$tag" -r - "$log" >"$work/out"; } 3>"$work/follow.ms"
  rsyslog_follow+=("$(cat "$work/follow.ms")")
  grep -q '^result: ok' "$work/out" || echo "round $round: the followed run was not ok" >&2
  cpu "$check" -t "$tag" -r "$work/report" "$log" >"$work/after" 3>"$work/read.ms"
  rsyslog_read+=("$(cat "$work/read.ms")")
  cmp -s "$work/after" <(sed -n '/^lines read:/,$p' "$work/out") ||
    echo "round $round: the summaries differ" >&2
  messages=$(sed -n 's/^received: \([0-9]*\) .*/\1/p' "$work/after")
  while read -r lag; do lags+=("$lag"); done < <(sed -n 's/^burst [0-9]* lag: \([0-9.]*\) s$/\1/p' "$work/out")
done
stop_daemon

# The writer's log, made once: three bursts of lines/3 messages.
per=$((lines / 3))
awk -v per="$per" 'BEGIN {
  for (i = 1; i <= 3 * per; i++)
    printf "2026-12-24T10:00:%02d.%06d+00:00 vm load: test message %d\n", int(i / 1000000) % 60, i % 1000000, i
}' >"$work/whole.log"
for b in 1 2 3; do
  sed -n "$(((b - 1) * per + 1)),$((b * per))p" "$work/whole.log" >"$work/part$b.log"
done
writer_follow=()
writer_read=()
for round in $(seq "$rounds"); do
  : >"$log"
  : >"$work/report"
  {
    cpu "$check" --follow --settle 1 -t load -r "$work/report" "$log" >"$work/out" &
    for b in 1 2 3; do
      dd if="$work/part$b.log" bs=1M status=none >>"$log"
      echo "$per messages sent in burst, total $((b * per)) messages sent" >>"$work/report"
      [ "$b" -lt 3 ] && echo "$((3 - b)) iteration(s) remain; sleeping 0 sec." >>"$work/report"
    done
    wait
  } 3>"$work/follow.ms"
  writer_follow+=("$(cat "$work/follow.ms")")
  cpu "$check" -t load -r "$work/report" "$log" >"$work/after" 3>"$work/read.ms"
  writer_read+=("$(cat "$work/read.ms")")
  cmp -s "$work/after" <(sed -n '/^lines read:/,$p' "$work/out") ||
    echo "writer round $round: the summaries differ" >&2
done

echo "| run | messages | follow, CPU ms (median) | min-max | read after, CPU ms (median) | min-max | follow / read (median of rounds) |"
echo "| --- | --- | --- | --- | --- | --- | --- |"
row "rsyslog, the tool -b $seconds -n 3 -s 0" "$messages" "${rsyslog_follow[@]}" -- "${rsyslog_read[@]}"
row "writer, 1 MiB appends" "$((3 * per))" "${writer_follow[@]}" -- "${writer_read[@]}"
echo
echo "Lag of the rsyslog runs' bursts ($((3 * rounds)) bursts): median $(median "${lags[@]}") s, max $(highest "${lags[@]}") s."
