#!/usr/bin/env bash
# A fleet of senders in network namespaces (scripts/fleet --ramp) takes a
# ramp through the Ansible playbook, every sender's syslog-burst-ramp
# started at one time the control node picked: over TCP every step of every
# sender arrives, and the fleet's capacity is its highest step; over UDP at a
# tiny collector buffer the top step loses, and what the checker finds
# missing is what the collector's socket dropped. Each sender's first step
# starts at the chosen time, and no message is logged before it. A ramp the
# tool refuses fails the run. Nothing is left behind.
# usage: fleet_ramp_test.sh syslog-burst-ramp syslog-burst-check
set -u
ramp=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
fleet=$(realpath "$here/../../scripts/fleet")
. "$here/../lib/results.sh"
. "$here/../lib/read.sh"

[ "$(id -u)" = 0 ] || skip_or_fail "needs root for network namespaces"
for need in ip unshare nsenter rsyslogd /usr/sbin/sshd ssh ssh-keygen ansible-playbook /usr/bin/python3 ss ps; do
  command -v "$need" >/dev/null || skip_or_fail "$need is not installed"
done
unshare --net true 2>/dev/null || skip_or_fail "cannot make a network namespace here"

prefix=sbfr$$
work=$(mktemp -d)
trap '"$fleet" clean --prefix "$prefix" >/dev/null 2>&1; rm -rf "$work"' EXIT
hosts=(host1 host2 host3)

# run_fleet NAME FLEET-ARGS...: a ramp of the fleet, its results in
# $work/NAME, its output in $work/NAME.out; its exit status.
run_fleet() {
  local name=$1
  shift
  "$fleet" --prefix "$prefix" --ramp-tool "$ramp" --check "$check" -o "$work/$name" --ramp "$@" \
    >"$work/$name.out" 2>&1
}

# step_field REPORT STEP FIELD: a field of a ramp's step line ("sent",
# "start"), its number alone.
step_field() {
  awk -v step="step $2:" -v field="$3" '$1 " " $2 == step {
      for (i = 3; i < NF; i++) if ($i == field) { v = $(i + 1); sub(/,$/, "", v); print v; exit } }' "$1"
}

# checked_step OUT HOST STEP FIELD: a count of the checker's line "step
# STEP: ..." in the block of HOST (its ident the same).
checked_step() {
  awk -v head="sender $2 $2:" -v step="step $3:" -v field="$4" '
    /^sender / { inside = ($0 == head) }
    inside && $1 " " $2 == step && $3 == "rate" {
      for (i = 3; i < NF; i++) if ($i == field) { v = $(i + 1); sub(/,$/, "", v); print v; exit } }' "$1"
}

# fleet_step OUT STEP FIELD: a count of the fleet's line of that step.
fleet_step() {
  awk -v step="$2:" -v field="$3" '$1 == "fleet" && $2 == "step" && $3 == step {
      for (i = 4; i < NF; i++) if ($i == field) { v = $(i + 1); sub(/[,:]$/, "", v); print v; exit } }' "$1"
}

# expect_started_together NAME: every sender's first step starts at the time
# in start-at, to within 50 ms (the ramp's start is its schedule's, so this
# is the schedule's correctness, not its speed), and the collector logged
# no sender's message before it.
expect_started_together() {
  local name=$1 results=$work/$1 start host first
  start=$(cat "$results/start-at" 2>/dev/null)
  expect "$name: the start picked" 1 "$([[ $start =~ ^[0-9]{10}\.[0-9]{3}$ ]] && echo 1)"
  for host in "${hosts[@]}"; do
    first=$(step_field "$results/$host.report" 1 start)
    expect "$name: $host's first step starts at the chosen time" yes \
      "$(awk -v a="$first" -v b="$start" 'BEGIN { d = a - b; if (d < 0) d = -d; print (a != "" && d <= 0.05) ? "yes" : "no: " a }')"
    # The collector's lines have the sender's time of each message (RFC 3339).
    expect "$name: no message of $host logged before the start" yes \
      "$(grep " $host $host: test message " "$results/collector.log" | cut -d ' ' -f 1 | python3 -c 'import sys, datetime
times = [datetime.datetime.fromisoformat(line.strip()).timestamp() for line in sys.stdin]
print("yes" if times and min(times) >= float(sys.argv[1]) else "no: %s" % (min(times) if times else "none"))' "$start" 2>&1)"
  done
}

# expect_sums NAME STEPS: each fleet step's sent, received and missing are
# its senders' own, summed; its sent what their reports say.
expect_sums() {
  local name=$1 steps=$2 out=$work/$1.out step field want host
  for step in $(seq "$steps"); do
    for field in sent received missing; do
      want=0
      for host in "${hosts[@]}"; do
        want=$((want + $(checked_step "$out" "$host" "$step" "$field")))
      done
      expect "$name: fleet step $step: $field summed over the senders" "$want" "$(fleet_step "$out" "$step" "$field")"
    done
    want=0
    for host in "${hosts[@]}"; do want=$((want + $(step_field "$work/$name/$host.report" "$step" sent))); done
    expect "$name: fleet step $step: sent as the reports say" "$want" "$(fleet_step "$out" "$step" sent)"
  done
}

# The fleet's namespaces of this test: none, after a run.
expect_nothing_left() {
  expect "$1: no namespace left" "" "$(ip netns list | awk -v p="$prefix-" 'index($1, p) == 1')"
  expect "$1: no state folder left" no "$([ -e "/tmp/$prefix" ] && echo yes || echo no)"
}

# TCP: every step of every sender arrives; the capacity is the top step.
run_fleet tcp -N 3 -- --rates=200,1000 --step=2
expect "tcp: exit status" 0 "$?"
for host in "${hosts[@]}"; do
  expect "tcp: $host in the senders file" "$host $host $work/tcp/$host.report 0" \
    "$(grep "^$host " "$work/tcp/senders")"
  expect "tcp: $host result" ok "$(sender_field "$work/tcp.out" "$host" "$host" result)"
  for step in 1 2; do
    expect "tcp: $host step $step received all it sent" "$(step_field "$work/tcp/$host.report" $step sent)" \
      "$(checked_step "$work/tcp.out" "$host" $step received)"
  done
done
expect "tcp: sent at 200/s for 2 s" 400 "$(step_field "$work/tcp/host1.report" 1 sent)"
expect "tcp: the fleet's first step" \
  "fleet step 1: rate 200/s on 3 senders, offered 600/s, sent 1200, received 1200, missing 0: none lost" \
  "$(grep '^fleet step 1:' "$work/tcp.out")"
expect "tcp: the fleet's second step" \
  "fleet step 2: rate 1000/s on 3 senders, offered 3000/s, sent 6000, received 6000, missing 0: none lost" \
  "$(grep '^fleet step 2:' "$work/tcp.out")"
expect "tcp: the capacity is the highest rate" \
  "fleet capacity with 3 senders: 1000/s a sender, 3000/s offered (step 2, the highest at which no sender lost a message)" \
  "$(grep '^fleet capacity' "$work/tcp.out")"
expect "tcp: the check's file as printed" same \
  "$(head -n "$(wc -l <"$work/tcp/check.txt")" "$work/tcp.out" | cmp -s - "$work/tcp/check.txt" && echo same)"
expect "tcp: overall result" "overall result: ok" "$(tail -n 1 "$work/tcp.out")"
expect_started_together tcp
expect_nothing_left tcp

# UDP into a 1k buffer: 50000/s from each of three senders overflows the
# collector's socket, and its RcvbufErrors account for every message lost.
run_fleet udp --udp --rcvbuf 1k -N 3 -- --rates=200,50000 --step=1
expect "udp: exit status" 1 "$?"
expect_sums udp 2
top_missing=$(fleet_step "$work/udp.out" 2 missing)
expect "udp: the top step lost" 1 "$((${top_missing:-0} > 0))"
capacity=$(grep '^fleet capacity' "$work/udp.out")
expect "udp: the capacity is below the top step" 1 \
  "$([[ $capacity == "fleet capacity with 3 senders: none "* ||
    $capacity == "fleet capacity with 3 senders: 200/s a sender, 600/s offered (step 1, "* ]] && echo 1)"
missing=0
for host in "${hosts[@]}"; do
  missing=$((missing + $(sender_count "$work/udp.out" "$host" "$host" missing)))
done
dropped=$(sed -n 's/^collector RcvbufErrors: .*: \([0-9]*\) datagrams dropped.*/\1/p' "$work/udp.out")
expect "udp: the fleet's steps lost what the senders did" "$missing" \
  "$(($(fleet_step "$work/udp.out" 1 missing) + top_missing))"
expect "udp: missing is what the collector's socket dropped" "$missing" "$dropped"
expect "udp: the socket's drops explain the loss" \
  "with the socket's drops: missing $missing, accounted for by daemon notices: 0, by kernel drops: $dropped, not accounted for: 0" \
  "$(grep "^with the socket's drops:" "$work/udp.out")"
expect_started_together udp
expect_nothing_left udp

# A ramp the tool refuses: the play fails, and so does the run.
run_fleet refused -N 1 -- --rates=0
expect "refused: exit status" 2 "$?"
expect "refused: says the playbook failed" 1 "$(grep -c '^fleet: the playbook failed' "$work/refused.out")"
expect "refused: no check" no "$([ -e "$work/refused/check.txt" ] && echo yes || echo no)"
expect_nothing_left refused
finish
