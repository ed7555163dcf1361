#!/usr/bin/env bash
# At a real rsyslog: the priority value of each -p form and the ident.
# usage: priority_ident_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
enter_private_dev "$@"

log=$work/raw.log
start_rsyslog "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")
*.* action(type=\"omfile\" file=\"$log\" template=\"raw\")"

# ARGS | the priority value the datagram must carry | the ident. A value
# without facility bits gets the client's own facility: glibc gives some
# releases kern (0), others user (8); either is accepted for those rows.
# The arguments are split at spaces; '' stands for an empty one.
cases=(
  "|5|test"
  "-p local3.debug -t load|159|load"
  "-p LOCAL3.DEBUG -t load|159|load"
  "-p info -t t1|14|t1"
  "-p notice -t t2|13|t2"
  "-p 16.3 -t t3|19|t3"
  "-p 2.3 -t t4|3|t4"
  "-p 10 -t t5|10|t5"
  "-p user.none -t t6|8|t6"
  "-p mark.info -t t7|198|t7"
  "-p security.warn -t t8|36|t8"
  "-p auth.warning -t t9|36|t9"
  "-p local7.emerg -t t10|184|t10"
  "-p 1016.7 -t t11|1023|t11"
  "-p kern.err -t t12|3|t12"
  "-t ''|5|"
  "-t a -t b|5|b"
)
lines=0
for row in "${cases[@]}"; do
  IFS='|' read -r args pri ident <<<"$row"
  read -ra argv <<<"$args"
  for i in "${!argv[@]}"; do
    [ "${argv[i]}" = "''" ] && argv[i]=
  done
  out=$("$tool" -b 0 "${argv[@]}")
  expect "$args: report" "100 messages sent in burst, total 100 messages sent" "$out"
  lines=$((lines + 100))
  wait_for_lines 'test message' "$log" "$lines"
  got=$(grep 'test message' "$log" | tail -n 100)
  first=$(head -n 1 <<<"$got")
  got_pri=$(sed -n 's/^<\([0-9]*\)>.*/\1/p' <<<"$first")
  want_pri=$pri
  if [ $((pri & 1016)) = 0 ] && [ "$got_pri" = $((pri | 8)) ]; then want_pri=$got_pri; fi
  expect "$args: priority" "$want_pri" "$got_pri"
  # glibc writes "<PRI>Mmm dd hh:mm:ss IDENT: MESSAGE".
  got_ident=$(sed -n 's/^<[0-9]*>[A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]\{8\} \(.*\): test message 1$/\1/p' <<<"$first")
  expect "$args: ident" "$ident" "$got_ident"
  expect "$args: one priority for all" 1 "$(sed 's/>.*//' <<<"$got" | sort -u | wc -l)"
  expect "$args: numbering" "$(seq 1 100 | sed 's/^/test message /')" "$(sed 's/.*: \(test message [0-9]*\)$/\1/' <<<"$got")"
done

# Started with standard descriptors closed, the client's socket must not take
# their place: the report and pause lines never reach the daemon.
# expect_closed_run IDENT STATUS: after a run of two bursts under IDENT.
expect_closed_run() {
  local ident=$1
  expect "$ident: exit status" 0 "$2"
  lines=$((lines + 200))
  wait_for_lines 'test message' "$log" "$lines"
  expect "$ident: messages arrived" 200 "$(grep -c " $ident: test message " "$log")"
  expect "$ident: no report line reached the daemon" 0 \
    "$(grep -c -e 'messages sent in burst' -e 'iteration(s) remain' "$log")"
}
"$tool" -t stdout-closed -b 0 -n 2 -s 0 >&-
expect_closed_run stdout-closed $?
"$tool" -t all-closed -b 0 -n 2 -s 0 <&- >&- 2>&-
expect_closed_run all-closed $?
finish
