#!/usr/bin/env bash
# At a real syslog-ng, run from its unpacked .debs on the private /dev/log:
# every message arrives in its default file format; with suppress() the
# identical runs are folded into "Last message ... repeated N times" lines
# that the checker counts as the copies syslog-ng gives for them; what its
# rate-limit() filter filters out and what a throttled destination's queue
# cannot hold are lost, as many as its statistics count; killed with SIGKILL
# and started again, the checker shows the window that was lost.
# usage: syslog_ng_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
. "$here/private_daemon.sh"
. "$here/syslog_ng.sh"
enter_private_dev "$@"
json_field() { sed -n "s/.*\"$1\":\\([-0-9]*\\).*/\\1/p"; }

# config LOG [DESTINATION-OPTIONS]: /dev/log to LOG, with statistics of
# each source and destination.
config() {
  echo "options { stats-level(1); };
source s_local { unix-dgram(\"/dev/log\"); };
destination d_file { file(\"$1\" ${2:-}); };
log { source(s_local); destination(d_file); };"
}

# run_and_check NAME LOG TAG MAX_IDENTICAL FLUSH TOOL-ARGS...: runs the tool
# (then, with FLUSH yes, a run under another ident, so that syslog-ng writes
# the repeat line it holds), waits for the daemon and checks the log
# against the report.
run_and_check() {
  local name=$1 log=$2 tag=$3 identical=$4 flush=$5
  shift 5
  "$tool" -t "$tag" -i "$identical" "$@" >"$work/$tag.report"
  expect "$name: exit status" 0 "$?"
  [ "$flush" = yes ] && "$tool" -b 0 -t flush >/dev/null
  local total status
  total=$(report_total "$work/$tag.report")
  wait_for_messages "$log" "$tag" "$total"
  "$check" -t "$tag" -i "$identical" -r "$work/$tag.report" "$log" >"$work/$tag.summary"
  status=$?
  expect "$name: checker status" 0 "$status"
  [ "$status" = 0 ] || cat "$work/$tag.summary"
  expect "$name: sent as reported" \
    "sent: $total messages in $(grep -c 'messages sent in burst' "$work/$tag.report") bursts" \
    "$(grep '^sent:' "$work/$tag.summary")"
  expect "$name: received as reported" "$total" \
    "$(sed -n 's/^received: \([0-9]*\) messages.*/\1/p' "$work/$tag.summary")"
}

# How many copies the checker found folded for TAG in LOG, and in how many lines.
folded() { "$check" -j -t "$2" "$1" | sed -n 's/.*"folded":\([0-9]*\),"fold_lines":\([0-9]*\).*/\1 \2/p'; }

# Without suppress(): every copy is a line of its own.
plain=$work/plain.log
start_syslog_ng "$(config "$plain")"
# NAME | TAG | -i | the tool's other arguments.
runs=(
  "3 short bursts|short|2|-b 0 -n 3 -s 0"
  "timed bursts|timed|2|-b 1 -n 2 -s 0"
  "long identical runs|runs|9|-b 0 -n 4 -s 0"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args <<<"$run"
  read -ra args <<<"$args"
  run_and_check "$name" "$plain" "$tag" "$identical" no "${args[@]}"
  expect "$name: nothing folded" "0 0" "$(folded "$plain" "$tag")"
done
stop_daemon

# suppress(): a run of identical messages is written once, then as "Last
# message 'test message K' repeated N times, suppressed by syslog-ng on HOST"
# when the next different message comes (or the seconds given pass).
repeat=$work/repeat.log
start_syslog_ng "$(config "$repeat" "suppress(5)")"
runs=(
  "suppress|folded|3|-b 0 -n 3 -s 0"
  "suppress, timed bursts|timedfold|4|-b 1 -n 2 -s 0"
  "suppress, long runs|longfold|9|-b 0 -n 2 -s 0"
)
suppressed=0
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args <<<"$run"
  read -ra args <<<"$args"
  run_and_check "$name" "$repeat" "$tag" "$identical" yes "${args[@]}"
  read -r copies lines <<<"$(folded "$repeat" "$tag")"
  expect "$name: a fold line for each run of copies" \
    "$(grep -c " $tag\[[0-9]*\]: Last message 'test message [0-9]*' repeated [0-9]* times, suppressed by syslog-ng on " "$repeat")" \
    "$lines"
  expect "$name: something folded" 1 "$((copies > 0))"
  suppressed=$((suppressed + copies))
done
# The flush runs send no copies: all syslog-ng suppressed is the runs'.
expect "suppress: the copies folded are the ones syslog-ng counts as suppressed" \
  "$suppressed" "$(syslog_ng_stat "dst.file;d_file#0" suppressed)"
stop_daemon

# syslog-ng has no rate limit of its own on a unix-dgram source. It has a
# rate-limit() filter: a token bucket of RATE a second per value of a
# template (here the program), which lets through what it has tokens for and
# filters out the rest. syslog-ng writes no notice of what it filtered out
# into the log: its statistics count it, read with syslog-ng-ctl.
limited=$work/limited.log
start_syslog_ng "options { stats-level(1); };
source s_local { unix-dgram(\"/dev/log\"); };
filter f_rate { rate-limit(template(\"\$PROGRAM\") rate(50)); };
destination d_file { file(\"$limited\"); };
log { source(s_local); filter(f_rate); destination(d_file); };"
# The pauses refill the bucket: each burst starts with a full one.
"$tool" -t limited -b 0 -n 3 -s 1 >"$work/limited.report"
expect "rate-limit: tool exit status" 0 "$?"
total=$(report_total "$work/limited.report")
for _ in $(seq 100); do
  [ $(($(syslog_ng_stat "filter;f_rate" matched) + $(syslog_ng_stat "filter;f_rate" not_matched))) = "$total" ] &&
    [ "$(syslog_ng_stat "dst.file;d_file#0" written)" = "$(syslog_ng_stat "filter;f_rate" matched)" ] && break
  sleep 0.1
done
"$check" -j -t limited -r "$work/limited.report" "$limited" >"$work/limited.json"
expect "rate-limit: checker status" 1 "$?"
expect "rate-limit: result" '"result":"loss"' "$(grep -o '"result":"[a-z ]*"' "$work/limited.json")"
missing=$(json_field missing <"$work/limited.json")
expect "rate-limit: the missing are the ones the filter let not through" \
  "$(syslog_ng_stat "filter;f_rate" not_matched)" "$missing"
expect "rate-limit: something was filtered out" 1 "$((missing > 0))"
expect "rate-limit: the received are the ones it let through" "$(syslog_ng_stat "filter;f_rate" matched)" \
  "$(grep -o '"received":[0-9]*' "$work/limited.json" | head -n 1 | cut -d: -f2)"
expect "rate-limit: every burst kept some" 0 \
  "$(grep -o '"bursts":\[[^]]*\]' "$work/limited.json" | grep -c '"received":0,')"
expect "rate-limit: no drop notice in the log" 0 "$(json_field dropped_reported <"$work/limited.json")"
stop_daemon

# Its other limit is a throttled destination: throttle() writes at most so
# many messages a second, and with no flow control the messages its queue
# (log-fifo-size()) cannot hold are dropped, counted in its statistics too.
throttled=$work/throttled.log
start_syslog_ng "$(config "$throttled" "throttle(200) log-fifo-size(50)")"
"$tool" -t throttled -b 0 -n 5 -s 0 >"$work/throttled.report"
expect "throttled: tool exit status" 0 "$?"
total=$(report_total "$work/throttled.report")
dst_stat() { syslog_ng_stat "dst.file;d_file#0" "$1"; }
# Until the queue is empty and every message taken in is written or dropped.
for _ in $(seq 100); do
  [ "$(dst_stat queued)" = 0 ] && [ "$(dst_stat processed)" = "$total" ] &&
    [ $(($(dst_stat written) + $(dst_stat dropped))) = "$total" ] && break
  sleep 0.1
done
expect "throttled: syslog-ng took in every message" "$total" "$(dst_stat processed)"
"$check" -j -t throttled -r "$work/throttled.report" "$throttled" >"$work/throttled.json"
expect "throttled: checker status" 1 "$?"
expect "throttled: result" '"result":"loss"' "$(grep -o '"result":"[a-z ]*"' "$work/throttled.json")"
missing=$(json_field missing <"$work/throttled.json")
expect "throttled: the missing are the ones syslog-ng dropped" "$(dst_stat dropped)" "$missing"
expect "throttled: something was dropped" 1 "$((missing > 0))"
expect "throttled: the received are the ones syslog-ng wrote" "$(dst_stat written)" \
  "$(grep -o '"received":[0-9]*' "$work/throttled.json" | head -n 1 | cut -d: -f2)"
expect "throttled: no drop notice in the log" 0 "$(json_field dropped_reported <"$work/throttled.json")"
stop_daemon

# Killed with SIGKILL a second into a 3-second burst, started again.
killed=$work/killed.log
start_syslog_ng "$(config "$killed")"
"$tool" -t killed -b 3 >"$work/killed.report" &
tool_pid=$!
sleep 1
kill_daemon
sleep 0.3
start_syslog_ng "$(config "$killed")"
wait "$tool_pid"
expect "killed: tool exit status" 0 "$?"
total=$(report_total "$work/killed.report")
wait_for_highest "$killed" killed "$total"
"$check" -j -t killed -r "$work/killed.report" "$killed" >"$work/killed.json"
expect "killed: checker status" 1 "$?"
result=$(sed -n 's/.*"result":"\([a-z ]*\)".*/\1/p' "$work/killed.json")
expect "killed: result" loss "$result"
missing=$(json_field missing <"$work/killed.json")
received=$(grep -o '"received":[0-9]*' "$work/killed.json" | head -n 1 | cut -d: -f2)
expect "killed: received and missing add up" "$total" "$((received + missing))"
expect "killed: something was lost" 1 "$((missing > 0))"
expect "killed: first number arrived" 1 "$(json_field lowest <"$work/killed.json")"
expect "killed: last number arrived" "$total" "$(json_field highest <"$work/killed.json")"
expect "killed: nothing duplicated" 0 "$(json_field duplicated <"$work/killed.json")"
ranges=$(json_field missing_range_count <"$work/killed.json")
expect "killed: the loss is one window or a few" 1 "$((ranges >= 1 && ranges <= 3))"
[ "$result" = loss ] || cat "$work/killed.json"
stop_daemon
finish
