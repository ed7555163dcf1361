#!/usr/bin/env bash
# The ramp and the checker at two receivers that lose past a known rate: a
# private journald whose per-unit rate limit (RateLimitBurst) the ramp's
# steps pass, the loss put down to its "Suppressed N messages" notices, read
# from journalctl -o json and through journalctl -f -o json into the
# checker's --follow; and a UDP collector with a small receive buffer,
# behind an rsyslog forwarding to it, in a network namespace of the test's
# own, its loss put down to the kernel's drops (scripts/rcvbuf-errors, -k).
# In both the steps well below the limit lose nothing, and the first one
# well above it loses.
# usage: ramp_receivers_test.sh syslog-burst-ramp syslog-burst-check
set -u
# A network namespace of the test's own, where it can be had, so that the
# counter of the kernel's UDP drops counts the collector's alone.
if [ -z "${SYSLOG_BURST_PRIVATE_NET:-}" ]; then
  self=$(realpath "$0")
  export SYSLOG_BURST_PRIVATE_NET=1
  if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n bash "$self" "$@"
  elif unshare -r -n true 2>/dev/null; then
    exec unshare -r -n bash "$self" "$@"
  fi
  export SYSLOG_BURST_PRIVATE_NET=unavailable
fi
ramp=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
scripts=$(dirname "$(realpath "$0")")/../../scripts
. "$lib/private_daemon.sh"
. "$lib/journald.sh"
enter_private_dev "$@"

# step_checks NAME JSON PYTHON: PYTHON's asserts on the checker's JSON of a
# ramp (run, its steps one to four as one, two, three, four), "ok" when
# they hold, else the failed assert's message.
step_checks() {
  expect "$1" ok "$(python3 -c 'import json, sys
run = json.loads(sys.argv[1])
steps = run["steps"]
'"$3"'
print("ok")' "$(cat "$2")" 2>&1 | tail -n 1)"
}

# journal_follower: journalctl -f -o json, its pid linked from
# $work/journalctl.pid.
journal_follower() {
  ln -s "$BASHPID" "$work/journalctl.pid"
  exec journalctl --directory="$journal_dir" --no-pager -q -f -o json
}

# journald allowing BURST messages of a unit in each 2-second window -- BURST
# scaled up by journald with the free disk space, by up to 4 times (it
# takes at most 4 GiB as free). A window opens with the first message
# journald reads after the last one ended: the steps last a second each, a
# window each, with a second to spare for a journald slow to read them, and
# the pauses let the windows end. Steps of 20 and 50 messages are far below
# 100; of 1,000 and 2,000 far above 400. Each lossy step's notice comes
# with the unit's next message after its window: the next step's first,
# and for the last step, messages under another tag after the ramp.
journald_row() {
  local unit=syslog-burst-ramp-limited.service burst=100 knee=$work/knee
  local notice="systemd-journald\[[0-9]*\]: Suppressed [0-9]* messages from $unit\$"
  start_journald 2s "$burst"
  # The follower first: journalctl -f -o json into the checker's --follow,
  # the ramp's report read as it is written; it ends when the report has
  # ended and nothing more has come for the settle time.
  : >"$knee.txt"
  rm -f "$work/journalctl.pid"
  wait_until 10 journal_started || echo "the new journal stayed empty" >&2
  journal_follower |
    "$check" -f --settle=4 --no-progress -j -t knee -r "$knee.txt" - >"$knee.follow.json" 2>"$knee.follow.err" &
  local follower=$!
  run_in_unit "$unit" "$ramp" --rates=20,50,1000,2000 --step=1 --pause=2 -t knee >"$knee.txt" \
    2>"$knee.err"
  expect "journald: ramp's status" 0 "$?"
  sleep 2
  # journald finds a client's unit from its pid's cgroup when it reads the
  # message: a client gone by then is in no unit, and its message brings no
  # notice. This one lives a second past its first message.
  run_in_unit "$unit" "$ramp" --rates=1 --step=2 -t flush >/dev/null
  notices_written() {
    journal_dump "$knee.short" -o short
    [ "$(count_matches "$notice" "$knee.short")" -ge 2 ]
  }
  wait_until 10 notices_written
  expect "journald: a notice for each lossy step" 2 "$(count_matches "$notice" "$knee.short")"
  journal_dump "$knee.log" -o json
  "$check" -j -t knee -r "$knee.txt" "$knee.log" >"$knee.json"
  expect "journald: checker's status" 1 "$?"
  step_checks "journald: steps below the limit whole, the first above it lossy, each loss the notices'" \
    "$knee.json" '
one, two, three, four = steps
for step, rate in zip(steps, (20, 50, 1000, 2000)):
    assert step["rate"] == rate and step["sent"] == rate, step
    assert step["received"] + step["missing"] == step["sent"], step
    assert step["duplicated"] == 0, step
    assert step["accounted_by_notices"] == step["missing"], step
assert one["missing"] == 0 and two["missing"] == 0, (one, two)
assert 0 < three["missing"] and 0 < four["missing"], (three, four)
# A window lets the burst through, scaled.
assert 100 <= three["received"] <= 400 and 100 <= four["received"] <= 400, (three, four)
assert run["missing"] == three["missing"] + four["missing"], run["missing"]
assert run["accounted_by_notices"] == run["missing"] and run["unaccounted"] == 0, run
assert run["drop_notices"] == 2 and run["dropped_reported"] == run["missing"], run
for step in steps:
    latency = step["latency"]
    assert latency is not None and step["latency_measured"] == step["received"], step
    assert step["negative_latencies"] == 0, step
    assert 0 <= latency["p50"] <= latency["p90"] <= latency["p99"] <= latency["max"], step'
  # The follower's account, once it has ended, is the finished journal's.
  local ended=yes
  follower_gone() { ! kill -0 "$follower" 2>/dev/null; }
  wait_until 30 follower_gone || { ended=no && kill "$follower"; }
  wait "$follower"
  expect "journald, followed: the checker's status" 1 "$?"
  # journalctl -f would end only at its next write into the closed pipe.
  kill "$(readlink "$work/journalctl.pid")" 2>/dev/null
  expect "journald, followed: the checker ended by itself" yes "$ended"
  expect "journald, followed: nothing on standard error" "" "$(cat "$knee.follow.err")"
  # The follower's JSON is the same run but for what only the finished log
  # can give (where the log was read from, and the lag of the lines).
  expect "journald, followed: the same account as the finished journal's" ok \
    "$(python3 -c 'import json, sys
keys = ("sent", "received", "missing", "duplicated", "drop_notices", "dropped_reported",
        "accounted_by_notices", "unaccounted", "result")
step_keys = ("rate", "sent", "received", "missing", "duplicated", "accounted_by_notices")
done, followed = (json.loads(open(path).read().strip().splitlines()[-1]) for path in sys.argv[1:])
for key in keys:
    assert done[key] == followed[key], (key, done[key], followed[key])
for a, b in zip(done["steps"], followed["steps"], strict=True):
    for key in step_keys:
        assert a[key] == b[key], (key, a, b)
print("ok")' "$knee.json" "$knee.follow.json" 2>&1 | tail -n 1)"
  # The figures, for the log.
  "$check" -t knee -r "$knee.txt" "$knee.log" | grep -E '^(step|missing [0-9]+,)' | sed 's/^/  journald: /'
  remove_unit "$unit"
  stop_daemon
}

# The collector: a UDP socket with a receive buffer of a few dozen
# datagrams, read every 0.1 s -- so that it takes some hundreds a second,
# and drops what comes faster -- writing each datagram as a line.
collector_py='import os, signal, socket, sys, time
rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
rx.bind(("127.0.0.1", 0))
rx.setblocking(False)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
with open(sys.argv[1], "w") as out:
    with open(sys.argv[1] + ".port.tmp", "w") as port:
        port.write(str(rx.getsockname()[1]))
    os.rename(sys.argv[1] + ".port.tmp", sys.argv[1] + ".port")
    while True:
        time.sleep(0.1)
        try:
            while True:
                out.write(rx.recv(65536).decode().rstrip("\n") + "\n")
        except BlockingIOError:
            out.flush()'

collector_pid=
stop_collector() {
  [ -n "$collector_pid" ] || return 0
  end_process "$collector_pid" TERM
  collector_pid=
}

# rsyslog forwarding everything over UDP to the collector, in
# RSYSLOG_FileFormat (times with microseconds). The ramp at 20 and 50 a
# second (2 and 5 datagrams a read: none lost, unless the collector slept
# for more than half a second), then at 5,000 (500 a read: most lost).
udp_row() {
  local udp=$work/udp
  ip link set lo up || { fail "udp: cannot bring up the namespace's loopback"; return; }
  python3 -c "$collector_py" "$udp.log" &
  collector_pid=$!
  add_exit_step stop_collector
  wait_until 5 test -s "$udp.log.port" || { fail "udp: the collector did not start"; return; }
  start_rsyslog "*.* action(type=\"omfwd\" target=\"127.0.0.1\" port=\"$(cat "$udp.log.port")\" protocol=\"udp\" template=\"RSYSLOG_FileFormat\")"
  # The run and the forwarder's last datagram, counted: the count's
  # difference is the collector's drops alone (nothing else here has a UDP
  # socket).
  cat >"$udp.run" <<EOF
"$ramp" --rates=20,50,5000 --step=1 --pause=1 -t udp >"$udp.txt" 2>"$udp.err"
echo \$? >"$udp.status"
. "$lib/read.sh"
. "$lib/wait.sh"
check="$check"
wait_for_highest "$udp.log" udp 5070
EOF
  local kernel
  kernel=$("$scripts/rcvbuf-errors" -q bash "$udp.run" 2>/dev/null)
  expect "udp: ramp's status" 0 "$(cat "$udp.status")"
  "$check" -j -t udp -k "$kernel" -r "$udp.txt" "$udp.log" >"$udp.json"
  expect "udp: checker's status" 1 "$?"
  step_checks "udp: the low steps whole, the high step lossy, the loss the kernel's drops" \
    "$udp.json" '
one, two, three = steps
for step, rate in zip(steps, (20, 50, 5000)):
    assert step["rate"] == rate and step["sent"] == rate, step
    assert step["received"] + step["missing"] == step["sent"], step
    assert step["duplicated"] == 0 and step["accounted_by_notices"] == 0, step
assert one["missing"] == 0 and two["missing"] == 0, (one, two)
assert three["missing"] >= 2500, three
assert run["missing"] == three["missing"], run
assert run["accounted_by_kernel"] == run["missing"] and run["unaccounted"] == 0, run
for step in steps:
    latency = step["latency"]
    assert latency is not None and step["latency_measured"] == step["received"], step
    assert step["negative_latencies"] == 0 and latency["p50"] >= 0, step'
  "$check" -t udp -k "$kernel" -r "$udp.txt" "$udp.log" | grep -E '^(step|missing [0-9]+,)' |
    sed 's/^/  udp: /'
  stop_daemon
  stop_collector
}

if journald_usable units; then
  journald_row
else
  skip_part "journald: $journald_unusable"
fi
if [ "$SYSLOG_BURST_PRIVATE_NET" = unavailable ]; then
  skip_part "udp: no network namespace of the test's own (needs root or user namespaces)"
elif ! command -v rsyslogd >/dev/null; then
  skip_part "udp: rsyslogd is not installed"
else
  udp_row
fi
finish
