#!/usr/bin/env bash
# The checker reading a ramp's report against a real rsyslog's log (RFC
# 3339 stamps with microseconds): a daemon stopped for a second in a step
# at 2,000/s holds the sender back once the socket's queue is full, and a
# share of the step's messages shows it as latency, up to the second; and
# imuxsock's rate limit loses messages of a step at 2,000/s, which the next
# step's first message (after the window) makes rsyslog own up to, so that
# the notice accounts for that step's loss and the next step holds.
# usage: ramp_check_test.sh syslog-burst-ramp syslog-burst-check
set -u
ramp=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
enter_private_dev "$@"

# seconds_at LINE NAME: the seconds that NAME gives on a step's latency line.
seconds_at() { sed -nE "s/.* $2 ([0-9]+\.[0-9]{6}) s.*/\1/p" <<<"$1"; }

log=$work/stall.log
start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
"$ramp" --rates=2000 --step=2 -t stall >"$work/stall.txt" 2>"$work/stall.err" &
tool_pid=$!
sleep 0.5
kill -STOP "$daemon_pid"
sleep 1
kill -CONT "$daemon_pid"
wait "$tool_pid"
expect "stalled daemon: ramp's status" 0 "$?"
tool_pid=
wait_for_highest "$log" stall 4000
summary=$("$check" -t stall -r "$work/stall.txt" "$log")
expect "stalled daemon: checker's status" 0 "$?"
expect "stalled daemon: every message" \
  "step 1: rate 2000/s, sent 4000, received 4000, missing 0, duplicated 0, accounted for by notices 0, received rate 2000/s" \
  "$(grep '^step 1: ' <<<"$summary")"
latency=$(grep '^step 1 latency: ' <<<"$summary")
p50=$(seconds_at "$latency" p50)
p90=$(seconds_at "$latency" p90)
max=$(seconds_at "$latency" max)
# Held back from about 0.5 s to 1.5 s into the step, less the queue's few
# hundred messages: most of that second's messages came late, the latest
# by most of the second; the first half second's did not.
if awk -v a="$p50" -v b="$p90" -v m="$max" 'BEGIN { exit !(a != "" && a < 0.3 && b >= 0.25 && m >= 0.5 && m <= 1.5) }'; then
  ok
else
  fail "stalled daemon: want p50 below 0.3 s, p90 from 0.25 s, max 0.5 to 1.5 s: $latency"
fi
expect "stalled daemon: every latency measured" "4000 messages" \
  "$(grep -oE '\([0-9]+ messages\)' <<<"$latency" | tr -d '()')"
stop_daemon

# imuxsock allowing 500 messages of a pid in each 1-second window.
log=$work/limited.log
start_rsyslog "module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"1\" SysSock.RateLimit.Burst=\"500\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
"$ramp" --rates=2000,100 --step=1 --pause=2 -t limited >"$work/limited.txt" 2>"$work/limited.err"
expect "rate limit: ramp's status" 0 "$?"
wait_for_highest "$log" limited 2100
wait_for_lines 'messages lost due to rate-limiting' "$log" 1
json=$("$check" -j -t limited -r "$work/limited.txt" "$log")
expect "rate limit: checker's status" 1 "$?"
expect "rate limit: the first step lost, its notice accounts for all, the second held" "ok" \
  "$(python3 -c 'import json, sys
run = json.load(sys.stdin)
one, two = run["steps"]
assert one["sent"] == 2000 and 0 < one["missing"] < 2000, one
assert one["accounted_by_notices"] == one["missing"] == run["missing"], (one, run["missing"])
assert two["sent"] == 100 and two["missing"] == 0 and two["received"] == 100, two
assert two["accounted_by_notices"] == 0, two
assert one["latency"] is not None and two["latency"] is not None
assert one["latency_measured"] == one["received"] and two["latency_measured"] == 100
print("ok")' <<<"$json" 2>&1)"
finish
