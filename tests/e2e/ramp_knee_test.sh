#!/usr/bin/env bash
# The ramp reading a real rsyslog's log as it goes (--log), imuxsock
# allowing 2000 messages of a process in each 1-second window: a step at
# 500/s holds and one at 4000/s loses half, which the ramp's message after
# the step makes rsyslog own up to (its count of the last window comes only
# with the same process's next message), so that the verdict and the knee
# line give the loss as accounted for by the notices, and the run stops
# there with status 1. The ramp's per-step figures are the checker's, key by
# key, when the checker reads the ramp's output and the log afterwards; a
# run whose every rate holds ends with status 0, one with a p99 bound that
# a step passes with status 1; rsyslog's notices in a file of their own,
# read with --notices-from, account for the loss as well; and without
# --log the ramp only sends. Its picture (--plot) gives the verdicts' knee
# and steps, rsyslogd's CPU, and the checker's bands of the same files. The
# same at a private journald's rate limit, its journal read through
# journalctl -f -o json on the ramp's standard input (--log=-).
# usage: ramp_knee_test.sh syslog-burst-ramp syslog-burst-check
set -u
ramp=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/../lib/private_daemon.sh"
. "$(dirname "$(realpath "$0")")/../lib/journald.sh"
enter_private_dev "$@"

log=$work/limited.log
start_rsyslog "module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"1\" SysSock.RateLimit.Burst=\"2000\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
wait_until 5 test -s "$log"

# The text form: a verdict line after each step, the knee line at the end.
"$ramp" --rates=500,4000 --step=3 --log="$log" -t knee --no-progress >"$work/knee.txt" 2>"$work/knee.err"
expect "knee: status" 1 "$?"
expect "knee: nothing on standard error" "" "$(cat "$work/knee.err")"
expect "knee: the lines in order" "step verdict pause step verdict knee" \
  "$(awk '{ print $1 }' "$work/knee.txt" | sed 's/:$//' | tr '\n' ' ' | sed 's/ $//')"
# The first step's verdict: everything came, its latency measured.
verdict1=$(grep '^verdict step 1: ' "$work/knee.txt")
case "$verdict1" in
  "verdict step 1: rate 500/s, sent 1500, received 1500, missing 0 (0 accounted for by notices), latency p50 "*" ms, held") ok ;;
  *) fail "knee: step 1's verdict: $verdict1" ;;
esac
# The second lost about half of 12000, every one accounted for by rsyslog's notices.
verdict2=$(grep '^verdict step 2: ' "$work/knee.txt")
missing=$(sed -nE 's/.* missing ([0-9]+) \(([0-9]+) accounted for by notices\).*/\1 \2/p' <<<"$verdict2")
read -r lost accounted <<<"$missing"
if [ -n "$lost" ] && [ "$lost" -ge 3000 ] && [ "$lost" -le 9000 ] && [ "$accounted" = "$lost" ]; then
  ok
else
  fail "knee: step 2 lost a few thousand, all accounted for: $verdict2"
fi
case "$verdict2" in
  *", failed: messages lost") ok ;;
  *) fail "knee: step 2 failed for its loss: $verdict2" ;;
esac
knee=$(tail -n 1 "$work/knee.txt")
case "$knee" in
  "knee: capacity 500/s (p99 "*" ms), failed at 4000/s: missing $lost of 12000 ($lost accounted for by notices)") ok ;;
  *) fail "knee: the knee line: $knee" ;;
esac
# The messages the ramp sent to have the count written are in the log, and
# are no test messages to the checker.
if grep -q ' knee: syslog-burst-ramp: step 2 sent$' "$log"; then ok; else fail "knee: no message after step 2 in the log"; fi
summary=$("$check" -t knee -r "$work/knee.txt" "$log")
expect "knee: checker's status" 1 "$?"
expect "knee: the checker's loss line" \
  "missing $lost, accounted for by daemon notices: $lost, not accounted for: 0" \
  "$(grep '^missing [0-9]*, accounted' <<<"$summary")"
expect "knee: the checker finds nothing unexpected" "duplicated: 0" "$(grep '^duplicated: ' <<<"$summary")"

# The JSON form: a verdict object after each step, and the run's object
# last, whose steps the checker's give key by key.
"$ramp" --rates=500,4000 --step=3 --log="$log" -t knee2 -j --no-progress >"$work/knee2.txt" 2>"$work/knee2.err"
expect "json: status" 1 "$?"
"$check" -j -t knee2 -r "$work/knee2.txt" "$log" >"$work/knee2.check.json"
expect "json: checker's status" 1 "$?"
expect "json: the ramp's steps are the checker's" "ok" "$(python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
verdicts = [json.loads(l) for l in lines[:-1] if l.startswith("{")]
run = json.loads(lines[-1])
checked = json.load(open(sys.argv[2]))
assert [v["step"] for v in verdicts] == [1, 2], verdicts
assert verdicts[0]["held"] and verdicts[0]["failed"] is None, verdicts[0]
assert not verdicts[1]["held"] and verdicts[1]["failed"] == "loss", verdicts[1]
assert run["capacity"] == 500 and run["failed_at"] == 4000, (run["capacity"], run["failed_at"])
two = run["steps"][1]
assert 3000 <= two["missing"] <= 9000 and two["accounted_by_notices"] == two["missing"], two
keys = ["step", "rate", "start", "first", "last", "sent", "cut", "received", "missing",
        "accounted_by_notices", "latency"]
assert len(run["steps"]) == len(checked["steps"]) == 2, checked["steps"]
for mine, theirs in zip(run["steps"], checked["steps"]):
    for key in keys:
        assert mine[key] == theirs[key], ("step", mine["step"], key, mine[key], theirs[key])
for v, step in zip(verdicts, run["steps"]):
    for key in ["received", "missing", "accounted_by_notices", "latency"]:
        assert v[key] == step[key], ("verdict", v["step"], key)
print("ok")' "$work/knee2.txt" "$work/knee2.check.json" 2>&1)"

# The picture (--plot) with rsyslogd's CPU (--daemon): written and
# well-formed, its knee and steps those of the verdict lines, and its
# latency bands, steps, rates and losses the checker's picture of the
# ramp's output and the log, element for element, the CPU's part and the
# titles (whose program and lines read differ) taken out.
"$ramp" --rates=500,4000 --step=3 --log="$log" -t pictured --daemon="$daemon_pid" \
  --plot="$work/ramp.svg" --no-progress >"$work/pictured.txt" 2>"$work/pictured.err"
expect "picture: status" 1 "$?"
expect "picture: nothing on standard error" "" "$(cat "$work/pictured.err")"
if xmllint --noout "$work/ramp.svg" 2>"$work/xmllint.err"; then ok; else fail "picture: not well-formed: $(cat "$work/xmllint.err")"; fi
"$check" -t pictured -r "$work/pictured.txt" --plot="$work/check.svg" "$log" >/dev/null
expect "picture: the checker's status" 1 "$?"
expect "picture: the ramp's is the verdicts' and the checker's" ok "$(python3 -c 'import re, sys, xml.etree.ElementTree as ET
ns = "{http://www.w3.org/2000/svg}"
mine, theirs = (ET.parse(name).getroot() for name in sys.argv[1:3])
verdicts = [l for l in open(sys.argv[3]).read().splitlines() if l.startswith("verdict step ")]
def parts(root, kind):
    return [ET.tostring(e) for e in root.iter() if e.get("class") == kind]
def titles(root, kind):
    return [e.find(ns + "title").text for e in root.iter() if e.get("class") == kind]
assert len(verdicts) == 2, verdicts
held = [l.endswith(", held") for l in verdicts]
assert held == [True, False], verdicts
assert mine.find(ns + "title").text == "syslog-burst-ramp: held to 500/s, knee at step 2 (4000/s)", mine.find(ns + "title").text
received = titles(mine, "rate-bar")[1::2]
lost = titles(mine, "loss-bar")
cpu = titles(mine, "cpu-bar")
assert len(received) == len(lost) == len(cpu) == 2, (received, lost, cpu)
for i, v in enumerate(verdicts):
    m = re.match(r"verdict step (\d+): rate \d+/s, sent (\d+), received (\d+), missing (\d+) .*, daemon ([0-9.]+)% of a CPU", v)
    assert m, v
    step, sent, got, missing, load = m.groups()
    assert received[i].startswith("step %s: received " % step) and received[i].endswith("(%s of %s)" % (got, sent)), (received[i], v)
    assert lost[i] == "step %s: lost %s of %s" % (step, missing, sent), (lost[i], v)
    shown = float(re.fullmatch(r"step %s: the daemon.s CPU ([0-9.]+)%%" % step, cpu[i]).group(1))
    assert abs(shown - float(load)) <= 0.051 + shown * 0.005, (cpu[i], v)
assert parts(mine, "latency-band"), "no latency bands"
for kind in ["latency-band", "step-start", "rate-bar", "loss-bar", "accounted-bar"]:
    assert parts(mine, kind) == parts(theirs, kind), kind
assert parts(theirs, "cpu-bar") == [] and len(parts(theirs, "no-cpu")) == 1
# A knee a part: the ramp has one more, its CPU part.
knees = parts(mine, "knee")
assert len(knees) == len(parts(theirs, "knee")) + 1 and knees[:-1] == parts(theirs, "knee"), "knee"
print("ok")' "$work/ramp.svg" "$work/check.svg" "$work/pictured.txt" 2>&1 | tail -n 1)"

# Every rate held: status 0, and the knee line says so.
"$ramp" --rates=200,500 --step=1 --pause=0.5 --log="$log" -t held --no-progress >"$work/held.txt" 2>&1
expect "held: status" 0 "$?"
case "$(tail -n 1 "$work/held.txt")" in
  "knee: every rate held, up to 500/s (p99 "*" ms)") ok ;;
  *) fail "held: the knee line: $(tail -n 1 "$work/held.txt")" ;;
esac
expect "held: two verdicts" 2 "$(grep -c '^verdict step [12]: .*, held$' "$work/held.txt")"

# A p99 bound no step can keep (a microsecond): the first step fails for it.
"$ramp" --rates=200,500 --step=1 --log="$log" --max-p99=0.001 -t slow --no-progress >"$work/slow.txt" 2>&1
expect "p99 bound: status" 1 "$?"
expect "p99 bound: one step" 1 "$(grep -c '^step ' "$work/slow.txt")"
case "$(grep '^verdict step 1: ' "$work/slow.txt")" in
  *", missing 0 (0 accounted for by notices), latency p50 "*", failed: p99 over 0.001 ms") ok ;;
  *) fail "p99 bound: the verdict: $(grep '^verdict' "$work/slow.txt")" ;;
esac
case "$(tail -n 1 "$work/slow.txt")" in
  "knee: capacity none, failed at 200/s: p99 "*" ms, over the bound of 0.001 ms") ok ;;
  *) fail "p99 bound: the knee line: $(tail -n 1 "$work/slow.txt")" ;;
esac

# compare_steps NAME RAMP-OUTPUT CHECKER-JSON: the ramp's run object (its
# last line) gives each step as the checker's JSON does, key by key, and its
# verdict objects the same figures; "ok", else the assert's message.
compare_steps() {
  expect "$1" ok "$(python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
verdicts = [json.loads(l) for l in lines[:-1] if l.startswith("{")]
run = json.loads(lines[-1])
checked = json.load(open(sys.argv[2]))
keys = ["step", "rate", "start", "first", "last", "sent", "cut", "received", "missing",
        "accounted_by_notices", "latency"]
assert len(run["steps"]) == len(checked["steps"]) == len(verdicts), (run["steps"], checked["steps"])
for mine, theirs in zip(run["steps"], checked["steps"]):
    for key in keys:
        assert mine[key] == theirs[key], ("step", mine["step"], key, mine[key], theirs[key])
for v, step in zip(verdicts, run["steps"]):
    for key in ["received", "missing", "accounted_by_notices", "latency"]:
        assert v[key] == step[key], ("verdict", v["step"], key)
print("ok")' "$2" "$3" 2>&1 | tail -n 1)"
}

# rsyslog's own messages, its notices among them, in a file of their own:
# read with --notices-from beside the log, they account for the loss.
stop_daemon
notices=$work/notices.log
log=$work/apart.log
: >"$log"
start_rsyslog "module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"1\" SysSock.RateLimit.Burst=\"2000\")
if \$programname == 'rsyslogd' then {
  action(type=\"omfile\" file=\"$notices\" template=\"RSYSLOG_FileFormat\")
  stop
}
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
wait_until 5 test -s "$notices"
"$ramp" --rates=500,4000 --step=2 --log="$log" --notices-from="$notices" -t apart --no-progress \
  >"$work/apart.txt" 2>"$work/apart.err"
expect "notices apart: status" 1 "$?"
expect "notices apart: nothing on standard error" "" "$(cat "$work/apart.err")"
knee=$(tail -n 1 "$work/apart.txt")
lost=$(sed -nE 's/^knee: capacity 500\/s \(p99 [0-9.]+ ms\), failed at 4000\/s: missing ([0-9]+) of 8000 \(\1 accounted for by notices\)$/\1/p' <<<"$knee")
if [ -n "$lost" ] && [ "$lost" -gt 0 ]; then ok; else fail "notices apart: the knee line: $knee"; fi
expect "notices apart: none of them in the log" 0 "$(grep -c 'rate-limiting' "$log")"

# Without --log: the steps sent, no verdict, status 0.
"$ramp" --rates=200 --step=1 -t plain -j --no-progress >"$work/plain.txt" 2>&1
expect "no log: status" 0 "$?"
expect "no log: no verdict" 0 "$(grep -c -e '^verdict' -e '^knee' "$work/plain.txt")"
expect "no log: nothing judged" "null null null" "$(tail -n 1 "$work/plain.txt" | python3 -c 'import json, sys
run = json.load(sys.stdin)
print(run["steps"][0]["received"], run["capacity"], run["failed_at"])' | sed 's/None/null/g')"
stop_daemon

# journald allowing 100 messages of a unit in each 2-second window (up to 4
# times that, scaled with the free disk space), its journal read through
# journalctl -f -o json on the ramp's standard input: 20 messages a second
# hold, 2000 do not, and journald's "Suppressed N messages" comes with the
# unit's next message after the window -- the ramp's own, the step's
# messages having all gone -- within a settle time longer than the window.
journal_stream() {
  ln -s "$BASHPID" "$work/journalctl.pid"
  exec journalctl --directory="$journal_dir" --no-pager -q -f -o json
}
if journald_usable units; then
  unit=syslog-burst-ramp-knee.service
  start_journald 2s 100
  rm -f "$work/journalctl.pid"
  make_unit "$unit"
  wait_until 10 journal_started || echo "the new journal stayed empty" >&2
  run_in_unit "$unit" "$ramp" --rates=20,2000 --step=1 --settle=4 --log=- -j -t jknee --no-progress \
    >"$work/jknee.txt" 2>"$work/jknee.err" < <(journal_stream)
  expect "journald: status" 1 "$?"
  kill "$(readlink "$work/journalctl.pid")" 2>/dev/null
  expect "journald: nothing on standard error" "" "$(cat "$work/jknee.err")"
  expect "journald: the knee, the loss journald's" ok "$(python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
run = json.loads(lines[-1])
one, two = run["steps"]
assert run["capacity"] == 20 and run["failed_at"] == 2000, run
assert one["missing"] == 0 and one["latency"] is not None, one
assert 1600 <= two["missing"] <= 1900 and two["accounted_by_notices"] == two["missing"], two
print("ok")' "$work/jknee.txt" 2>&1 | tail -n 1)"
  journal_dump "$work/jknee.journal" -o json
  "$check" -j -t jknee -r "$work/jknee.txt" "$work/jknee.journal" >"$work/jknee.check.json"
  expect "journald: checker's status" 1 "$?"
  compare_steps "journald: the ramp's steps are the checker's" "$work/jknee.txt" "$work/jknee.check.json"
  remove_unit "$unit"
  stop_daemon
else
  skip_part "journald: $journald_unusable"
fi
finish
