#!/usr/bin/env bash
# The Windows build under wine: syslog-burst.exe next to the bare client loop
# (reference_loop.exe, the same datagrams through the same client library)
# against the drain receiver on a loopback UDP port, in alternation. Prints
# Markdown. UDP may drop what the receiver cannot take: the loss column says.
#
# usage: bench/windows.sh [pairs] [seconds]
# Needs g++-mingw-w64-x86-64, wine64, and the Linux benchmark build
# (bench/run.sh makes it) for the drain and the checker.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-5}
seconds=${2:-2}
wine=/usr/lib/wine/wine64
win=$top/build-windows-bench
build=$top/build-bench
cmake --preset windows -B "$win" -DSYSLOG_BURST_BENCHMARKS=ON >/dev/null || exit 1
cmake --build "$win" -j "$(nproc)" >/dev/null || exit 1
if [ ! -x "$build/bench/drain" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSYSLOG_BURST_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null && cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1
fi
. "$top/tests/lib/read.sh"
. "$top/tests/lib/net.sh"
work=$(mktemp -d)
drain_pid=
trap '[ -z "$drain_pid" ] || kill "$drain_pid" 2>/dev/null; WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -k 2>/dev/null; wait; rm -rf "$work"' EXIT
# wine keeps its server folder under TMPDIR: in the work folder, it goes with it.
mkdir -p "$work/tmp"
export WINEDEBUG=-all WINEPREFIX=$work/prefix TMPDIR=$work/tmp
port=$(free_port 127.0.0.1)
export SYSLOG_SERVER=127.0.0.1:$port
if [ "$(nproc)" -ge 3 ]; then send_cpu=(taskset -c 1); receive_cpu=(taskset -c 2); else send_cpu=(); receive_cpu=(); fi
"$wine" "$win/syslog-burst.exe" -x >/dev/null 2>&1  # makes the prefix

start_drain() {
  "${receive_cpu[@]}" "$build/bench/drain" udp "$port" "$work/drain.out" 2>/dev/null &
  drain_pid=$!
  sleep 0.3
}
now_ns() { date +%s%N; }

for round in $(seq "$pairs"); do
  for sender in tool loop; do
    start_drain
    start=$(now_ns)
    if [ "$sender" = tool ]; then
      "${send_cpu[@]}" "$wine" "$win/syslog-burst.exe" -t w$sender -b "$seconds" >"$work/report"
    else
      "${send_cpu[@]}" "$wine" "$win/bench/reference_loop.exe" "$seconds" 13 w$sender >"$work/report"
    fi
    end=$(now_ns)
    sleep 0.3
    kill -TERM "$drain_pid"
    wait "$drain_pid" 2>/dev/null
    drain_pid=
    json=$("$build/syslog-burst-check" -j -t w$sender -r "$work/report" "$work/drain.out")
    received=$(json_field received <<<"$json")
    sent=$(json_field sent <<<"$json")
    awk -v r="$received" -v s="$sent" -v ns=$((end - start)) \
      'BEGIN {printf "%.0f %d %d\n", r / (ns / 1e9), s - r, s}' >"$work/$sender.$round"
  done
done
echo "| sender (wine) | median msg/s received | min | max | lost / sent (all runs) | median ratio to loop |"
echo "| --- | --- | --- | --- | --- | --- |"
for sender in tool loop; do
  rates=$(for r in $(seq "$pairs"); do cut -d' ' -f1 "$work/$sender.$r"; done)
  lost=$(for r in $(seq "$pairs"); do cut -d' ' -f2 "$work/$sender.$r"; done | paste -sd+ | bc)
  sent=$(for r in $(seq "$pairs"); do cut -d' ' -f3 "$work/$sender.$r"; done | paste -sd+ | bc)
  ratios=$(for r in $(seq "$pairs"); do
    awk -v a="$(cut -d' ' -f1 "$work/$sender.$r")" -v b="$(cut -d' ' -f1 "$work/loop.$r")" 'BEGIN {printf "%.3f\n", a / b}'
  done)
  echo "| $sender | $(median <<<"$rates") | $(sort -g <<<"$rates" | head -n 1) | $(sort -g <<<"$rates" | tail -n 1) | $lost / $sent | $(median <<<"$ratios") |"
done
