#!/usr/bin/env bash
# The tool's send rate next to the bare client loop and logger, on the same
# private receiver, in one run; then the tool's own cost in instructions, its
# peak memory, its deadline overrun and the checker's reading speed, also
# over logs of every size and number width on one CPU and two.
# Prints Markdown. Needs root (or user namespaces) for the private /dev/log.
#
# usage: bench/run.sh [pairs] [seconds] [logger-count]
# Needs rsyslog, valgrind, GNU time, bc and util-linux (taskset, logger).
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-5}
seconds=${2:-2}
logger_count=${3:-200000}
build=$top/build-bench

if [ -z "${SYSLOG_BURST_PRIVATE_DEV:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSYSLOG_BURST_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1
fi
tool=$build/syslog-burst
check=$build/syslog-burst-check
reference=$build/bench/reference_loop
drain=$build/bench/drain
. "$top/tests/lib/private_daemon.sh"
enter_private_dev "$@"

# Sender and receiver on different CPUs where there are enough.
if [ "$(nproc)" -ge 3 ]; then
  send_cpu=(taskset -c 1)
  receive_cpu=(taskset -c 2)
  pinning="sender on CPU 1, receiver on CPU 2"
else
  send_cpu=()
  receive_cpu=()
  pinning="not pinned (fewer than 3 CPUs)"
fi

now_ns() { date +%s%N; }

received_lines=
start_receiver() { # rsyslog|drain
  out=$work/$1.out
  rm -f "$out"
  if [ "$1" = rsyslog ]; then
    command -v rsyslogd >/dev/null || skip_or_fail "rsyslogd is not installed"
    printf 'global(workDirectory="%s")\nmodule(load="imuxsock" SysSock.RateLimit.Interval="0")\n*.* action(type="omfile" file="%s" template="RSYSLOG_TraditionalFileFormat")\n' \
      "$work" "$out" >"$work/rsyslog.conf"
    rm -f /dev/log
    "${receive_cpu[@]}" rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslog.pid" &
  else
    rm -f /dev/log
    "${receive_cpu[@]}" "$drain" unix /dev/log "$out" 2>/dev/null &
  fi
  daemon_pid=$!
  wait_for_socket /dev/log "$daemon_pid" || { echo "receiver did not start" >&2; exit 1; }
}

# settle FILE: until FILE stops growing for half a second.
settle() {
  local last=-1 size
  while :; do
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    [ "$size" = "$last" ] && return
    last=$size
    sleep 0.5
  done
}

# one_run RECEIVER SENDER TAG: runs one sender, prints "rate loss".
one_run() {
  local receiver=$1 sender=$2 tag=$3 start end report=$work/$3.report
  start=$(now_ns)
  case "$sender" in
    tool) "${send_cpu[@]}" "$tool" -t "$tag" -b "$seconds" >"$report" ;;
    loop) "${send_cpu[@]}" "$reference" "$seconds" 5 "$tag" >"$report" ;;
    logger)
      seq -f 'test message %.0f' 1 "$logger_count" | "${send_cpu[@]}" logger -t "$tag" -p kern.notice
      printf '%s messages sent in burst, total %s messages sent\n' "$logger_count" "$logger_count" >"$report"
      ;;
  esac
  end=$(now_ns)
  # The receiver's file is flushed as it goes (rsyslog) or at the end (drain).
  if [ "$receiver" = drain ]; then
    kill -TERM "$daemon_pid"
    wait "$daemon_pid" 2>/dev/null
    daemon_pid=
  else
    wait_for_messages "$out" "$tag" "$(report_total "$report")" || true
    settle "$out"
  fi
  local json
  json=$("$check" -j -t "$tag" -r "$report" "$out")
  local received sent
  received=$(json_field received <<<"$json")
  sent=$(json_field sent <<<"$json")
  awk -v r="$received" -v s="$sent" -v ns=$((end - start)) \
    'BEGIN {printf "%.0f %d\n", r / (ns / 1e9), s - r}'
  [ "$receiver" = drain ] && start_receiver drain
}

echo "## Send rate"
echo
echo "$(nproc) CPUs, $pinning; $pairs rounds of tool, loop, logger in turn (the order rotating);"
echo "tool: syslog-burst -b $seconds; loop: bench/reference_loop $seconds; logger: $logger_count lines"
echo "from a pipe. Rate: messages received per second of the sender's wall time."
echo
echo "| receiver | sender | median msg/s | min | max | lost (all runs) | median ratio to loop |"
echo "| --- | --- | --- | --- | --- | --- | --- |"
for receiver in drain rsyslog; do
  start_receiver "$receiver"
  senders=(tool loop logger)
  for round in $(seq "$pairs"); do
    for s in "${senders[@]}"; do
      one_run "$receiver" "$s" "$receiver$s$round" >"$work/$receiver.$s.$round"
    done
    senders=("${senders[@]:1}" "${senders[0]}")
  done
  stop_daemon
  for s in tool loop logger; do
    rates=$(for r in $(seq "$pairs"); do cut -d' ' -f1 "$work/$receiver.$s.$r"; done)
    lost=$(for r in $(seq "$pairs"); do cut -d' ' -f2 "$work/$receiver.$s.$r"; done | paste -sd+ | bc)
    ratios=$(for r in $(seq "$pairs"); do
      awk -v a="$(cut -d' ' -f1 "$work/$receiver.$s.$r")" -v b="$(cut -d' ' -f1 "$work/$receiver.loop.$r")" \
        'BEGIN {printf "%.3f\n", a / b}'
    done)
    echo "| $receiver | $s | $(median <<<"$rates") | $(sort -g <<<"$rates" | head -n 1) | $(sort -g <<<"$rates" | tail -n 1) | $lost | $(median <<<"$ratios") |"
  done
done

echo
echo "## Instructions (callgrind), 10000 messages each, to the drain receiver"
echo
start_receiver drain
cg() { # NAME COMMAND...: total instructions and those inside syslog(), inclusive
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" >/dev/null 2>&1
  local total syslog_in
  total=$(callgrind_annotate "$work/$name.cg" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
  # A fortified build calls __syslog_chk in place of syslog.
  syslog_in=$(callgrind_annotate --inclusive=yes "$work/$name.cg" 2>/dev/null |
    grep -E ':(__)?syslog(_chk)?( |$)' | head -n 1 | sed 's/^ *\([0-9,]*\) .*/\1/' | tr -d ,)
  echo "$total ${syslog_in:-0}"
}
read -r tool_total tool_syslog < <(cg tool "$tool" -t cgtool -b 0 -n 100 -s 0)
read -r loop_total loop_syslog < <(cg loop "$reference" -c 10000 5 cgloop)
stop_daemon
awk -v tt="$tool_total" -v ts="$tool_syslog" -v lt="$loop_total" -v ls="$loop_syslog" 'BEGIN {
  printf "| program | instructions | in syslog() | outside syslog() | outside, per message |\n"
  printf "| --- | --- | --- | --- | --- |\n"
  printf "| syslog-burst -b 0 -n 100 -s 0 | %d | %d | %d | %.1f |\n", tt, ts, tt - ts, (tt - ts) / 10000
  printf "| reference_loop -c 10000 | %d | %d | %d | %.1f |\n", lt, ls, lt - ls, (lt - ls) / 10000
  printf "\nTool over loop: %.4f. The tool'"'"'s own instructions per message beyond the loop'"'"'s: %.1f, %.3f%% of the client'"'"'s %.0f.\n",
    tt / lt, ((tt - ts) - (lt - ls)) / 10000, 100 * ((tt - ts) - (lt - ls)) / ts, ts / 10000
}'

echo
echo "## Peak memory"
echo
start_receiver drain
rss() { # GNU time's maximum resident set size, in KiB
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  cat "$work/rss"
}
echo "| run | peak RSS, KiB |"
echo "| --- | --- |"
echo "| syslog-burst -b 0 (100 messages) | $(rss "$tool" -t rss1 -b 0) |"
echo "| syslog-burst -b 10 | $(rss "$tool" -t rss2 -b 10) |"
echo "| syslog-burst -b 30 | $(rss "$tool" -t rss3 -b 30) |"
echo "| syslog-burst -b 2 -n 5 -s 0 | $(rss "$tool" -t rss4 -b 2 -n 5 -s 0) |"
stop_daemon

echo
echo "## Deadline overrun (bench/overrun_bench 5 1, to rsyslog)"
echo
start_receiver rsyslog
"${send_cpu[@]}" "$build/bench/overrun_bench" 5 1
stop_daemon

echo
echo "## Checker reading speed"
echo
"$top/bench/check_speed.sh" "$check"
echo
"$build/bench/check_bench" --benchmark_format=console 2>/dev/null | grep -E '^BM_'
echo
echo "## Checker speed over sizes and number widths (bench/check_scale.sh)"
echo
"$top/bench/check_scale.sh" "$check"
