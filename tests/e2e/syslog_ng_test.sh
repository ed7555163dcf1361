#!/usr/bin/env bash
# At a real syslog-ng, run from its unpacked .debs on the private /dev/log:
# every message arrives in its default file format, in RFC 5424's and in its
# TCP stream's octet-counted frames; with suppress() the identical runs are
# folded into "Last message ... repeated N times" lines that the checker
# counts as the copies syslog-ng gives for them; what its rate-limit() filter
# filters out and what a throttled destination's queue cannot hold are lost,
# as many as its statistics count; killed with SIGKILL and started again, the
# checker shows the window that was lost.
# usage: syslog_ng_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/private_daemon.sh"
. "$lib/syslog_ng.sh"
. "$lib/net.sh"
enter_private_dev "$@"
add_exit_step stop_tcp_capture

# config LOG [DESTINATION-OPTIONS]: /dev/log to LOG, with statistics of
# each source and destination.
config() {
  echo "options { stats-level(1); };
source s_local { unix-dgram(\"/dev/log\"); };
destination d_file { file(\"$1\" ${2:-}); };
log { source(s_local); destination(d_file); };"
}

# Without suppress(): every copy is a line of its own, written by one
# syslog-ng in three forms: its default file format, RFC 5424's in a file
# (flags(syslog-protocol)), and RFC 5424's over TCP with its syslog()
# driver's octet-counted framing, kept byte for byte by a listener.
plain=$work/plain.log
rfc5424=$work/rfc5424.log
tcp=$work/tcp.log
start_tcp_capture "$tcp" || fail "the TCP listener did not start"
start_syslog_ng "options { stats-level(1); };
source s_local { unix-dgram(\"/dev/log\"); };
destination d_file { file(\"$plain\"); };
destination d_rfc5424 { file(\"$rfc5424\" flags(syslog-protocol)); };
destination d_tcp { syslog(\"127.0.0.1\" transport(\"tcp\") port(${tcp_capture_port:-0})); };
log { source(s_local); destination(d_file); destination(d_rfc5424); destination(d_tcp); };"
# NAME | TAG | -i | the tool's other arguments.
runs=(
  "3 short bursts|short|2|-b 0 -n 3 -s 0"
  "timed bursts|timed|2|-b 1 -n 2 -s 0"
  "long identical runs|runs|9|-b 0 -n 4 -s 0 -p local1.warn"
)
# NAME | FILE.
files=(
  "default format|$plain"
  "RFC 5424|$rfc5424"
  "syslog() over TCP|$tcp"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args <<<"$run"
  read -ra args <<<"$args"
  "$tool" -t "$tag" -i "$identical" "${args[@]}" >"$work/$tag.report"
  expect "$name: exit status" 0 "$?"
  for file in "${files[@]}"; do
    IFS='|' read -r file_name log <<<"$file"
    check_arrived "$name, $file_name" "$log" "$tag" "$identical"
    expect "$name, $file_name: nothing folded" "0 0" "$(fold_counts "$log" "$tag")"
  done
done
# RFC 5424 as syslog-ng writes it: no PROCID or MSGID, its sequence number
# as the structured data.
# Over TCP each is a frame of its length, then the line (its newline
# counted in the length).
pattern='<140>1 [0-9T:+-]* [^ ]* runs - - \[meta sequenceId="[0-9]*"\] test message [0-9]*$'
expect "RFC 5424: the form of its lines" 400 "$(count_matches "^$pattern" "$rfc5424")"
expect "syslog() over TCP: the form of its frames" 400 "$(count_matches "^[1-9][0-9]* $pattern" "$tcp")"
expect "syslog() over TCP: each frame's length" "" \
  "$(LC_ALL=C awk '{ n = index($0, " "); if (substr($0, 1, n - 1) != length($0) - n + 1) print NR ": " $0 }' "$tcp" | head -n 3)"
stop_daemon
stop_tcp_capture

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
  read -r copies lines <<<"$(fold_counts "$repeat" "$tag")"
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
# Until the filter has seen every message and all it let through is written.
filtered_and_written() {
  [ $(($(syslog_ng_stat "filter;f_rate" matched) + $(syslog_ng_stat "filter;f_rate" not_matched))) = "$total" ] &&
    [ "$(syslog_ng_stat "dst.file;d_file#0" written)" = "$(syslog_ng_stat "filter;f_rate" matched)" ]
}
wait_until 10 filtered_and_written
"$check" -j -t limited -r "$work/limited.report" "$limited" >"$work/limited.json"
expect "rate-limit: checker status" 1 "$?"
expect "rate-limit: result" loss "$(json_field result "$work/limited.json")"
missing=$(json_field missing "$work/limited.json")
expect "rate-limit: the missing are the ones the filter let not through" \
  "$(syslog_ng_stat "filter;f_rate" not_matched)" "$missing"
expect "rate-limit: something was filtered out" 1 "$((missing > 0))"
expect "rate-limit: the received are the ones it let through" "$(syslog_ng_stat "filter;f_rate" matched)" \
  "$(json_field received "$work/limited.json")"
expect "rate-limit: a count for every burst" "$(report_bursts "$work/limited.report")" \
  "$(json_field 'bursts[].received' "$work/limited.json" | count_matches .)"
expect "rate-limit: every burst kept some" 0 \
  "$(json_field 'bursts[].received' "$work/limited.json" | count_matches '^0$')"
expect "rate-limit: no drop notice in the log" 0 "$(json_field dropped_reported "$work/limited.json")"
expect "rate-limit: none of the loss accounted for" "0 $missing" \
  "$(json_field accounted_by_notices "$work/limited.json") $(json_field unaccounted "$work/limited.json")"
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
queue_done() {
  [ "$(dst_stat queued)" = 0 ] && [ "$(dst_stat processed)" = "$total" ] &&
    [ $(($(dst_stat written) + $(dst_stat dropped))) = "$total" ]
}
wait_until 10 queue_done
expect "throttled: syslog-ng took in every message" "$total" "$(dst_stat processed)"
"$check" -j -t throttled -r "$work/throttled.report" "$throttled" >"$work/throttled.json"
expect "throttled: checker status" 1 "$?"
expect "throttled: result" loss "$(json_field result "$work/throttled.json")"
missing=$(json_field missing "$work/throttled.json")
expect "throttled: the missing are the ones syslog-ng dropped" "$(dst_stat dropped)" "$missing"
expect "throttled: something was dropped" 1 "$((missing > 0))"
expect "throttled: the received are the ones syslog-ng wrote" "$(dst_stat written)" \
  "$(json_field received "$work/throttled.json")"
expect "throttled: no drop notice in the log" 0 "$(json_field dropped_reported "$work/throttled.json")"
expect "throttled: none of the loss accounted for" "0 $missing" \
  "$(json_field accounted_by_notices "$work/throttled.json") $(json_field unaccounted "$work/throttled.json")"
stop_daemon

# Killed with SIGKILL a second into a 3-second burst, started again.
killed=$work/killed.log
start_syslog_ng "$(config "$killed")"
run_through_restart killed 3 start_syslog_ng "$(config "$killed")"
expect "killed: tool exit status" 0 "$?"
total=$(report_total "$work/killed.report")
wait_for_highest "$killed" killed "$total"
"$check" -j -t killed -r "$work/killed.report" "$killed" >"$work/killed.json"
expect "killed: checker status" 1 "$?"
expect_lost_window killed "$work/killed.json" "$total"
expect "killed: nothing duplicated" 0 "$(json_field duplicated "$work/killed.json")"
stop_daemon
finish
