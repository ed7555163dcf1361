#!/usr/bin/env bash
# At a real rsyslog that fails during a run: killed and started again, the
# tool goes on and the checker shows the window that was lost; stopped until
# its socket is full, the tool waits and nothing is lost; rate limited by
# imuxsock, the loss is the run's own notices' count, another sender's
# notices apart.
# usage: fault_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
enter_private_dev "$@"

log=$work/messages.log
config="*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"

# Killed with SIGKILL a second into a 3-second burst, started again.
start_rsyslog "$config"
run_through_restart killed 3 start_rsyslog "$config"
expect "killed: tool exit status" 0 "$?"
total=$(report_total "$work/killed.report")
wait_for_messages "$log" killed "$total"
"$check" -j -t killed -r "$work/killed.report" "$log" >"$work/killed.json"
expect "killed: checker status" 1 "$?"
# The messages before the kill and after the restart both arrived.
expect_lost_window killed "$work/killed.json" "$total"

# Stopped with SIGSTOP: the client blocks on the full socket queue, in
# the kernel's wait for the peer to take a datagram, past the end of its
# one-second burst.
started=$(now_us)
"$tool" -t stopped -b 1 >"$work/stopped.report" &
tool_pid=$!
sleep 0.2
kill -STOP "$daemon_pid"
waiting_for_daemon() { [ "$(cat "/proc/$tool_pid/wchan" 2>/dev/null)" = unix_wait_for_peer ]; }
burst_over_and_waiting() { [ $(($(now_us) - started)) -ge 1500000 ] && waiting_for_daemon; }
wait_until 10 burst_over_and_waiting
if waiting_for_daemon; then
  ok
else
  fail "stopped: the tool did not wait for the daemon (in $(cat "/proc/$tool_pid/wchan" 2>&1))"
fi
expect "stopped: no report while blocked" "" "$(cat "$work/stopped.report")"
kill -CONT "$daemon_pid"
wait "$tool_pid"
expect "stopped: tool exit status" 0 "$?"
tool_pid=
total=$(report_total "$work/stopped.report")
wait_for_messages "$log" stopped "$total"
"$check" -t stopped -r "$work/stopped.report" "$log" >"$work/stopped.summary"
status=$?
expect "stopped: checker status" 0 "$status"
[ "$status" = 0 ] || cat "$work/stopped.summary"
stop_daemon

# imuxsock's rate limit: at most BURST messages of a pid in each 2-second
# window. rsyslog says a window lost N messages when the pid logs again
# after it: each burst opens a window, and the one after it writes the
# notice of the window before -- the last window's never comes. Two runs at
# once, each its own pid and windows; each one's notices are its own, the
# other's apart.
burst=10
log=$work/limited.log
start_rsyslog "module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"2\" SysSock.RateLimit.Burst=\"$burst\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"
tags=(limited noise)
pids=()
for tag in "${tags[@]}"; do
  "$tool" -t "$tag" -b 0 -n 2 -s 3 >"$work/$tag.report" &
  pids+=("$!")
done
for i in "${!tags[@]}"; do
  wait "${pids[i]}"
  expect "${tags[i]}: tool exit status" 0 "$?"
done
# Until both runs' first windows have their notices, and both have begun
# dropping in their second.
wait_for_lines 'messages lost due to rate-limiting' "$log" 2
wait_for_lines 'begin to drop messages due to rate-limiting' "$log" 4
lost=$((100 - burst))
for i in "${!tags[@]}"; do
  tag=${tags[i]}
  json=$work/$tag.json
  "$check" -j -t "$tag" -r "$work/$tag.report" "$log" >"$json"
  expect "$tag: checker status" 1 "$?"
  declare -A got
  json_fields got "$json" result missing 'bursts[].received' dropped_reported accounted_by_notices \
    unaccounted drop_notices other_drop_notices other_dropped_reported
  expect "$tag: result" loss "${got[result]}"
  expect "$tag: each window let BURST through" "$burst $burst" "${got[bursts[].received]}"
  expect "$tag: the rest missing" $((2 * lost)) "${got[missing]}"
  # The first window's notice; the second's never came.
  expect "$tag: what the notices give as dropped" "$lost" "${got[dropped_reported]}"
  expect "$tag: the notices account for the first window" "$lost" "${got[accounted_by_notices]}"
  expect "$tag: the last window is not accounted for" "$lost" "${got[unaccounted]}"
  expect "$tag: missing less unaccounted is accounted" "${got[accounted_by_notices]}" \
    "$((got[missing] - got[unaccounted]))"
  # rsyslog's notices name the pid: "imuxsock[pid: PID, ...]" (its begin
  # lines with the ident too); the checker learns it from the begin lines.
  pid=$(sed -n "s/.* imuxsock\[pid: \([0-9]*\),.* from <[^:>]*:$tag>: begin to drop .*/\1/p" "$log" | sort -u)
  expect "$tag: the pid rsyslog names is the run's" "${pids[i]}" "$pid"
  expect "$tag: the run's notices are those naming its pid" \
    "$(count_matches "imuxsock\[pid: $pid," "$log")" "${got[drop_notices]}"
  expect "$tag: the other run's are other senders'" \
    "$(($(count_matches 'imuxsock\[pid: ' "$log") - $(count_matches "imuxsock\[pid: $pid," "$log")))" \
    "${got[other_drop_notices]}"
  expect "$tag: the other run's dropped" "$lost" "${got[other_dropped_reported]}"
done
stop_daemon
finish
