#!/usr/bin/env bash
# At a real rsyslog whose imuxsock limits each process, with impstats
# writing its counters into the same log: the run's last rate-limit window
# never gets its count (rsyslog writes it only with the same process's next
# message, and a finished run sends none; a flush run is a new process), and
# the checker says so -- rsyslog began dropping from the run's pid at the
# time of its notice, the size of that loss is unknown, where a count may
# be had -- and never calls the run ok.
# usage: rate_limit_window_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
enter_private_dev "$@"

burst=10
log=$work/limited.log
start_rsyslog "module(load=\"impstats\" interval=\"1\" log.syslog=\"on\" format=\"legacy\")
module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"2\" SysSock.RateLimit.Burst=\"$burst\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"
# Two bursts a window apart: the first window's count comes with the second
# burst, the second's never.
"$tool" -t limited -b 0 -n 2 -s 3 >"$work/limited.report" &
tool_pid=$!
wait "$tool_pid"
expect "tool exit status" 0 "$?"
tool_pid=
# The flush run the docs once promised would bring the last count: a new
# process, whose messages rsyslog limits on their own.
"$tool" -t flush -b 0 -n 1 >/dev/null
wait_for_lines 'messages lost due to rate-limiting' "$log" 1
wait_for_lines 'begin to drop messages due to rate-limiting' "$log" 2
# Two of impstats' intervals after the run, so that its counters are in.
wait_for_lines 'rsyslogd-pstats: imuxsock: ' "$log" 4
sleep 2.5
stop_daemon

pid=$(sed -n 's/.* imuxsock\[pid: \([0-9]*\),.* from <[^:>]*:limited>: begin to drop .*/\1/p' "$log" | sort -u)
expect "one pid of the run in rsyslog's notices" 1 "$(printf '%s\n' "$pid" | grep -c .)"
# The last notice of the run's pid began a window; its time as the log has it.
last=$(grep "imuxsock\[pid: $pid," "$log" | tail -n 1)
case "$last" in
  *'begin to drop messages due to rate-limiting'*) ok ;;
  *) fail "the run's last notice began no window: $last" ;;
esac
began=${last:0:15}
host=$(awk '{ print $4; exit }' "$log")

"$check" -t limited -r "$work/limited.report" "$log" >"$work/limited.summary"
expect "checker status" 1 "$?"
summary=$(cat "$work/limited.summary")
lost=$((100 - burst))
expect "window line" \
  "rsyslog's rate limit began dropping the run's messages from pid $pid on $host at $began and never wrote how many: it writes a window's count only with the same process's next message after the window, which a finished run never sends and a new process cannot bring" \
  "$(grep "^rsyslog's rate limit began" <<<"$summary")"
expect "where a count may be had" \
  "to count it: impstats' ratelimit.discarded of imuxsock, where this rsyslog counts a process's limit there (8.2302, Debian 12's, leaves it at 0): module(load=\"impstats\" log.syslog=\"on\") before the run, then check with -N imuxsock; or turn the limit off (SysSock.RateLimit.Interval=\"0\") to load the daemon without it" \
  "$(grep "^to count it: " <<<"$summary")"
expect "loss line" \
  "missing $((2 * lost)), accounted for by daemon notices: $lost, not accounted for: $lost, put down to rsyslog's rate limit, size unknown" \
  "$(grep '^missing [0-9]*, accounted' <<<"$summary")"
expect "result" "result: loss" "$(grep '^result:' <<<"$summary")"
[ "$(grep -c "^rsyslog's rate limit began" <<<"$summary")" = 1 ] || cat "$work/limited.summary"

# The JSON gives what no count accounts for, and the loss.
"$check" -j -t limited -r "$work/limited.report" "$log" >"$work/limited.json"
declare -A got
json_fields got "$work/limited.json" result unaccounted accounted_by_notices
expect "json result" loss "${got[result]}"
expect "json unaccounted" "$lost" "${got[unaccounted]}"
expect "json accounted" "$lost" "${got[accounted_by_notices]}"

# impstats' ratelimit.discarded of imuxsock, read from the same log with
# -N imuxsock as the hint says: what it grew by between its first line and
# its last counts as the run's, beside the notices (this rsyslog's own
# figures are printed: 8.2302 leaves the counter at 0 for a process's limit).
discarded=$(sed -n 's/.*rsyslogd-pstats: imuxsock: .* ratelimit\.discarded=\([0-9]*\).*/\1/p' "$log")
first=$(head -n 1 <<<"$discarded")
final=$(tail -n 1 <<<"$discarded")
echo "impstats: imuxsock ratelimit.discarded went from $first to $final ($(rsyslogd -v | head -n 1))"
expect "impstats' lines of imuxsock in the log" 1 "$(($(grep -c . <<<"$discarded") >= 4))"
"$check" -j -N imuxsock -t limited -r "$work/limited.report" "$log" >"$work/named.json"
declare -A named
json_fields named "$work/named.json" result dropped_reported
expect "-N imuxsock: result" loss "${named[result]}"
expect "-N imuxsock: the notices' count and the counter's growth" "$((lost + final - first))" \
  "${named[dropped_reported]}"
finish
