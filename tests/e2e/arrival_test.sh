#!/usr/bin/env bash
# At a real rsyslog (plain, in its traditional, RFC 3339 and RFC 5424 file
# formats, and with repeat reduction), at busybox syslogd and at inetutils
# syslogd (its "last message repeated" lines): every message arrives,
# numbered exactly as the report lines imply.
# usage: arrival_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/private_daemon.sh"
. "$lib/inetutils.sh"
enter_private_dev "$@"

trad=$work/traditional.log
rfc=$work/rfc3339.log
rfc5424=$work/rfc5424.log
start_rsyslog "*.* action(type=\"omfile\" file=\"$trad\" template=\"RSYSLOG_TraditionalFileFormat\")
*.* action(type=\"omfile\" file=\"$rfc\" template=\"RSYSLOG_FileFormat\")
*.* action(type=\"omfile\" file=\"$rfc5424\" template=\"RSYSLOG_SyslogProtocol23Format\")"
# Each run is read in the three files rsyslog wrote it to: NAME | TAG | -i |
# the tool's other arguments.
runs=(
  "3 short bursts|short|2|-b 0 -n 3 -s 0"
  "timed bursts|timed|2|-b 1 -n 2 -s 0"
  "long runs|runs|9|-b 0 -n 4 -s 0"
  "an ident ending in ] (looks like one with a pid, and is not)|x[1]|2|-b 0 -n 2 -s 0"
  "local0.info|local|2|-b 0 -n 2 -s 0 -p local0.info"
)
# NAME | FILE.
files=(
  "traditional|$trad"
  "RFC 3339|$rfc"
  "RFC 5424|$rfc5424"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args <<<"$run"
  read -ra args <<<"$args"
  "$tool" -t "$tag" -i "$identical" "${args[@]}" >"$work/$tag.report"
  expect "rsyslog, $name: exit status" 0 "$?"
  for file in "${files[@]}"; do
    IFS='|' read -r file_name log <<<"$file"
    check_arrived "rsyslog $file_name, $name" "$log" "$tag" "$identical"
  done
done
# RFC 5424 as rsyslog writes it: no PROCID, MSGID or STRUCTURED-DATA, and
# the space after the ident's colon kept before the message.
expect "rsyslog RFC 5424: the form of its lines" 200 \
  "$(count_matches '^<134>1 [0-9T:.+-]* [^ ]* local - - -  test message [0-9]*$' "$rfc5424")"

# A run until stopped, stopped after two bursts, most likely inside the next:
# what the burst it never reported sent counts, as far as it got.
"$tool" -t endless -i 2 -b 1 -s 0 -n 0 >"$work/endless.report" &
tool_pid=$!
wait_for_lines 'messages sent in burst' "$work/endless.report" 2 10
kill -TERM "$tool_pid"
wait "$tool_pid"
tool_pid=
# Until the log has stopped growing: the report says nothing of the last burst.
wait_for_messages "$trad" endless 4294967296
"$check" -j -t endless -i 2 -r "$work/endless.report" "$trad" >"$work/endless.json"
status=$?
expect "rsyslog, stopped run: checker status" 0 "$status"
[ "$status" = 0 ] || cat "$work/endless.json"
expect "rsyslog, stopped run: received the reported and the unreported" \
  "$(($(report_total "$work/endless.report") + $(json_field unreported_received "$work/endless.json")))" \
  "$(json_field received "$work/endless.json")"
stop_daemon

repeat=$work/repeat.log
start_rsyslog "\$RepeatedMsgReduction on
*.* action(type=\"omfile\" file=\"$repeat\" template=\"RSYSLOG_TraditionalFileFormat\")"
# rsyslog writes a "message repeated" line when the next, different message
# comes in: a run under another ident after each lets it write the last one.
run_and_check "rsyslog repeat reduction" "$repeat" folded 3 yes -b 0 -n 3 -s 0
run_and_check "rsyslog repeat reduction, timed" "$repeat" timedfold 4 yes -b 1 -n 2 -s 0
folded=$(fold_counts "$repeat" folded)
# Per cycle of runs 1-4, rsyslog writes a run of 2 in full and folds 2 + 3
# copies of the longer ones into a line each: 3 bursts of 10 cycles.
expect "rsyslog folded the runs" "150 60" "$folded"
stop_daemon

bb=$work/busybox.log
start_busybox "$bb"
run_and_check "busybox, short bursts" "$bb" short 1 no -b 0 -n 3 -s 0
run_and_check "busybox, timed bursts" "$bb" timed 2 no -b 1 -n 2 -s 0
stop_daemon

# inetutils syslogd folds a message that comes again into "last message
# repeated N times" (no ident, no text: N copies of the line before), which
# it writes when a different message comes; a run under another ident after
# each lets it write the last one. It never folds a single copy: two
# identical messages are both written in full. NAME | TAG | -i | the tool's
# other arguments | the copies folded and the repeat lines ("some" where it
# is not exact).
bsd=$work/inetutils.log
start_inetutils "$bsd"
runs=(
  "pairs, nothing folded|pairs|1|-b 0 -n 2 -s 0|0 0"
  "runs of up to 4|folded|3|-b 0 -n 3 -s 0|150 60"
  "timed bursts|timedfold|4|-b 1 -n 2 -s 0|some"
)
fold_lines=0
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args folds <<<"$run"
  read -ra args <<<"$args"
  run_and_check "inetutils, $name" "$bsd" "$tag" "$identical" yes "${args[@]}"
  read -r copies lines <<<"$(fold_counts "$bsd" "$tag")"
  if [ "$folds" = some ]; then
    expect "inetutils, $name: something folded" 1 "$((copies > 0 && lines > 0))"
  else
    expect "inetutils, $name: folded" "$folds" "$copies $lines"
  fi
  fold_lines=$((fold_lines + lines))
done
# The flush runs send no copies: every repeat line is one of the runs'.
expect "inetutils: each of its repeat lines counted for its run" \
  "$(count_matches '^[A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]\{8\} [^ ]* last message repeated [0-9]* times$' "$bsd")" \
  "$fold_lines"
stop_daemon
finish
