#!/usr/bin/env bash
# A fleet of senders in network namespaces (scripts/fleet), loaded at once
# through the Ansible playbook, each over its own rsyslog to one collector:
# over TCP every sender's messages arrive; over UDP at a tiny collector
# buffer, what the checker finds missing is what the collector's socket
# dropped; one ident on two hosts is checked per host; several sender
# queue workers reorder without a loss. Nothing is left
# behind: after a run, an interrupted run, and a killed run that
# `scripts/fleet clean` clears.
# usage: fleet_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
fleet=$(realpath "$here/../../scripts/fleet")
. "$here/../lib/results.sh"
. "$here/../lib/read.sh"
. "$here/../lib/wait.sh"

[ "$(id -u)" = 0 ] || skip_or_fail "needs root for network namespaces"
for need in ip unshare nsenter rsyslogd /usr/sbin/sshd ssh ssh-keygen ansible-playbook /usr/bin/python3 ss ps; do
  command -v "$need" >/dev/null || skip_or_fail "$need is not installed"
done
unshare --net true 2>/dev/null || skip_or_fail "cannot make a network namespace here"

prefix=sbft$$
state=/tmp/$prefix
work=$(mktemp -d)
trap '"$fleet" clean --prefix "$prefix" >/dev/null 2>&1; rm -rf "$work"' EXIT

# run_fleet NAME FLEET-ARGS...: a fleet run, its results in $work/NAME, its
# output in $work/NAME.out; its exit status.
run_fleet() {
  local name=$1
  shift
  "$fleet" --prefix "$prefix" --tool "$tool" --check "$check" -o "$work/$name" "$@" >"$work/$name.out" 2>&1
}

# expect_sender NAME OUT HOST IDENT REPORT RESULT: the sender's block is
# there with that result, and it received what its own report says it sent
# when RESULT is ok; received and missing make what it sent otherwise.
expect_sender() {
  local name=$1 out=$2 host=$3 ident=$4 report=$5 result=$6 total received missing
  total=$(report_total "$report")
  expect "$name: $host reported a burst" 1 "$((${total:-0} > 0))"
  expect "$name: $host result" "$result" "$(sender_field "$out" "$host" "$ident" result)"
  received=$(sender_count "$out" "$host" "$ident" received)
  missing=$(sender_count "$out" "$host" "$ident" missing)
  expect "$name: $host sent as its report says" "$total" "$(sender_count "$out" "$host" "$ident" sent)"
  expect "$name: $host received and missing make what it sent" "$total" "$((received + missing))"
  expect "$name: $host duplicated" 0 "$(sender_count "$out" "$host" "$ident" duplicated)"
  expect "$name: $host out of order" 0 "$(sender_count "$out" "$host" "$ident" "out of order")"
}

# What runs in the fleet's namespaces or names its folder: nothing, after.
fleet_processes() {
  local cmdline pid
  for cmdline in /proc/[0-9]*/cmdline; do
    pid=${cmdline#/proc/}
    pid=${pid%/cmdline}
    [ "$pid" = "$BASHPID" ] && continue
    [[ $(tr '\0' ' ' 2>/dev/null <"$cmdline") == *"$state/"* ]] && echo "$pid"
  done
  return 0
}

# ip's own mount of /run/netns: gone again when the fleet made it and no
# namespace is left.
netns_mount() { mountpoint -q /run/netns && echo yes || echo no; }
netns_mount_before=$(netns_mount)

expect_nothing_left() {
  local name=$1
  expect "$name: no namespace left" "" "$(ip netns list | awk -v p="$prefix-" 'index($1, p) == 1')"
  if [ "$netns_mount_before" = no ] && [ -z "$(ip netns list)" ]; then
    expect "$name: no /run/netns mount left" no "$(netns_mount)"
  fi
  expect "$name: no process left" "" "$(fleet_processes)"
  expect "$name: no mount left" "" "$(grep -F "$prefix" /proc/mounts)"
  expect "$name: no state folder left" no "$([ -e "$state" ] && echo yes || echo no)"
}

# The fleet in the background, INT at its default (bash ignores it in the
# jobs it starts), until it has begun sending.
start_fleet_in_background() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$fleet" --prefix "$prefix" --tool "$tool" --check "$check" \
    -o "$work/$name" "$@" >"$work/$name.out" 2>&1 &
  fleet_pid=$!
  wait_for_lines ' test message ' "$state/collector/collector.log" 1 60
}

# TCP, three hosts: everything arrives, each sender checked on its own.
run_fleet tcp -N 3 -i 2 -- -b 1 -n 2 -s 0
expect "tcp: exit status" 0 "$?"
for host in host1 host2 host3; do
  expect_sender tcp "$work/tcp.out" "$host" "$host" "$work/tcp/$host.report" ok
  expect "tcp: $host in the senders file" "$host $host $work/tcp/$host.report 2" \
    "$(grep "^$host " "$work/tcp/senders")"
done
expect "tcp: overall result" "overall result: ok" "$(tail -n 1 "$work/tcp.out")"
expect_nothing_left tcp

# UDP into a 1k buffer: the collector's socket drops, and says so only in
# its RcvbufErrors.
run_fleet udp --udp --rcvbuf 1k -N 3 -- -b 1 -n 1 -s 0
expect "udp: exit status" 1 "$?"
missing=0
for host in host1 host2 host3; do
  expect_sender udp "$work/udp.out" "$host" "$host" "$work/udp/$host.report" loss
  missing=$((missing + $(sender_count "$work/udp.out" "$host" "$host" missing)))
done
dropped=$(sed -n 's/^collector RcvbufErrors: .*: \([0-9]*\) datagrams dropped.*/\1/p' "$work/udp.out")
expect "udp: something was lost" 1 "$((missing > 0))"
expect "udp: missing is what the collector's socket dropped" "$missing" "$dropped"
expect "udp: the summary's missing" "missing (checker, all senders): $missing" \
  "$(grep '^missing (checker' "$work/udp.out")"
expect "udp: the socket's drops explain the loss" \
  "with the socket's drops: missing $missing, accounted for by daemon notices: 0, by kernel drops: $dropped, not accounted for: 0" \
  "$(grep "^with the socket's drops:" "$work/udp.out")"
expect "udp: no daemon line beside the messages and the start lines" 0 \
  "$(grep -v ': test message [0-9]*$' "$work/udp/collector.log" |
    grep -cv 'rsyslogd: \[origin software="rsyslogd" .*\] start$')"
expect_nothing_left udp

# One ident on two hosts: each host's lines checked against its own report.
run_fleet same -N 2 --ident load -- -b 1 -n 1 -s 0
expect "same ident: exit status" 0 "$?"
for host in host1 host2; do
  expect_sender "same ident" "$work/same.out" "$host" load "$work/same/$host.report" ok
done
expect "same ident: both sent under it" 2 "$(grep -c ' load: test message 1$' "$work/same/collector.log")"
expect_nothing_left "same ident"

# Four workers in each sender's main queue, each with its own connection:
# nothing lost, but the collector gets each sender's messages out of order.
run_fleet workers -N 2 -w 4 -- -b 1 -n 1 -s 0
expect "workers: exit status" 1 "$?"
for host in host1 host2; do
  report=$work/workers/$host.report
  expect "workers: $host result" mismatch "$(sender_field "$work/workers.out" "$host" "$host" result)"
  expect "workers: $host received all it sent" "$(report_total "$report")" \
    "$(sender_count "$work/workers.out" "$host" "$host" received)"
  expect "workers: $host missing" 0 "$(sender_count "$work/workers.out" "$host" "$host" missing)"
  expect "workers: $host reordered" 1 \
    "$(($(sender_count "$work/workers.out" "$host" "$host" "out of order") > 0))"
done
expect_nothing_left workers

# Interrupted (INT) in the middle of a long burst.
start_fleet_in_background interrupted -N 2 -- -b 60 -n 1
kill -INT "$fleet_pid"
wait "$fleet_pid"
expect "interrupted: exit status" 130 "$?"
expect_nothing_left interrupted

# Killed in the middle of a burst: its fleet is left, and clean removes it.
start_fleet_in_background killed -N 2 -- -b 60 -n 1
kill -KILL "$fleet_pid"
{ wait "$fleet_pid"; } 2>/dev/null
expect "killed: the fleet was left" 3 "$(ip netns list | awk -v p="$prefix-" 'index($1, p) == 1' | wc -l)"
"$fleet" clean --prefix "$prefix" >"$work/clean.out" 2>&1
expect "killed: clean's exit status" 0 "$?"
expect_nothing_left "killed, then clean"
finish
