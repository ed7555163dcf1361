#!/usr/bin/env bash
# Black-box tests of the built syslog-burst-ramp: exact output and status
# for its options and errors, its lines (their times taken out), a stop by
# INT or TERM, output that cannot be written, --daemon, --start-at, and
# --log at a log the messages never reach, with its picture (--plot).
# The messages go to this machine's /dev/log, a few hundred at most.
# usage: ramp_test.sh path/to/syslog-burst-ramp version
set -u
bin=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"
. "$(dirname "$0")/../lib/read.sh"
. "$(dirname "$0")/../lib/wait.sh"
nl=$'\n'
usage="usage: syslog-burst-ramp --rates=LIST | --ramp=FROM:TO:FACTOR [--step=SECONDS]
                         [--pause=SECONDS] [-t tag] [-p pri] [-j] [--daemon=PID|NAME]
                         [--start-at=TIME] [--no-progress]
                         [--log=FILE [--max-p99=MS] [--settle=SECONDS] [-k drops]
                          [--daemon-drops=N] [-N sender] [--notices-from=FILE]
                          [--plot=FILE]]$nl"
help="$usage  --rates=LIST             the steps' rates, messages a second, apart by commas
  --ramp=FROM:TO:FACTOR    steps at FROM, FROM*FACTOR, ... while below TO, then TO
  --step=SECONDS           the length of each step (default 10)
  --pause=SECONDS          the pause between two steps (default 2)
  -t, --tag=TAG            the ident of the messages (default test)
  -p, --priority=PRI       their priority, a number or facility.level (default 5)
  -j, --json               the whole run as one JSON line at the end
  --daemon=PID|NAME        each step's CPU and memory of this process, or of the
                           processes of this name; repeatable (Linux only)
  --start-at=TIME          start the first step at TIME: seconds since 1970, or
                           an RFC 3339 time such as 2027-01-03T10:00:00Z
  --no-progress            no status line on a terminal's standard error
  --log=FILE               read the daemon's log as the run goes ('-': standard
                           input), judge each step, stop at the first that fails
  --max-p99=MS             with --log: a step whose p99 latency passes MS
                           milliseconds fails too
  --settle=SECONDS         with --log: how long nothing of a step must come
                           before it is judged (default 2)
  -k, --kernel-drops=N     with --log: N messages dropped where no daemon logs it
      --daemon-drops=N     with --log: N messages the daemon's statistics dropped
  -N, --notices-of=SENDER  with --log: drop notices naming SENDER are the run's
      --notices-from=FILE  with --log: read FILE for drop notices only, as it goes
      --plot=FILE          with --log: write a picture of the run to FILE, an SVG,
                           with the daemon's CPU of each step under --daemon
  --help                   print this help and exit
  --version                print the version and exit
Prints a line for each step and each pause; with --log a verdict line after
each step and the knee line at the end. Exit status: 0 every step went out (with
--log: and every rate held), 1 with --log a rate that failed, 2 bad command
line, a log that cannot be read or output that could not be written, 130 or
143 a step cut by INT or TERM.
"

# check NAME STATUS STDOUT STDERR -- ARGS...: the ramp run as "syslog-burst-ramp".
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  (exec -a syslog-burst-ramp "$bin" "$@") >"$tmp/out" 2>"$tmp/err" </dev/null
  expect_run "$name" "$want_status" "$want_out" "$want_err" $? "$tmp/out" "$tmp/err"
}

# times FILE: FILE with the start and the durations of its step lines, and
# the same keys of its JSON line, as T.
times() {
  sed -E -e 's/start [0-9]+\.[0-9]{6}/start T/; s/behind [0-9.]+ s at worst, blocked [0-9.]+ s in all/behind T s at worst, blocked T s in all/' \
    -e 's/"(start|behind_max|blocked|cpu_percent|cpu_us_per_message|rss_bytes)":[0-9.]+/"\1":T/g' "$1"
}

check "help" 0 "$help" "" -- --help
check "help before a bad option" 0 "$help" "" -- --help --rates=x
check "version" 0 "syslog-burst-ramp $version$nl" "" -- --version

# ARGS|ERROR: a bad command line, refused with status 2 before anything is
# sent. The arguments are split at spaces.
rate_rule="messages a second, above 0 and at most 10000000, with at most three decimals"
errors=(
  "|give the steps' rates: --rates=LIST or --ramp=FROM:TO:FACTOR"
  "--step=5 -t load|give the steps' rates: --rates=LIST or --ramp=FROM:TO:FACTOR"
  "--rates=100 --ramp=1:2:2|give the steps' rates once: --rates or --ramp"
  "--rates=100,,200|--rates: '' is not a rate: $rate_rule"
  "--rates=-5|--rates: '-5' is not a rate: $rate_rule"
  "--rates=0x10|--rates: '0x10' is not a rate: $rate_rule"
  "--rates=20000000|--rates: '20000000' is not a rate: $rate_rule"
  "--ramp=100:200|--ramp takes FROM:TO:FACTOR, such as 1000:64000:2, not '100:200'"
  "--ramp=200:100:2|--ramp: FROM is above TO in '200:100:2'"
  "--ramp=100:200:1|--ramp: FACTOR is a number above 1 with at most six decimals, not '1'"
  "--rates=100 --step=0|--step takes seconds above 0, at most 86400, to the microsecond, not '0'"
  "--rates=100 --step=1e3|--step takes seconds above 0, at most 86400, to the microsecond, not '1e3'"
  "--rates=100 --pause=-1|--pause takes seconds, at most 86400, to the millisecond, not '-1'"
  "--rates=0.001 --step=1|a step of 1 s at 0.001/s sends no message: take a longer --step"
  "--rates=100 -p nosuch.info|-p: unknown facility name: nosuch"
  "--rates=100 --start-at=1|--start-at: 1 has passed"
  "--rates=100 --start-at=tomorrow|--start-at takes seconds since 1970 or an RFC 3339 time (2027-01-03T10:00:00Z), not 'tomorrow'"
  "--rates=100 operand|no operands are taken, not 'operand'"
  "--rates=100 --max-p99=5|'--max-p99' reads the log: give --log=FILE too"
  "--rates=100 --settle=1 --max-p99=5|'--settle' reads the log: give --log=FILE too"
  "--rates=100 -k 5|'-k' reads the log: give --log=FILE too"
  "--rates=100 --daemon-drops=5|'--daemon-drops' reads the log: give --log=FILE too"
  "--rates=100 -N 1234|'-N' reads the log: give --log=FILE too"
  "--rates=100 --notices-from=x|'--notices-from' reads the log: give --log=FILE too"
  "--rates=100 --plot=ramp.svg|'--plot' draws what the reading of the log finds: give --log=FILE too"
  "--rates=100 --daemon=1 --plot=ramp.svg|'--plot' draws what the reading of the log finds: give --log=FILE too"
  "--rates=100 --log=x --plot=|--plot takes a file, not ''"
  "--rates=100 --log=x --notices-from=|--notices-from takes a file, not ''"
  "--rates=100 --log=- --notices-from=-|standard input is read for one stream only: --log=- or --notices-from=-"
  "--rates=100 --log=x --notices-from=- --notices-from=-|standard input is read for one stream only: --log=- or --notices-from=-"
  "--rates=100 --log=|--log takes a file, or '-' for standard input, not ''"
  "--rates=100 --log=x --max-p99=fast|--max-p99 takes milliseconds, at most a day, to the microsecond, not 'fast'"
  "--rates=100 --log=x --max-p99=1.0005|--max-p99 takes milliseconds, at most a day, to the microsecond, not '1.0005'"
  "--rates=100 --log=x --settle=-1|--settle takes seconds, at most 86400, to the millisecond, not '-1'"
  "--rates=100 --log=x -k 5x|-k takes a count of messages, not '5x'"
  "--rates=100 --log=x --daemon-drops=18446744073709551616|--daemon-drops takes a count of messages, not '18446744073709551616'"
)
for row in "${errors[@]}"; do
  IFS='|' read -r args error <<<"$row"
  read -ra argv <<<"$args"
  check "refused: $args" 2 "" "syslog-burst-ramp: $error$nl$usage" -- "${argv[@]}"
done
check "getopt: unknown option" 2 "" "syslog-burst-ramp: invalid option -- 'x'$nl$usage" -- --rates=1 -x
check "getopt: missing argument" 2 "" \
  "syslog-burst-ramp: option '--rates' requires an argument$nl$usage" -- --rates
check "getopt: unknown long option" 2 "" \
  "syslog-burst-ramp: unrecognized option '--colour=x'$nl$usage" -- --rates=1 --colour=x
check "no process of that name" 2 "" \
  "syslog-burst-ramp: --daemon: no process named no-such-daemon$nl" -- --rates=1 --daemon=no-such-daemon
# A log that is not there is refused before anything is sent.
check "no such log" 2 "" \
  "syslog-burst-ramp: cannot open $tmp/no-such.log: no such file (--log reads a file that is there)$nl" \
  -- --rates=1 --log="$tmp/no-such.log"
: >"$tmp/there.log"
check "no such notices file" 2 "" \
  "syslog-burst-ramp: cannot open $tmp/no-such.log: no such file (--notices-from reads a file that is there)$nl" \
  -- --rates=1 --log="$tmp/there.log" --notices-from="$tmp/no-such.log"

# Two short steps: every line, their times taken out.
steps="step 1: rate 200/s, start T, numbers 1 to 10, sent 10, behind T s at worst, blocked T s in all
pause 0.100 s before step 2
step 2: rate 400.5/s, start T, numbers 11 to 30, sent 20, behind T s at worst, blocked T s in all$nl"
(exec -a syslog-burst-ramp "$bin" --rates=200,400.5 --step=0.05 --pause=0.1 -t ramp-bb) \
  >"$tmp/run" 2>"$tmp/err"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "two steps" 0 "$steps" "" "$status" "$tmp/out" "$tmp/err"
# The second starts the step and the pause after the first.
starts=$(sed -nE 's/.*start ([0-9]+)\.([0-9]{6}).*/\1\2/p' "$tmp/run" | tr '\n' ' ')
read -r first second <<<"$starts"
expect "the second step's start" 150000 "$((second - first))"

json_step='{"step":1,"rate":1000,"start":T,"first":1,"last":20,"sent":20,"behind_max":T,"blocked":T,"cut":false,"received":null,"missing":null,"accounted_by_notices":null,"latency":null'
(exec -a syslog-burst-ramp "$bin" --rates=1000 --step=0.02 -j) >"$tmp/run" 2>"$tmp/err"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "json" 0 "step 1: rate 1000/s, start T, numbers 1 to 20, sent 20, behind T s at worst, blocked T s in all
{\"steps\":[$json_step}],\"capacity\":null,\"failed_at\":null}$nl" "" "$status" "$tmp/out" "$tmp/err"

# --ramp's steps, in the order they go.
(exec -a syslog-burst-ramp "$bin" --ramp=100:1000:3 --step=0.01 --pause=0) >"$tmp/run" 2>"$tmp/err"
expect "ramp's rates" "100 300 900 1000 " \
  "$(sed -nE 's/^step [0-9]+: rate ([0-9.]+)\/s.*/\1/p' "$tmp/run" | tr '\n' ' ')"

# --daemon: the test's own shell, by pid, and a process that ends during
# the step, which is gone and not read as 0.
name=$(cat /proc/$$/comm)
(exec -a syslog-burst-ramp "$bin" --rates=100 --step=0.1 -j --daemon=$$) >"$tmp/run" 2>"$tmp/err"
status=$?
times "$tmp/run" | tail -n 1 >"$tmp/out"
expect_run "--daemon, there" 0 "{\"steps\":[{\"step\":1,\"rate\":100,\"start\":T,\"first\":1,\"last\":10,\"sent\":10,\"behind_max\":T,\"blocked\":T,\"cut\":false,\"received\":null,\"missing\":null,\"accounted_by_notices\":null,\"latency\":null,\"daemon\":{\"cpu_percent\":T,\"cpu_us_per_message\":T,\"rss_bytes\":T,\"gone\":false},\"daemons\":[{\"pid\":$$,\"name\":\"$name\",\"cpu_percent\":T,\"cpu_us_per_message\":T,\"rss_bytes\":T,\"gone\":false}]}],\"capacity\":null,\"failed_at\":null}$nl" \
  "" "$status" "$tmp/out" "$tmp/err"
sleep 0.3 &
short=$!
(exec -a syslog-burst-ramp "$bin" --rates=10 --step=1 -j --daemon=$$ --daemon=$short) >"$tmp/run" 2>"$tmp/err"
status=$?
wait "$short"
expect "--daemon gone: status" 0 "$status"
expect "--daemon gone: the sum" '"daemon":{"cpu_percent":null,"cpu_us_per_message":null,"rss_bytes":null,"gone":true}' \
  "$(grep -oE '"daemon":\{[^}]*\}' "$tmp/run")"
# The processes come in the order of their pids, which may have wrapped
# between the shell's and the sleep's.
there="{\"pid\":$$,\"name\":\"$name\",\"cpu_percent\":T,\"cpu_us_per_message\":T,\"rss_bytes\":T,\"gone\":false}"
gone="{\"pid\":$short,\"name\":\"sleep\",\"cpu_percent\":null,\"cpu_us_per_message\":null,\"rss_bytes\":null,\"gone\":true}"
if [ "$$" -lt "$short" ]; then each="[$there,$gone]"; else each="[$gone,$there]"; fi
expect "--daemon gone: each" "$each" \
  "$(times "$tmp/run" | grep -oE '"daemons":\[[^]]*\]' | sed 's/^"daemons"://')"

# A stop: TERM in a step cuts it, INT in the pause cuts the next one before
# its first message; the status says which signal.
"$bin" --rates=20 --step=60 >"$tmp/run" 2>"$tmp/err" &
pid=$!
sleep 0.5
kill -TERM "$pid"
wait "$pid"
status=$?
expect "TERM in a step: status" 143 "$status"
if grep -qE '^step 1: rate 20/s, start [0-9]+\.[0-9]{6}, numbers 1 to ([0-9]+), sent \1, behind [0-9.]+ s at worst, blocked [0-9.]+ s in all, cut$' "$tmp/run" &&
  [ "$(wc -l <"$tmp/run")" = 1 ] && [ ! -s "$tmp/err" ]; then
  ok
else
  fail "TERM in a step: $(cat "$tmp/run" "$tmp/err")"
fi
"$bin" --rates=1000,1000 --step=0.01 --pause=60 >"$tmp/run" 2>"$tmp/err" &
pid=$!
wait_for_lines 'pause' "$tmp/run" 1 10
kill -INT "$pid"
wait "$pid"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "INT in a pause" 130 "step 1: rate 1000/s, start T, numbers 1 to 10, sent 10, behind T s at worst, blocked T s in all
pause 60.000 s before step 2
step 2: rate 1000/s, start T, numbers none, sent 0, behind T s at worst, blocked T s in all, cut$nl" "" \
  "$status" "$tmp/out" "$tmp/err"

# --start-at: the first step waits for it, and starts then; its first
# message is not sent before (the clock read when the run ends is later).
at=$(($(date +%s) + 2))
"$bin" --rates=100 --step=0.01 --start-at="$at.25" >"$tmp/run" 2>"$tmp/err"
status=$?
ended=$(date +%s%N)
expect "--start-at $at.25" "0 start $at.250000" "$status $(grep -oE 'start [0-9.]+' "$tmp/run")"
[ "$ended" -ge "${at}250000000" ] && ok || fail "--start-at $at.25: the run ended at $ended"
rfc=$(date -u -d "@$((at + 1))" +%Y-%m-%dT%H:%M:%SZ)
"$bin" --rates=100 --step=0.01 --start-at="$rfc" >"$tmp/run" 2>"$tmp/err"
expect "--start-at $rfc" "start $((at + 1)).000000" "$(grep -oE 'start [0-9.]+' "$tmp/run")"

# Lines that cannot be written: the steps still go out, then a diagnostic
# and status 2.
unwritten='syslog-burst-ramp: cannot write the step lines'
: >"$tmp/none"
"$bin" --rates=100,100 --step=0.01 --pause=0 >/dev/full 2>"$tmp/err"
expect_run "full disk" 2 "" "$unwritten: No space left on device$nl" $? "$tmp/none" "$tmp/err"
(trap '' PIPE; exec "$bin" --rates=100,100 --step=0.01 --pause=0.2) 2>"$tmp/err" | true
expect_run "broken pipe, SIGPIPE ignored" 2 "" "$unwritten: Broken pipe$nl" "${PIPESTATUS[0]}" \
  "$tmp/none" "$tmp/err"
"$bin" --rates=100 --step=0.01 >&- 2>"$tmp/err"
expect_run "stdout closed" 0 "" "" $? "$tmp/none" "$tmp/err"

# --log at a log the messages never reach (they go to this machine's
# daemon): the step is judged once nothing of it has come for the settle
# time, every message missing and none accounted for, and the run stops
# there with status 1; with -j the verdict is an object and the run's
# object says where the knee is. An INT while a verdict is awaited stops
# the run as a stop does, the knee line saying so.
: >"$tmp/empty.log"
"$bin" --rates=100,200 --step=0.1 --settle=0.2 --log="$tmp/empty.log" >"$tmp/run" 2>"$tmp/err"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "--log, nothing arrives" 1 "step 1: rate 100/s, start T, numbers 1 to 10, sent 10, behind T s at worst, blocked T s in all
verdict step 1: rate 100/s, sent 10, received 0, missing 10 (0 accounted for by notices, 10 not accounted for), latency not measurable: none received, failed: messages lost
knee: capacity none, failed at 100/s: missing 10 of 10 (0 accounted for by notices, 10 not accounted for)$nl" "" \
  "$status" "$tmp/out" "$tmp/err"
"$bin" --rates=100,200 --step=0.1 --settle=0.2 --log="$tmp/empty.log" -j >"$tmp/run" 2>"$tmp/err"
status=$?
expect "--log -j, nothing arrives: status" 1 "$status"
expect "--log -j, nothing arrives: the verdict" '{"step":1,"rate":100,"sent":10,"received":0,"missing":10,"accounted_by_notices":0,"latency":null,"accounted_by_statistics":null,"accounted_by_kernel":null,"count_never_came":false,"latency_measured":0,"latency_gap":"none_received","held":false,"failed":"loss"}' \
  "$(sed -n 2p "$tmp/run")"
expect "--log -j, nothing arrives: the knee" ',"capacity":null,"failed_at":100}' \
  "$(tail -n 1 "$tmp/run" | grep -oE ',"capacity":.*$')"
"$bin" --rates=100 --step=0.1 --settle=60 --log="$tmp/empty.log" >"$tmp/run" 2>"$tmp/err" &
pid=$!
wait_for_lines '^step 1: ' "$tmp/run" 1 10
kill -INT "$pid"
wait "$pid"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "INT while a verdict is awaited" 130 "step 1: rate 100/s, start T, numbers 1 to 10, sent 10, behind T s at worst, blocked T s in all
knee: capacity none, stopped before 100/s was judged$nl" "" "$status" "$tmp/out" "$tmp/err"

# --plot: the picture of the steps judged, written once the run ends; one
# that cannot be written is status 2 and a diagnostic, after every line.
# svg_parts FILE: the picture's title and how many of each part it has.
svg_parts() {
  python3 -c 'import collections, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
parts = collections.Counter(e.get("class") for e in root.iter() if e.get("class"))
print(root.find(ns + "title").text)
print(" ".join("%s=%d" % (k, parts[k]) for k in ["step-start", "rate-bar", "loss-bar", "knee", "no-latency", "cpu-bar", "no-cpu", "note"]))
print(*[e.text for e in root.iter(ns + "text") if e.get("class") == "note"], sep="\n")' "$1" 2>&1
}
judged="step 1: rate 100/s, start T, numbers 1 to 10, sent 10, behind T s at worst, blocked T s in all
verdict step 1: rate 100/s, sent 10, received 0, missing 10 (0 accounted for by notices, 10 not accounted for), latency not measurable: none received, failed: messages lost
knee: capacity none, failed at 100/s: missing 10 of 10 (0 accounted for by notices, 10 not accounted for)$nl"
"$bin" --rates=100,200 --step=0.1 --settle=0.2 --log="$tmp/empty.log" --plot="$tmp/ramp.svg" >"$tmp/run" 2>"$tmp/err"
status=$?
times "$tmp/run" >"$tmp/out"
expect_run "--plot, nothing arrives" 1 "$judged" "" "$status" "$tmp/out" "$tmp/err"
expect "--plot, nothing arrives: the picture" "syslog-burst-ramp: failed from step 1 (100/s)
step-start=0 rate-bar=2 loss-bar=1 knee=2 no-latency=1 cpu-bar=0 no-cpu=1 note=0" "$(svg_parts "$tmp/ramp.svg")"
"$bin" --rates=100 --step=0.1 --settle=0.2 --log="$tmp/empty.log" --daemon=$$ --plot="$tmp/cpu.svg" >/dev/null 2>"$tmp/err"
expect "--plot --daemon: status" 1 "$?"
expect "--plot --daemon: a CPU bar, the shell's" "step-start=0 rate-bar=2 loss-bar=1 knee=3 no-latency=1 cpu-bar=1 no-cpu=0 note=0" \
  "$(svg_parts "$tmp/cpu.svg" | sed -n 2p)"
# ARGS|ERROR: a picture that cannot be written.
mkdir "$tmp/dir"
unwritable=(
  "$tmp/no-such-dir/ramp.svg|No such file or directory"
  "$tmp/dir|Is a directory"
)
for row in "${unwritable[@]}"; do
  IFS='|' read -r target reason <<<"$row"
  "$bin" --rates=100,200 --step=0.1 --settle=0.2 --log="$tmp/empty.log" --plot="$target" >"$tmp/run" 2>"$tmp/err"
  status=$?
  times "$tmp/run" >"$tmp/out"
  expect_run "--plot=$target" 2 "$judged" "syslog-burst-ramp: cannot write the picture to $target: $reason$nl" \
    "$status" "$tmp/out" "$tmp/err"
done
# A stop: the picture of the steps judged before it, which says so.
"$bin" --rates=100 --step=0.1 --settle=60 --log="$tmp/empty.log" --plot="$tmp/stopped.svg" >"$tmp/run" 2>"$tmp/err" &
pid=$!
wait_for_lines '^step 1: ' "$tmp/run" 1 10
kill -TERM "$pid"
wait "$pid"
expect "--plot, TERM while a verdict is awaited: status" 143 "$?"
expect "--plot, TERM while a verdict is awaited: the picture" "syslog-burst-ramp: a ramp of no steps
step-start=0 rate-bar=0 loss-bar=0 knee=0 no-latency=1 cpu-bar=0 no-cpu=0 note=1
the run was stopped by TERM: step 1 was not judged, and is not drawn" "$(svg_parts "$tmp/stopped.svg")"
finish
