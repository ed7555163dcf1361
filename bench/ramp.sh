#!/usr/bin/env bash
# The paced sender's steadiness and cost: syslog-burst-ramp at the drain
# receiver, one step at each rate from 100/s to 400,000/s, with what arrived
# counted a second at a time (from the client's own time stamps, whole
# seconds); then its instructions a message against the bare client loop,
# both at full rate. Prints Markdown. Needs root (or user namespaces) for
# the private /dev/log, valgrind and util-linux (taskset).
#
# usage: bench/ramp.sh [seconds-a-step] [rate ...]
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
# Not shifted: the private /dev/log runs this script again with "$@".
rates=("${@:2}")
[ "${#rates[@]}" -gt 0 ] || rates=(100 1000 10000 100000 200000 300000 400000)
build=$top/build-bench

if [ -z "${SYSLOG_BURST_PRIVATE_DEV:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSYSLOG_BURST_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null || exit 1
  cmake --build "$build" -j 4 --target syslog-burst-ramp reference_loop drain >/dev/null || exit 1
fi
ramp=$build/syslog-burst-ramp
reference=$build/bench/reference_loop
drain=$build/bench/drain
. "$top/tests/lib/private_daemon.sh"
enter_private_dev "$@"

if [ "$(nproc)" -ge 3 ]; then
  send_cpu=(taskset -c 1)
  receive_cpu=(taskset -c 2)
  pinning="sender on CPU 1, receiver on CPU 2"
else
  send_cpu=()
  receive_cpu=()
  pinning="not pinned (fewer than 3 CPUs)"
fi

start_drain() {
  out=$work/drain.out
  rm -f "$out" /dev/log
  "${receive_cpu[@]}" "$drain" unix /dev/log "$out" 2>/dev/null &
  daemon_pid=$!
  wait_for_socket /dev/log "$daemon_pid" || { echo "the drain did not start" >&2; exit 1; }
}
stop_drain() {
  kill -TERM "$daemon_pid"
  wait "$daemon_pid" 2>/dev/null
  daemon_pid=
}

echo "## Paced sending (syslog-burst-ramp)"
echo
echo "$(nproc) CPUs, $pinning; one step of $seconds s at each rate, to the drain receiver."
echo "Received: every message, counted by the drain. Per second: the messages of each whole"
echo "second inside the step (the first and last, partly in it, left out), by the client's"
echo "time stamp; their mean against the offered rate, and their spread (standard deviation"
echo "over the mean). Behind and blocked: the step line's."
echo
echo "| offered msg/s | sent | received | per-second mean | mean vs offered | spread | behind at worst | blocked |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
for rate in "${rates[@]}"; do
  start_drain
  line=$("${send_cpu[@]}" "$ramp" --rates="$rate" --step="$seconds" -t "r$rate" --no-progress)
  stop_drain
  sent=$(sed -nE 's/.*, sent ([0-9]+),.*/\1/p' <<<"$line")
  behind=$(sed -nE 's/.*behind ([0-9.]+) s at worst.*/\1/p' <<<"$line")
  blocked=$(sed -nE 's/.*blocked ([0-9.]+) s.*/\1/p' <<<"$line")
  # "<5>Jan  3 10:00:00 r100: test message 1": the time stamp is the 3rd field.
  awk -v rate="$rate" -v sent="$sent" -v behind="$behind" -v blocked="$blocked" '
    { count[$3]++; if (!($3 in seen)) { seen[$3] = 1; order[n++] = $3 } total++ }
    END {
      for (i = 1; i < n - 1; i++) { c = count[order[i]]; sum += c; sq += c * c; m++ }
      if (m == 0) { printf "| %d | %d | %d | - | - | - | %s s | %s s |\n", rate, sent, total, behind, blocked; exit }
      mean = sum / m; sd = sqrt(sq / m - mean * mean)
      printf "| %d | %d | %d | %.1f | %+.3f%% | %.3f%% | %s s | %s s |\n",
        rate, sent, total, mean, 100 * (mean - rate) / rate, 100 * sd / mean, behind, blocked
    }' "$out"
done

echo
echo "## The paced sender's instructions (callgrind), 10000 messages each, to the drain receiver"
echo
echo "The ramp at 10,000,000/s (always behind its schedule, so sending back to back:"
echo "its clock read and schedule for each message, nothing slept) against the bare loop."
echo
start_drain
cg() { # NAME COMMAND...: total instructions and those inside syslog(), inclusive
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" >/dev/null 2>&1
  local total syslog_in
  total=$(callgrind_annotate "$work/$name.cg" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
  syslog_in=$(callgrind_annotate --inclusive=yes "$work/$name.cg" 2>/dev/null |
    grep -E ':(__)?syslog(_chk)?( |$)' | head -n 1 | sed 's/^ *\([0-9,]*\) .*/\1/' | tr -d ,)
  echo "$total ${syslog_in:-0}"
}
read -r ramp_total ramp_syslog < <(cg ramp "$ramp" --rates=10000000 --step=0.001 -t cgramp --no-progress)
read -r loop_total loop_syslog < <(cg loop "$reference" -c 10000 5 cgloop)
# Twice the messages: the difference is the cost of 10000 messages more,
# without either program's start.
read -r ramp2_total _ < <(cg ramp2 "$ramp" --rates=10000000 --step=0.002 -t cgramp --no-progress)
read -r loop2_total _ < <(cg loop2 "$reference" -c 20000 5 cgloop)
stop_drain
awk -v tt="$ramp_total" -v ts="$ramp_syslog" -v lt="$loop_total" -v ls="$loop_syslog" \
  -v t2="$ramp2_total" -v l2="$loop2_total" 'BEGIN {
  printf "| program | instructions | in syslog() | outside syslog() | outside, per message |\n"
  printf "| --- | --- | --- | --- | --- |\n"
  printf "| syslog-burst-ramp --rates=10000000 --step=0.001 | %d | %d | %d | %.1f |\n", tt, ts, tt - ts, (tt - ts) / 10000
  printf "| reference_loop -c 10000 | %d | %d | %d | %.1f |\n", lt, ls, lt - ls, (lt - ls) / 10000
  printf "\nRamp over loop: %.4f. The ramp'"'"'s own instructions per message beyond the loop'"'"'s: %.1f, %.3f%% of the client'"'"'s %.0f.\n",
    tt / lt, ((tt - ts) - (lt - ls)) / 10000, 100 * ((tt - ts) - (lt - ls)) / ts, ts / 10000
  printf "\nA message more (20000 messages less 10000, the start left out): ramp %.1f, loop %.1f instructions; ramp over loop %.4f.\n",
    (t2 - tt) / 10000, (l2 - lt) / 10000, (t2 - tt) / (l2 - lt)
}'
