#!/usr/bin/env bash
# At a real rsyslog that fails during a run: killed and started again, the
# tool goes on and the checker shows the window that was lost; stopped until
# its socket is full, the tool waits and nothing is lost.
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

# Stopped with SIGSTOP: the client blocks on the full socket queue.
"$tool" -t stopped -b 1 >"$work/stopped.report" &
tool_pid=$!
sleep 0.2
kill -STOP "$daemon_pid"
sleep 3
if kill -0 "$tool_pid" 2>/dev/null; then ok; else fail "stopped: the tool did not wait for the daemon"; fi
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
finish
