#!/usr/bin/env bash
# syslog-burst-ramp at a real rsyslog: every number of every step arrives,
# in order, with its priority and ident; the checker reads the log to the
# same count; --daemon reads rsyslogd's own CPU and memory; and a daemon
# stopped for a second in a step at 2,000/s blocks the client once the
# socket's queue is full, which the step line shows as blocked and behind,
# while no message is lost or skipped.
# usage: ramp_test.sh syslog-burst-ramp syslog-burst-check
set -u
ramp=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
enter_private_dev "$@"

log=$work/ramp.log
raw=$work/raw.log
start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")
template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")
*.* action(type=\"omfile\" file=\"$raw\" template=\"raw\")"

# Two steps at low rates: 200 + 1000 messages, numbers 1 to 1200.
"$ramp" --rates=200,1000 --step=1 --pause=0.5 -t ramp -p local3.err -j --daemon="$daemon_pid" \
  >"$work/ramp.txt" 2>"$work/ramp.err"
expect "two steps: exit status" 0 "$?"
expect "two steps: no diagnostic" "" "$(cat "$work/ramp.err")"
expect "two steps: the step lines" "numbers 1 to 200, sent 200|numbers 201 to 1200, sent 1000" \
  "$(grep -oE 'numbers [0-9]+ to [0-9]+, sent [0-9]+' "$work/ramp.txt" | paste -sd '|')"
wait_for_highest "$log" ramp 1200
expect "every number in order" "$(seq 1 1200)" \
  "$(sed -n 's/.* ramp: test message \([0-9]*\)$/\1/p' "$log")"
expect "their priority and ident" 1200 "$(count_matches '^<155>.* ramp: test message [0-9]*$' "$raw")"
summary=$("$check" -t ramp "$log")
expect "the checker's reading: status" 0 "$?"
expect "the checker's reading" "received: 1200 messages, numbers 1 to 1200 (0 folded by repeat reduction in 0 lines)|missing: 0|duplicated: 0|out of order: 0 (late: 0)|result: ok" \
  "$(grep -E '^(received|missing|duplicated|out of order|result):' <<<"$summary" | paste -sd '|')"
# rsyslogd's cost in each step: read, its CPU a number, its memory above 0.
expect "rsyslogd watched" "False float float True|False float float True" \
  "$(tail -n 1 "$work/ramp.txt" | python3 -c '
import json, sys
for step in json.load(sys.stdin)["steps"]:
    d = step["daemon"]
    print(d["gone"], type(d["cpu_percent"]).__name__, type(d["cpu_us_per_message"]).__name__,
          d["rss_bytes"] > 0)' | paste -sd '|')"

# rsyslogd stopped for a second in a 2-second step at 2,000/s: the client
# blocks once the socket's queue is full; every message still arrives.
: >"$log"
"$ramp" --rates=2000 --step=2 -t stall >"$work/stall.txt" 2>"$work/stall.err" &
tool_pid=$!
sleep 0.5
kill -STOP "$daemon_pid"
sleep 1
kill -CONT "$daemon_pid"
wait "$tool_pid"
status=$?
tool_pid=
expect "stalled daemon: exit status" 0 "$status"
line=$(cat "$work/stall.txt")
expect "stalled daemon: all sent" "numbers 1 to 4000, sent 4000" "$(grep -oE 'numbers [0-9]+ to [0-9]+, sent [0-9]+' <<<"$line")"
blocked=$(sed -nE 's/.*blocked ([0-9.]+) s.*/\1/p' <<<"$line")
behind=$(sed -nE 's/.*behind ([0-9.]+) s at worst.*/\1/p' <<<"$line")
# The queue holds a few hundred messages, a fraction of the second.
if awk -v b="$blocked" -v w="$behind" 'BEGIN { exit !(b >= 0.5 && b <= 1.2 && w >= 0.5 && w <= 1.2) }'; then
  ok
else
  fail "stalled daemon: blocked $blocked s, behind $behind s (want 0.5 to 1.2 each): $line"
fi
wait_for_highest "$log" stall 4000
expect "stalled daemon: every number in order" "$(seq 1 4000)" \
  "$(sed -n 's/.* stall: test message \([0-9]*\)$/\1/p' "$log")"

# TERM while the client is blocked at the stopped daemon: the call goes
# through once the daemon runs again, the step ends cut, and every message
# its line counts arrived.
: >"$log"
"$ramp" --rates=2000 --step=10 -t cut >"$work/cut.txt" 2>"$work/cut.err" &
tool_pid=$!
sleep 0.5
kill -STOP "$daemon_pid"
sleep 0.5
kill -TERM "$tool_pid"
sleep 0.3
kill -0 "$tool_pid" 2>/dev/null && ok || fail "TERM while blocked: the ramp ended before the daemon ran again"
kill -CONT "$daemon_pid"
wait "$tool_pid"
status=$?
tool_pid=
expect "TERM while blocked: status" 143 "$status"
last=$(sed -nE 's/^step 1: .*numbers 1 to ([0-9]+), sent \1, .*, cut$/\1/p' "$work/cut.txt")
[ -n "$last" ] && ok || fail "TERM while blocked: no cut step line: $(cat "$work/cut.txt")"
wait_for_highest "$log" cut "${last:-1}"
expect "TERM while blocked: every message counted arrived" "$(seq 1 "${last:-0}")" \
  "$(sed -n 's/.* cut: test message \([0-9]*\)$/\1/p' "$log")"

# A second TERM ends a ramp that stays blocked, at once.
"$ramp" --rates=2000 --step=10 -t cut2 >"$work/cut2.txt" 2>&1 &
tool_pid=$!
sleep 0.5
kill -STOP "$daemon_pid"
sleep 0.5
kill -TERM "$tool_pid"
sleep 0.2
kill -TERM "$tool_pid"
sleep 0.3
if kill -0 "$tool_pid" 2>/dev/null; then
  fail "a second TERM did not end the blocked ramp"
else
  ok
fi
kill -CONT "$daemon_pid"
wait "$tool_pid"
expect "a second TERM: status" 143 "$?"
tool_pid=
finish
