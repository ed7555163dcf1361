#!/usr/bin/env bash
# syslog-burst-check --follow at a real rsyslog while the tool runs: the
# tool's report piped into the checker, which follows the file rsyslog
# writes. Its first burst line comes before the tool's last burst has
# ended; the log rotated in the middle of the run (renamed, rsyslog told
# by HUP to open it anew) loses nothing; and its summary is the one a
# reading of the two finished files gives.
# usage: follow_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/private_daemon.sh"
enter_private_dev "$@"

log=$work/follow.log
start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
: >"$log"
bursts=4
# The report goes on to the checker through tee, which keeps a copy of it.
{
  "$tool" -t follow -b 1 -s 1 -n "$bursts"
  echo "tool exit $?" >"$work/tool.status"
} | tee "$work/report" | "$check" --follow --settle 1 -t follow -r - "$log" >"$work/out" 2>"$work/err" &
pipeline=$!

# What the tool had reported when the checker printed its first burst line.
seen_by_then=
rotated=no
deadline=$((SECONDS + 120))
while kill -0 "$pipeline" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
  if [ -z "$seen_by_then" ] && grep -q '^burst 1: ' "$work/out"; then
    seen_by_then=$(count_matches 'messages sent in burst' "$work/report")
  fi
  # In the third burst: the log renamed, and rsyslog opens it anew.
  if [ "$rotated" = no ] && [ "$(count_matches 'messages sent in burst' "$work/report")" -ge 2 ]; then
    sleep 1.3
    mv "$log" "$log.1"
    kill -HUP "$daemon_pid"
    rotated=yes
  fi
  sleep 0.05
done
wait "$pipeline"
expect "the checker's exit status" 0 "$?"
expect "the tool's exit status" "tool exit 0" "$(cat "$work/tool.status" 2>/dev/null)"
expect "the log was rotated in the middle of the run" yes "$rotated"
expect "rsyslog wrote the new file" 1 "$([ -s "$log" ] && echo 1 || echo 0)"
expect "the first burst line came before the tool's last burst ended" 1 \
  "$([ -n "$seen_by_then" ] && [ "$seen_by_then" -lt "$bursts" ] && echo 1 || echo 0)"
expect "a burst line for each burst, nothing missing" "$bursts" \
  "$(sed '/^lines read:/,$d' "$work/out" | grep -cE '^burst [0-9]+: sent [0-9]+, received [0-9]+, missing 0, duplicated 0$')"
expect "nothing on standard error (a file)" "" "$(cat "$work/err")"
"$check" -t follow -r "$work/report" "$log.1" "$log" >"$work/after"
expect "the summary is the reading of the finished files'" "$(cat "$work/after")" \
  "$(sed -n '/^lines read:/,$p' "$work/out")"
expect "nothing lost through the rotation" "result: ok" "$(grep '^result:' "$work/after")"
# The lags, for the log (bench/ measures them; nothing holds them here).
grep ' lag: ' "$work/out" | sed 's/^/  /'
stop_daemon
finish
