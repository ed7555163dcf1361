#!/usr/bin/env bash
# At a real systemd-journald, run without systemd as PID 1 in the private
# mount namespace: every message arrives, read back in journalctl's forms;
# the priority and facility journald decodes; the loss of its per-unit rate
# limit is exactly what its "Suppressed N messages" notices give; killed with
# SIGKILL and started again, the checker shows the window that was lost.
# journald has no repeat reduction: identical runs are kept in full, and the
# fold row of the other daemons' tests has no journald counterpart.
# usage: journald_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/private_daemon.sh"
. "$lib/journald.sh"
enter_private_dev "$@"
# Skipped (failed under CI) before any row where journald, or a unit of the
# tool's own, cannot be had here -- as the docs test skips its journald
# examples.
journald_usable units || skip_or_fail "$journald_unusable"

# Rate limiting off (a burst of 0): a client in a unit's cgroup, as under a
# systemd host's session, must not be limited in the rows that need it all.
start_journald 2s 0

# The tool's runs: NAME | TAG | -i | the tool's other arguments. journald
# has no repeat reduction (nothing like rsyslog's $RepeatedMsgReduction or
# syslog-ng's suppress()), so there is no fold row here: the identical runs
# must arrive in full, nothing folded.
runs=(
  "3 short bursts|short|2|-b 0 -n 3 -s 0"
  "timed bursts|timed|2|-b 1 -n 2 -s 0"
  "long identical runs|runs|9|-b 0 -n 4 -s 0"
)
# journalctl's forms the checker reads: NAME | journalctl's arguments, where
# TAG stands for the run's tag (-o cat has no ident: journalctl selects it).
forms=(
  "short|-o short"
  "short-iso-precise|-o short-iso-precise"
  "cat|-t TAG -o cat"
)
for run in "${runs[@]}"; do
  IFS='|' read -r name tag identical args <<<"$run"
  read -ra args <<<"$args"
  "$tool" -t "$tag" -i "$identical" "${args[@]}" >"$work/$tag.report"
  expect "$name: exit status" 0 "$?"
  total=$(report_total "$work/$tag.report")
  bursts=$(report_bursts "$work/$tag.report")
  wait_for_journal "$work/$tag.wait" "$tag" received "$total" -o short
  for form in "${forms[@]}"; do
    IFS='|' read -r form_name form_args <<<"$form"
    read -ra form_args <<<"${form_args//TAG/$tag}"
    log=$work/$tag.$form_name.log
    journal_dump "$log" "${form_args[@]}"
    "$check" -t "$tag" -i "$identical" -r "$work/$tag.report" "$log" >"$work/$tag.summary"
    status=$?
    expect "$name, -o $form_name: checker status" 0 "$status"
    [ "$status" = 0 ] || cat "$work/$tag.summary"
    expect "$name, -o $form_name: sent as reported" "sent: $total messages in $bursts bursts" \
      "$(grep '^sent:' "$work/$tag.summary")"
    # No repeat reduction: every copy is a line of its own.
    expect "$name, -o $form_name: received in full, nothing folded" \
      "$total (0 folded by repeat reduction in 0 lines)" \
      "$(sed -n 's/^received: \([0-9]*\) messages, .* \((.*)\)$/\1 \2/p' "$work/$tag.summary")"
  done
done

# The priority and facility journald decodes from each datagram:
# ARGS | PRIORITY | SYSLOG_FACILITY.
priorities=(
  "-p local3.debug -t p1|7|19"
  "-p user.err -t p2|3|1"
  "-p info -t p3|6|1"
  "-p 16.3 -t p4|3|2"
  "-p local7.emerg -t p5|0|23"
  "-p auth.warning -t p6|4|4"
)
for row in "${priorities[@]}"; do
  IFS='|' read -r args priority facility <<<"$row"
  read -ra args <<<"$args"
  ident=${args[3]}
  expect "$ident: report" "100 messages sent in burst, total 100 messages sent" "$("$tool" -b 0 "${args[@]}")"
  wait_for_journal "$work/$ident.wait" "$ident" received 100 -t "$ident" -o short
  journal_dump "$work/$ident.json" -t "$ident" -o json
  expect "$ident: entries" 100 "$(wc -l <"$work/$ident.json")"
  expect "$ident: priority and facility of every entry" "$priority $facility" \
    "$(paste -d ' ' <(sed 's/.*"PRIORITY":"\([0-9]*\)".*/\1/' "$work/$ident.json") \
      <(sed 's/.*"SYSLOG_FACILITY":"\([0-9]*\)".*/\1/' "$work/$ident.json") | sort -u)"
  expect "$ident: messages in order" "$(seq 1 100 | sed 's/^/test message /')" \
    "$(sed 's/.*"MESSAGE":"\([^"]*\)".*/\1/' "$work/$ident.json")"
done
stop_daemon

# Rate limiting: at most BURST messages of a unit in each 2-second window,
# BURST scaled up by journald with the free disk space. The tool runs in a
# cgroup of its own, a unit to journald, and each burst opens a window.
# journald writes a window's notice when the unit logs again after it: after
# the last burst the unit logs once more, under another tag, once the window
# is over.
burst=10
unit=syslog-burst-limited.service
clear_journal
start_journald 2s "$burst"
run_in_unit "$unit" "$tool" -t limited -p user.notice -b 0 -n 2 -s 3 >"$work/limited.report"
expect "limited: tool exit status" 0 "$?"
sleep 2.5
run_in_unit "$unit" "$tool" -t flush -p user.notice -b 0 >/dev/null
remove_unit "$unit"
bursts=$(report_bursts "$work/limited.report")
log=$work/limited.log
notice="systemd-journald\[[0-9]*\]: Suppressed [0-9]* messages from $unit\$"
notices_written() {
  journal_dump "$log" -o short
  [ "$(count_matches "$notice" "$log")" -ge "$bursts" ]
}
wait_until 10 notices_written
expect "limited: one notice a window, naming the unit" "$bursts" "$(count_matches "$notice" "$log")"
# The forms the loss is read in: NAME | journalctl's arguments | the
# checker's -N | whose the notices are to the checker | the precision of the
# form's times. -o short and short-iso-precise show no unit: the checker
# counts the notices as the run's only when told its unit. The JSON entries
# carry it (_SYSTEMD_UNIT), and the checker learns it from them.
limited_forms=(
  "short|-o short|-N $unit|run|second"
  "short-iso-precise|-o short-iso-precise|-N $unit|run|microsecond"
  "json|-o json||run|microsecond"
  "short, no unit given|-o short||other|second"
  "json, another unit given|-o json|-N other.service|run|microsecond"
)
for form in "${limited_forms[@]}"; do
  IFS='|' read -r form_name form_args notices_of whose resolution <<<"$form"
  read -ra form_args <<<"$form_args"
  read -ra notices_of <<<"$notices_of"
  name="limited, -o $form_name"
  json=$work/limited.$form_name.json
  journal_dump /dev/stdout "${form_args[@]}" |
    "$check" -j -t limited "${notices_of[@]}" -r "$work/limited.report" >"$json"
  expect "$name: checker status" 1 "${PIPESTATUS[1]}"
  declare -A got
  json_fields got "$json" result missing dropped_reported accounted_by_notices accounted_by_kernel \
    unaccounted drop_notices other_drop_notices other_dropped_reported 'bursts[].received' \
    missing_range_count time_resolution unreported_drain 'missing_range_times[].burst'
  expect "$name: result" loss "${got[result]}"
  missing=${got[missing]:-0}
  expect "$name: something was dropped" 1 "$((missing > 0))"
  if [ "$whose" = run ]; then
    expect "$name: the missing are the ones journald gives as dropped" "$missing" \
      "${got[dropped_reported]}"
    expect "$name: the notices account for the missing" "$missing" "${got[accounted_by_notices]}"
    expect "$name: nothing unaccounted" 0 "${got[unaccounted]}"
    expect "$name: the run's notices" "$bursts 0" "${got[drop_notices]} ${got[other_drop_notices]}"
  else
    expect "$name: the notices are another sender's" "0 $bursts" \
      "${got[drop_notices]} ${got[other_drop_notices]}"
    expect "$name: what the other sender's notices give is the missing" "$missing" \
      "${got[other_dropped_reported]}"
    expect "$name: none accounted for" "0 $missing" "${got[accounted_by_notices]} ${got[unaccounted]}"
  fi
  expect "$name: no kernel drops asked about" null "${got[accounted_by_kernel]}"
  # Each burst keeps its first messages, as many as the window allows, the
  # same for each, and at least the configured burst; its rest is one
  # missing range, which fell after the last message the burst kept.
  per_burst=$(tr ' ' '\n' <<<"${got[bursts[].received]}" | sort -u)
  expect "$name: every window let as many through" 1 "$(count_matches . <<<"$per_burst")"
  expect "$name: at least the configured burst" 1 "$((${per_burst:-0} >= burst))"
  expect "$name: one missing range a burst" "$bursts" "${got[missing_range_count]}"
  expect "$name: the precision of the times" "$resolution" "${got[time_resolution]}"
  # As the checker wrote them (json_field's numbers lose trailing zeros).
  seconds='^"drain":[0-9][0-9]*$'
  [ "$resolution" = second ] || seconds='^"drain":[0-9][0-9]*\.[0-9]\{6\}$'
  expect "$name: a drain time for every burst, in the form's precision" "$bursts" \
    "$(grep -o '"drain":[^,}]*' "$json" | count_matches "$seconds")"
  expect "$name: no unreported burst to drain" null "${got[unreported_drain]}"
  expect "$name: each range's time in its burst" "$(seq -s ' ' 1 "$bursts")" \
    "${got[missing_range_times[].burst]}"
  [ "$missing" -gt 0 ] || cat "$json"
done
stop_daemon

# Killed with SIGKILL a second into a 2-second burst, started again.
clear_journal
start_journald 2s 0
run_through_restart killed 2 start_journald 2s 0
expect "killed: tool exit status" 0 "$?"
total=$(report_total "$work/killed.report")
log=$work/killed.log
# One client's datagrams are written in order: when the last number is
# there, everything that will arrive has.
wait_for_journal "$log" killed highest "$total" -o short
"$check" -j -t killed -r "$work/killed.report" "$log" >"$work/killed.json"
expect "killed: checker status" 1 "$?"
expect_lost_window killed "$work/killed.json" "$total"
expect "killed: nothing duplicated" 0 "$(json_field duplicated "$work/killed.json")"
expect "killed: journald reported no drop" 0 "$(json_field dropped_reported "$work/killed.json")"
stop_daemon
finish
