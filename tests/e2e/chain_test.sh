#!/usr/bin/env bash
# Chains of real daemons as Debian configures them, each with real loss at
# more than one place, and the checker's account of it: journald forwarding
# to rsyslog (its rate limit, and a forwarding socket left full), journald
# read by syslog-ng's stock system() source (its rate limit), and syslog-ng
# with a destination whose queue overflows (its statistics' drops). Each
# loss must be accounted for, each to its place.
# usage: chain_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
scripts=$(dirname "$(realpath "$0")")/../../scripts
. "$lib/private_daemon.sh"
. "$lib/journald.sh"
. "$lib/syslog_ng.sh"
enter_private_dev "$@"
journald_usable units || skip_or_fail "$journald_unusable"
command -v rsyslogd >/dev/null || skip_or_fail "rsyslogd is not installed"

# The syslog daemon behind journald, beside it: journald is $daemon_pid.
syslog_pid=
stop_syslog() {
  [ -n "$syslog_pid" ] || return 0
  end_process "$syslog_pid" CONT TERM
  syslog_pid=
}
add_exit_step stop_syslog

# Where journald forwards to: the socket that Debian's syslog.socket makes
# and systemd hands to rsyslog (imuxsock takes it as its system socket).
forward_socket=/run/systemd/journal/syslog

# start_chain_rsyslog LOG: rsyslogd with Debian's rsyslog.conf (its
# /var/log/syslog line writing LOG; no kernel log in a test), its system
# socket journald's forwarding socket, as under systemd.
start_chain_rsyslog() {
  cat >"$work/chain-rsyslog.conf" <<EOF
module(load="imuxsock" SysSock.Name="$forward_socket")
\$FileOwner root
\$FileGroup adm
\$FileCreateMode 0640
\$DirCreateMode 0755
\$Umask 0022
\$WorkDirectory $work
*.*;auth,authpriv.none		-$1
EOF
  rm -f "$forward_socket"
  rsyslogd -n -iNONE -f "$work/chain-rsyslog.conf" &
  syslog_pid=$!
  wait_for_socket "$forward_socket" "$syslog_pid" || fail "rsyslog did not open $forward_socket"
}

# debian_syslog_ng_conf DIR [D_SYSLOG-OPTIONS]: Debian's syslog-ng.conf, its
# /var/log files in DIR, without the console destinations (an scl block and
# ttys that a test has not) and the includes; OPTIONS added to d_syslog's
# file().
debian_syslog_ng_conf() {
  [ -n "$sng_version" ] || fetch_syslog_ng
  local conf=$sng_root/etc/syslog-ng/syslog-ng.conf
  [ -f "$conf" ] || skip_or_fail "no syslog-ng.conf in the syslog-ng package"
  sed -e '/^@/d' -e '/d_console\|d_xconsole/d' -e "s|/var/log/|$1/|g" \
    -e "s|^\(destination d_syslog { file(\"[^\"]*\"\)|\1 ${2:-}|" "$conf"
}

# start_chain_syslog_ng CONFIG: syslog-ng with CONFIG after its version
# line, run as start_syslog_ng runs it, but beside journald: it reads the
# journal, and /dev/log stays journald's. Ready when its control socket is.
start_chain_syslog_ng() {
  [ -n "$sng_version" ] || fetch_syslog_ng
  printf '@version: %s\n%s\n' "$sng_version" "$1" >"$work/syslog-ng.conf"
  rm -f "$work/syslog-ng.ctl"
  LD_LIBRARY_PATH=$sng_libs "$sng_root/usr/sbin/syslog-ng" --no-caps -F -f "$work/syslog-ng.conf" \
    --module-path="$sng_modules" -R "$work/syslog-ng.persist" -p "$work/syslog-ng.pid" \
    -c "$work/syslog-ng.ctl" </dev/null &
  syslog_pid=$!
  wait_for_socket "$work/syslog-ng.ctl" "$syslog_pid" || fail "syslog-ng did not start"
}

# syslog-ng-ctl of the unpacked package; sng_ctl_program writes it as a
# program of its own, for scripts/syslog-ng-drops.
sng_ctl() { LD_LIBRARY_PATH=$sng_libs "$sng_root/usr/sbin/syslog-ng-ctl" "$@"; }
sng_ctl_program() {
  printf '#!/bin/sh\nLD_LIBRARY_PATH=%q exec %q "$@"\n' "$sng_libs" "$sng_root/usr/sbin/syslog-ng-ctl" \
    >"$work/syslog-ng-ctl"
  chmod +x "$work/syslog-ng-ctl"
}

# journald's notices in the journal: "TEXT COUNT" a line.
journald_notices() {
  journal_dump /dev/stdout -t systemd-journald -o cat |
    sed -n 's/^Suppressed \([0-9]*\) messages from .*/suppressed \1/p
      s/^Forwarding to syslog missed \([0-9]*\) messages\.$/missed \1/p'
}
notice_sum() { journald_notices | awk -v kind="$1" '$1 == kind { s += $2 } END { print s + 0 }'; }

# What the checker gives for TAG's messages in LOG alone ("missing").
missing_in() { "$check" -j -t "$2" -r "$work/$2.report" "$1" | json_field missing; }

# A loss and its account: the checker's JSON (in $work/NAME.json) shows
# every missing message accounted for, each place as given:
# expect_account NAME RATE-LIMIT FORWARDING SYSLOG-DAEMON STATISTICS.
expect_account() {
  local name=$1 json=$work/$1.json
  declare -A got
  json_fields got "$json" result missing accounted_by_notices accounted_by_statistics unaccounted \
    dropped_at.journald_rate_limit dropped_at.journald_forwarding dropped_at.syslog_daemon
  expect "$name: result" loss "${got[result]}"
  expect "$name: something is missing" 1 "$((${got[missing]:-0} > 0))"
  expect "$name: dropped at journald's rate limit" "$2" "${got[dropped_at.journald_rate_limit]}"
  expect "$name: dropped on journald's way to the syslog daemon" "$3" \
    "${got[dropped_at.journald_forwarding]}"
  expect "$name: dropped at the syslog daemon, by its notices" "$4" "${got[dropped_at.syslog_daemon]}"
  expect "$name: the daemon's statistics" "$5" "${got[accounted_by_statistics]}"
  expect "$name: the notices and statistics account for all that is missing" "${got[missing]}" \
    "$((got[accounted_by_notices] + ${got[accounted_by_statistics]/null/0}))"
  expect "$name: nothing unaccounted" 0 "${got[unaccounted]}"
  [ "${got[unaccounted]}" = 0 ] || cat "$json"
}

# in_unit_itself UNIT CMD...: CMD in UNIT's own cgroup (made by
# run_in_unit), not the test's below it: a cgroup whose last part is the
# unit, as a unit's process has it, for the checker's -U.
in_unit_itself() {
  local unit=$1
  shift
  make_unit "$unit"
  (echo "$BASHPID" >"$unit_root/$unit/cgroup.procs" && exec "$@")
}

unit=syslog-burst-chain.service
burst=10

# Row 1, journald forwarding to rsyslog: journald's rate limit lets BURST
# (scaled with the free disk space) of the unit's burst into the journal;
# rsyslog is stopped with SIGSTOP meanwhile, so that its socket fills
# (net.unix.max_dgram_qlen datagrams) and journald misses the rest.
# journald writes "Forwarding to syslog missed N messages." into the
# journal alone: the first miss at once, the rest only with a forward 30
# seconds or more after it -- a message logged then -- which also writes
# the rate limit's notice, the window long over. journald forwards a
# datagram of /dev/log before its rate limit: the rate limit's drops are
# the journal's alone, and what rsyslog lacks is what journald missed.
clear_journal
start_journald 2s "$burst" yes
syslog=$work/syslog
start_chain_rsyslog "$syslog"
stopped_at=$(now_us)
kill -STOP "$syslog_pid"
run_in_unit "$unit" "$tool" -t forwarded -b 0 >"$work/forwarded.report"
expect "forwarded: tool exit status" 0 "$?"
first_miss() { [ "$(notice_sum missed)" -gt 0 ]; }
wait_until 10 first_miss
kill -CONT "$syslog_pid"
started=$(journal_dump /dev/stdout -t systemd-journald -o json |
  grep -m 1 '"MESSAGE":"Forwarding to syslog missed' |
  sed -n 's/.*"__REALTIME_TIMESTAMP":"\([0-9]*\)".*/\1/p')
[ -n "$started" ] || started=$(now_us)
# journald's window for the next count, from its first.
while [ $(($(now_us) - started)) -lt 31000000 ]; do sleep 1; done
run_in_unit "$unit" "$tool" -t flush -b 0 >/dev/null
total=$(report_total "$work/forwarded.report")
wait_for_messages "$syslog" flush 100
forward_lost=$((total - $(count_matches ' forwarded: test message' "$syslog")))
all_missed() { [ "$(notice_sum missed)" -ge "$forward_lost" ]; }
wait_until 10 all_missed
journal_dump "$work/forwarded.journal" -t forwarded -t systemd-journald -o json
in_journal=$(count_matches '"MESSAGE":"test message' "$work/forwarded.journal")
suppressed=$(notice_sum suppressed)
expect "forwarded: journald's rate limit dropped some" 1 "$((total - in_journal > 0))"
expect "forwarded: the rate limit's notices are what the journal lacks" "$((total - in_journal))" \
  "$suppressed"
expect "forwarded: the socket was full" 1 "$((forward_lost > 0))"
expect "forwarded: a count of misses at once, then the rest" 2 "$(journald_notices | count_matches '^missed')"
# journald forwards its own messages too (its first count of misses among
# them, written while rsyslog is stopped): a miss of one of those may be in
# its count as well, as the race with rsyslog's restart goes. So the count
# is what rsyslog lacks of the run's, and at most as many more as its own
# messages from the moment rsyslog was stopped on that rsyslog lacks
# (those it writes last may just be late).
own_lost=$(python3 - "$work/forwarded.journal" "$syslog" "$stopped_at" <<'PY'
import json, sys
logged = open(sys.argv[2], errors="replace").read()
lost = 0
for line in open(sys.argv[1], errors="replace"):
    entry = json.loads(line)
    if int(entry.get("__REALTIME_TIMESTAMP", "0")) < int(sys.argv[3]):
        continue
    if entry.get("SYSLOG_IDENTIFIER") == "systemd-journald" and \
            isinstance(entry.get("MESSAGE"), str) and entry["MESSAGE"] not in logged:
        lost += 1
print(lost)
PY
)
missed=$(notice_sum missed)
expect "forwarded: the misses are what rsyslog lacks, and no more than journald's own besides" 1 \
  "$((missed >= forward_lost && missed <= forward_lost + own_lost))"
"$check" -j -t forwarded -r "$work/forwarded.report" --notices-from="$work/forwarded.journal" \
  "$syslog" >"$work/forwarded.json"
expect "forwarded: checker status" 1 "$?"
expect_account forwarded 0 "$missed" 0 null
expect "forwarded: what rsyslog lacks is accounted to the misses" "$forward_lost" \
  "$(json_field accounted_by_notices "$work/forwarded.json")"
expect "forwarded: the rate limit's notices, of the journal's loss, not rsyslog's" "$missed" \
  "$(json_field dropped_reported "$work/forwarded.json")"
expect "forwarded: the journal alone misses the rate limit's" "$suppressed" \
  "$(missing_in "$work/forwarded.journal" forwarded)"
expect "forwarded: the journal's own check accounts its loss to the rate limit, not the misses" \
  "0 $suppressed 0" \
  "$("$check" -j -t forwarded -r "$work/forwarded.report" "$work/forwarded.journal" |
    python3 -c 'import json,sys; j=json.load(sys.stdin); d=j["dropped_at"]; print(j["unaccounted"], d["journald_rate_limit"], d["journald_forwarding"])')"
stop_syslog
stop_daemon

# Rows 2 and 3, journald read by syslog-ng's system() source, which reads
# the journal where systemd is the service manager (as /run/systemd/system
# tells it, and libsystemd's sd_booted): Debian's syslog-ng.conf, its
# /var/log/syslog written here. journald's rate limit: its Suppressed
# notice, read from the journal like any entry, is in syslog-ng's file,
# naming the unit, which no line of the run there names: the run's with -U
# (the checker run in the run's unit) or with -N.
mkdir -p /run/systemd/system
clear_journal
start_journald 2s "$burst"
mkdir -p "$work/sng"
start_chain_syslog_ng "$(debian_syslog_ng_conf "$work/sng")"
sng_syslog=$work/sng/syslog
run_in_unit "$unit" "$tool" -t read -b 0 >"$work/read.report"
expect "read: tool exit status" 0 "$?"
sleep 2.5
run_in_unit "$unit" "$tool" -t flush -b 0 >/dev/null
wait_for_messages "$sng_syslog" flush 100
suppressed=$(notice_sum suppressed)
expect "read: journald's rate limit dropped some" 1 "$((suppressed > 0))"
expect "read: its notice in syslog-ng's file" 1 \
  "$(count_matches "systemd-journald\[[0-9]*\]: Suppressed $suppressed messages from $unit\$" "$sng_syslog")"
# NAME | how the notice is the run's: -U in the unit, or -N naming it.
whose=(
  "read, -U in the run's unit|-U"
  "read, -N the unit|-N $unit"
)
for row in "${whose[@]}"; do
  IFS='|' read -r name args <<<"$row"
  read -ra args <<<"$args"
  json=$work/$name.json
  if [ "${args[0]}" = -U ]; then
    in_unit_itself "$unit" "$check" -j -t read -r "$work/read.report" "${args[@]}" "$sng_syslog" >"$json"
  else
    "$check" -j -t read -r "$work/read.report" "${args[@]}" "$sng_syslog" >"$json"
  fi
  expect "$name: checker status" 1 "$?"
  expect_account "$name" "$suppressed" 0 0 null
done
"$check" -j -t read -r "$work/read.report" "$sng_syslog" >"$work/read, no unit.json"
expect "read, no unit: the notice is another sender's" "0 $suppressed" \
  "$(json_field drop_notices "$work/read, no unit.json") $(json_field other_dropped_reported "$work/read, no unit.json")"
stop_syslog

# Row 3: the same syslog-ng, its d_syslog file throttled to 20 messages a
# second with room for 20 in its queue (log-fifo-size), and no flow
# control: what the queue cannot hold is dropped, which syslog-ng writes
# into no log; its statistics count it, and scripts/syslog-ng-drops gives
# the count for --daemon-drops. journald's rate limit off here: the
# statistics are the only account.
stop_daemon
clear_journal
start_journald 2s 0
rm -rf "$work/sng" && mkdir -p "$work/sng"
start_chain_syslog_ng "options { stats-level(1); };
$(debian_syslog_ng_conf "$work/sng" 'throttle(20) log-fifo-size(20)')"
queued_out() {
  [ "$(sng_ctl stats -c "$work/syslog-ng.ctl" | awk -F ';' -v f="$sng_syslog" '$3 == f && $5 == "queued" { print $6 }')" = 0 ]
}
sng_ctl_program
drops=$(SYSLOG_NG_CTL=$work/syslog-ng-ctl "$scripts/syslog-ng-drops" -q -c "$work/syslog-ng.ctl" -w 1 \
  "$tool" -t queued -b 0 -n 3 -s 0 2>"$work/queued.report")
expect "queued: syslog-ng-drops status" 0 "$?"
wait_until 20 queued_out
wait_for_messages "$sng_syslog" queued "$(($(report_total "$work/queued.report") - drops))"
expect "queued: the queue dropped some" 1 "$((drops > 0))"
"$check" -j -t queued -r "$work/queued.report" --daemon-drops="$drops" "$sng_syslog" >"$work/queued.json"
expect "queued: checker status" 1 "$?"
expect_account queued 0 0 0 "$drops"
expect "queued: what is missing is what the statistics count" "$drops" \
  "$(json_field missing "$work/queued.json")"
stop_syslog
stop_daemon
finish
