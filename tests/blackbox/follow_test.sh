#!/usr/bin/env bash
# Black-box tests of syslog-burst-check --follow: writers append to a log
# and a report (or a pipe) while the checker follows them; once it ends,
# its summary (or JSON object), its burst lines and its status are held to
# those of a reading of the finished files afterwards. Nothing here times
# the checker: the writers pause only to let it read in between, and wait
# for its output where a step needs it to have read something.
# usage: follow_test.sh path/to/syslog-burst-check
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
. "$(dirname "$0")/../lib/results.sh"
settle=0.3

# burst FIRST COUNT [HOST]: the lines of messages FIRST .. FIRST+COUNT-1,
# as a daemon with RFC 3339 times writes them.
burst() {
  awk -v first="$1" -v n="$2" -v host="${3:-vm}" 'BEGIN {
    for (i = first; i < first + n; i++)
      printf "2026-12-24T10:00:%02d.%06d+00:00 %s load: test message %d\n", i / 1000 % 60, i % 1000000, host, i
  }'
}
report_line() { echo "$1 messages sent in burst, total $2 messages sent"; }
pause_line() { echo "$1 iteration(s) remain; sleeping 1 sec."; }

# wait_for FILE TEXT: until FILE holds a line starting with TEXT (at most a minute).
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    grep -q "^$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "gave up waiting for '$2' in $1" >&2
  return 1
}

# wait_catching: until the checker catches INT, so that a stop sent then
# is answered, not the end of it (at most a minute).
wait_catching() {
  local i caught
  for ((i = 0; i < 600; i++)); do
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$checker/status" 2>/dev/null)
    [ -n "$caught" ] && (((16#$caught & 2) != 0)) && return 0
    sleep 0.1
  done
  echo "gave up waiting for the checker to catch INT" >&2
  return 1
}

# start DIR ARGS...: the checker in the background in DIR, following;
# its output in DIR/out and DIR/err, its status in DIR/status.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec "$bin" --follow --settle "$settle" "$@" >out 2>err) &
  checker=$!
  pids+=("$checker")
}

# wait_checker: waits for the checker (at most a minute) and keeps its status.
wait_checker() {
  local i
  for ((i = 0; i < 600; i++)); do
    kill -0 "$checker" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$checker" 2>/dev/null && echo "the checker did not end" >&2
  wait "$checker"
  echo $? >"$dir/status"
}

# compare NAME DIR STATUS ARGS...: the follower's end against a reading of
# the finished files with ARGS (in DIR), whose status the scenario makes
# STATUS; its burst lines against the summary's; on standard error (a
# file, not a terminal) nothing, or the lines of want_err when set.
want_err=
compare() {
  local name=$1 dir=$2 scenario_status=$3
  shift 3
  (cd "$dir" && "$bin" "$@" >want 2>want_err; echo $? >want_status)
  local json=no
  case " $* " in *" -j "*) json=yes ;; esac
  if [ "$json" = yes ]; then
    tail -n 1 "$dir/out" >"$dir/end"
    head -n -1 "$dir/out" | sed 's/,"lag":[^}]*}$/}/' >"$dir/live"
    python3 -c 'import json, sys
for s in json.load(open(sys.argv[1])).get("senders", None) or [json.load(open(sys.argv[1]))]:
    for i, b in enumerate(s["bursts"]):
        print(json.dumps({"burst": i + 1, "sent": b["sent"], "received": b["received"],
                          "missing": b["missing"], "duplicated": b["duplicated"]}, separators=(",", ":")))' \
      "$dir/want" >"$dir/want_live"
  else
    sed -n '/^lines read:/,$p' "$dir/out" >"$dir/end"
    sed '/^lines read:/,$d' "$dir/out" | grep -v ' lag: ' >"$dir/live"
    grep -E '^(sender .*: )?burst [0-9]+: sent' "$dir/want" >"$dir/want_live"
    # The several senders' summary names the sender on a line of its own.
    # The several senders' summary names the sender on a line of its own;
    # their bursts settle in the order they end, each sender's in its own.
    if grep -q '^sender ' "$dir/want"; then
      awk '/^sender .*:$/ { s = $0 } /^burst [0-9]+: sent/ { print s " " $0 }' "$dir/want" |
        sort -s -k2,3 >"$dir/want_live"
      sort -s -k2,3 "$dir/live" >"$dir/live.sorted"
      mv "$dir/live.sorted" "$dir/live"
    fi
  fi
  expect "$name: the reading after, its status" "$scenario_status" "$(cat "$dir/want_status")"
  if [ "$(cat "$dir/status")" = "$(cat "$dir/want_status")" ] && cmp -s "$dir/end" "$dir/want" &&
    [ "$(cat "$dir/err")" = "$want_err" ]; then
    ok
  else
    fail "$name: status $(cat "$dir/status") (want $(cat "$dir/want_status")), the end against the reading after:"
    diff "$dir/want" "$dir/end" | head -20 | sed 's/^/  /'
    sed 's/^/  stderr: /' "$dir/err" | head -5
  fi
  if cmp -s "$dir/live" "$dir/want_live"; then
    ok
  else
    fail "$name: the burst lines as they settled differ from the summary's:"
    diff "$dir/want_live" "$dir/live" | head -10 | sed 's/^/  /'
  fi
}

case_dir() {
  dir=$tmp/$1
  mkdir -p "$dir"
}

# ramp_journal_lines FIRST COUNT START_US: a ramp step's messages FIRST ..
# FIRST+COUNT-1 at 1000/s from START_US, as journal entries stamped 1 ms
# after each was meant to go out.
ramp_journal_lines() {
  awk -v first="$1" -v n="$2" -v start="$3" 'BEGIN {
    for (k = 0; k < n; k++)
      printf "{\"__REALTIME_TIMESTAMP\":\"%.0f\",\"_HOSTNAME\":\"vm\",\"SYSLOG_IDENTIFIER\":\"load\",\"_PID\":\"77\",\"MESSAGE\":\"test message %d\"}\n", start + k * 1000 + 1000, first + k
  }'
}
step_line() {
  printf 'step %d: rate 1000/s, start %d.%06d, numbers %d to %d, sent 20, behind 0.000012 s at worst, blocked 0.000000 s in all\n' \
    "$1" $(($2 / 1000000)) $(($2 % 1000000)) $((20 * $1 - 19)) $((20 * $1))
}

# A ramp of two steps of 20, the second written a second after the first
# (meant for the time the first was written): its latency to the read is
# at least that second, less its own 19 ms, while the stamps' latency stays
# their 1 ms; a reading of the finished files has no latency to the read.
# (The first step's bound is not looked at: a checker slow to start may
# find its lines there before its first read, and then gives none.)
read_latency() {
  local form=$1 at
  case_dir "read_latency_$form"
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" $([ "$form" = json ] && echo -j) -t load -r report log
  sleep 0.3
  at=$(date +%s%6N)
  ramp_journal_lines 1 20 $((at - 100000)) >>"$dir/log"
  # The pause line: a report that ends in a step line is complete once it
  # has not grown for the settle time.
  { step_line 1 $((at - 100000)); echo "pause 1.000 s before step 2"; } >>"$dir/report"
  sleep 1
  ramp_journal_lines 21 20 "$at" >>"$dir/log"
  step_line 2 "$at" >>"$dir/report"
  wait_checker
  expect "read latency ($form): the checker ends with the run's result" 0 "$(cat "$dir/status")"
  if [ "$form" = json ]; then
    expect "read latency (json): the second step read at least 0.981 s after it was meant, the stamps' latency 1 ms, every line bounded" \
      "step 1 stamp 0.001000 0.001000; step 2 stamp 0.001000 0.001000 read True True unbounded 0 within True" \
      "$(tail -n 1 "$dir/out" | python3 -c 'import json, sys
steps = json.load(sys.stdin)["steps"]
one, two = steps[0], steps[1]
r = two["read_latency"]
print("step 1 stamp %.6f %.6f; step 2 stamp %.6f %.6f read %s %s unbounded %d within %s" % (
    one["latency"]["p50"], one["latency"]["max"], two["latency"]["p50"], two["latency"]["max"],
    r["p50"] >= 0.980, r["max"] >= 1.0, two["read_latency_unbounded"],
    isinstance(two["read_latency_within"], float)))')"
    (cd "$dir" && "$bin" -j -t load -r report log >again)
    expect "read latency (json): no read_latency key in a reading of the finished files" 0 \
      "$(grep -c read_latency "$dir/again")"
  else
    expect "read latency (text): a line for each step, after its stamps' latency" \
      "step 1 latency: p50 0.001000 s, p90 0.001000 s, p99 0.001000 s, p99.9 0.001000 s, max 0.001000 s (20 messages)
step 1 latency to the read: (20 messages; read in chunks, R)
step 2 latency: p50 0.001000 s, p90 0.001000 s, p99 0.001000 s, p99.9 0.001000 s, max 0.001000 s (20 messages)
step 2 latency to the read: (20 messages; read in chunks, to within S)" \
      "$(grep '^step [12] latency' "$dir/out" | sed -E 's/to the read: .*max [0-9.]+ s /to the read: /; s/within [0-9.]+ s\)$/within S)/' |
        sed -E '/^step 1 latency to the read/ s/read in chunks, .*\)$/read in chunks, R)/')"
    (cd "$dir" && "$bin" -t load -r report log >again)
    expect "read latency (text): no such line in a reading of the finished files" 0 \
      "$(grep -c 'latency to the read' "$dir/again")"
  fi
}

# The scenarios: each writes, follows and compares.
appended() {
  case_dir appended
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  sleep 0.2
  burst 101 100 >>"$dir/log"
  report_line 100 200 >>"$dir/report"
  wait_checker
  compare "a file appended to" "$dir" 0 -t load -r report log
}

appended_json() {
  case_dir json
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -j -t load -r report log
  { burst 1 60; burst 62 39; } >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  sleep 0.2
  burst 101 100 >>"$dir/log"
  burst 150 1 >>"$dir/log"
  report_line 100 200 >>"$dir/report"
  wait_checker
  compare "-j: a JSON object for each burst, then the usual one (a loss, a duplicate)" "$dir" 1 -j -t load -r report log
}

renamed() {
  case_dir renamed
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 2; } >>"$dir/report"
  sleep 0.2
  burst 101 50 >>"$dir/log"
  mv "$dir/log" "$dir/log.1"
  # The writer goes on in the old file until it opens the new one.
  burst 151 50 >>"$dir/log.1"
  { report_line 100 200; pause_line 1; } >>"$dir/report"
  sleep 0.2
  burst 201 100 >>"$dir/log"
  report_line 100 300 >>"$dir/report"
  wait_checker
  compare "a rotation by rename in the middle of a burst" "$dir" 0 -t load -r report log.1 log
}

truncated() {
  case_dir truncated
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  # What is truncated must have been read: a copy keeps it for the reading after.
  wait_for "$dir/out" "burst 1: "
  cp "$dir/log" "$dir/log.1"
  : >"$dir/log"
  burst 101 50 >>"$dir/log"
  report_line 50 150 >>"$dir/report"
  wait_checker
  compare "a truncation (copied first)" "$dir" 0 -t load -r report log.1 log
}

report_pipe() {
  case_dir pipe
  : >"$dir/log"
  {
    burst 1 100 >>"$dir/log"
    report_line 100 100
    pause_line 1
    sleep 0.2
    burst 101 100 >>"$dir/log"
    report_line 100 200
  } | (cd "$dir" && exec "$bin" --follow --settle "$settle" -t load -r - log >out 2>err)
  echo $? >"$dir/status"
  {
    report_line 100 100
    pause_line 1
    report_line 100 200
  } >"$dir/report"
  compare "the report by a pipe, the tool's standard output" "$dir" 0 -t load -r report log
}

log_pipe() {
  case_dir log_pipe
  : >"$dir/report"
  {
    burst 1 100
    { report_line 100 100; pause_line 1; } >>"$dir/report"
    sleep 0.2
    burst 101 70
    burst 180 21
    report_line 100 200 >>"$dir/report"
  } | tee "$dir/log" | (cd "$dir" && exec "$bin" --follow --settle "$settle" -t load -r report >out 2>err)
  echo $? >"$dir/status"
  compare "the log by a pipe, a loss in burst 2" "$dir" 1 -t load -r report log
}

# The log by a pipe that its writer holds open until the checker has
# ended, as journalctl -f does: the end comes from the report.
log_pipe_open() {
  case_dir log_pipe_open
  : >"$dir/report"
  {
    burst 1 100
    { report_line 100 100; pause_line 1; } >>"$dir/report"
    sleep 0.2
    burst 101 100
    report_line 100 200 >>"$dir/report"
    wait_for "$dir/out" "result: " && echo yes >"$dir/ended_first"
  } | tee "$dir/log" | (cd "$dir" && exec "$bin" --follow --settle "$settle" -t load -r report >out 2>err)
  echo $? >"$dir/status"
  expect "a log pipe held open: the checker ended first" yes "$(cat "$dir/ended_first" 2>/dev/null)"
  compare "a log pipe held open, the end from the report" "$dir" 0 -t load -r report log
}

# not_there_yet FILE: the log or the report not there when the checker
# starts, made once it runs (as a shell makes the report, "syslog-burst >
# report", after the checker was started on its name).
not_there_yet() {
  case_dir "later_$1"
  [ "$1" = log ] || : >"$dir/log"
  [ "$1" = report ] || : >"$dir/report"
  start "$dir" -t load -r report log
  # A log is said before it is there; a report, made as often as not once
  # the checker runs, is not.
  if [ "$1" = log ]; then
    wait_for "$dir/err" "syslog-burst-check: waiting for log to appear"
  else
    sleep 0.2
  fi
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  sleep 0.2
  burst 101 100 >>"$dir/log"
  report_line 100 200 >>"$dir/report"
  wait_checker
  [ "$1" = log ] && want_err="syslog-burst-check: waiting for log to appear"
  compare "a $1 that is not there yet when it starts" "$dir" 0 -t load -r report log
  want_err=
}

nothing() {
  case_dir nothing
  : >"$dir/log"
  report_line 100 100 >"$dir/report"
  start "$dir" -t load -r report log
  wait_checker
  compare "nothing arriving" "$dir" 1 -t load -r report log
}

stopped() {
  local signal=$1
  case_dir "stopped_$signal"
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 2; } >>"$dir/report"
  burst 101 90 >>"$dir/log"
  { report_line 100 200; pause_line 1; } >>"$dir/report"
  # The report never ends: once burst 2 has settled, the stop.
  wait_for "$dir/out" "burst 2: "
  kill -"$signal" "$checker"
  wait_checker
  compare "interrupted by $signal: the summary of what it has" "$dir" 1 -t load -r report log
}

several() {
  case_dir several
  : >"$dir/log"
  : >"$dir/a.report"
  : >"$dir/b.report"
  printf 'h1 load a.report\nh2 load b.report\n' >"$dir/senders"
  start "$dir" -S senders log
  { burst 1 100 h1; burst 1 50 h2; } >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/a.report"
  report_line 50 50 >>"$dir/b.report"
  sleep 0.2
  burst 101 100 h1 >>"$dir/log"
  report_line 100 200 >>"$dir/a.report"
  wait_checker
  compare "several senders (-S), each with its report" "$dir" 0 -S senders log
}

# A late line of burst 1 behind the first of burst 2, which waits for its
# report line: burst 1 is not settled short while the late line is unread,
# however long burst 2's report line takes.
straggler() {
  case_dir straggler
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  { burst 1 99; burst 101 1; burst 100 1; burst 102 99; } >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  sleep 1
  report_line 100 200 >>"$dir/report"
  wait_checker
  compare "a late line of burst 1 behind one that waits" "$dir" 1 -t load -r report log
}

# never_there: a log misspelled (sylog) is waited for, said at once; at the
# end (the report complete) the status and message of a reading without
# --follow. A log named before the last is read to its end, not waited
# for: one not there is refused at once. A notices file is as the log. A
# report that never came, the
# checker stopped: the same, without the word at the start (the checker is
# as often as not started before the tool makes it).
never_there() {
  case_dir never_there
  report_line 100 100 >"$dir/report"
  (cd "$dir" && "$bin" -t load -r report sylog >/dev/null 2>want_err)
  start "$dir" -t load -r report sylog
  wait_checker
  expect_run "a log never there: waited for, then what a reading without --follow says" 2 "" \
    "syslog-burst-check: waiting for sylog to appear
$(cat "$dir/want_err")
" "$(cat "$dir/status")" "$dir/out" "$dir/err"

  : >"$dir/log"
  (cd "$dir" && "$bin" -t load -r report log.1 log >/dev/null 2>want_err)
  start "$dir" -t load -r report log.1 log
  wait_checker
  expect_run "a log before the last not there: refused at once" 2 "" "$(cat "$dir/want_err")
" \
    "$(cat "$dir/status")" "$dir/out" "$dir/err"

  (cd "$dir" && "$bin" -t load -r report --notices-from=none log >/dev/null 2>want_err)
  start "$dir" -t load -r report --notices-from=none log
  wait_checker
  # Its bursts are what they are without it: their lines come as they settle.
  expect_run "a notices file never there: waited for, then what a reading without --follow says" 2 \
    "burst 1: sent 100, received 0, missing 100, duplicated 0
" \
    "syslog-burst-check: waiting for none to appear
$(cat "$dir/want_err")
" "$(cat "$dir/status")" "$dir/out" "$dir/err"

  start "$dir" -t load -r never.report log
  wait_catching
  kill -INT "$checker"
  wait_checker
  expect_run "a report never there, then INT" 2 "" "syslog-burst-check: cannot open never.report: No such file or directory
" \
    "$(cat "$dir/status")" "$dir/out" "$dir/err"
}

# The rotations that a follower behind the writer (stopped here, as a busy
# machine's may be) sees late: each row's steps write burst 2, messages 101
# to 300, into the files as a writer and a rotation make them; then the
# follower goes on, and must read every file in order, each once. A row:
# NAME|the finished files, oldest first|what it is.
rotations=(
  "rename_twice|log.2 log.1 log|two renames (log to log.1 to log.2) before it looks again"
  "rename_thrice|log.3 log.2 log.1 log|three renames before it looks again"
  "rename_compressed|log.2.txt log.1 log|the open file compressed away (log.2.gz) after two renames"
  "copytruncate_regrown|log.1 log|copytruncate with bytes not yet read, the log grown past where it was read"
  "copytruncate_twice|log.2 log.1 log|two copytruncates before it looks again"
)

# rotate_steps NAME: in the current folder, the writer's and the rotation's
# steps of row NAME.
rotate_steps() {
  case $1 in
    rename_twice | rename_thrice)
      burst 101 50 >>log
      mv log log.1
      burst 151 25 >>log.1
      burst 176 50 >>log
      mv log.1 log.2
      mv log log.1
      burst 226 25 >>log.1
      if [ "$1" = rename_thrice ]; then
        burst 251 25 >>log
        mv log.2 log.3
        mv log.1 log.2
        mv log log.1
        burst 276 25 >>log
      else
        burst 251 50 >>log
      fi
      ;;
    rename_compressed)
      burst 101 50 >>log
      mv log log.1
      burst 151 50 >>log
      mv log.1 log.2
      gzip log.2
      mv log log.1
      burst 201 100 >>log
      ;;
    copytruncate_regrown)
      burst 101 50 >>log
      cp log log.1
      : >log
      burst 151 150 >>log
      ;;
    copytruncate_twice)
      burst 101 50 >>log
      cp log log.1
      : >log
      burst 151 50 >>log
      mv log.1 log.2
      cp log log.1
      : >log
      burst 201 100 >>log
      ;;
  esac
}

rotation() {
  local name files what
  IFS='|' read -r name files what <<<"$1"
  case_dir "rotation_$name"
  : >"$dir/log"
  : >"$dir/report"
  start "$dir" -t load -r report log
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  wait_for "$dir/out" "burst 1: "
  kill -STOP "$checker"
  (cd "$dir" && rotate_steps "$name")
  report_line 200 300 >>"$dir/report"
  kill -CONT "$checker"
  wait_checker
  [ -f "$dir/log.2.gz" ] && zcat "$dir/log.2.gz" >"$dir/log.2.txt"
  # shellcheck disable=SC2086
  compare "$name: $what" "$dir" 0 -t load -r report $files
}

# The notices file (--notices-from) followed as the log is: the journal's
# entries of the run and its notice of what it could not forward (4 of
# burst 1's messages), written once the checker runs, into a file that
# grows, one not there yet, a named pipe whose writer comes later and
# holds it open until the checker has ended, or standard input. Each end
# is held to a reading of the finished notices file.
journal_lines() {
  echo '{"MESSAGE":"test message 1","SYSLOG_IDENTIFIER":"load","_PID":"77","_SYSTEMD_UNIT":"load.service","_HOSTNAME":"vm","_TRANSPORT":"syslog"}'
  echo '{"MESSAGE":"Forwarding to syslog missed 4 messages.","SYSLOG_IDENTIFIER":"systemd-journald","_HOSTNAME":"vm","_TRANSPORT":"driver"}'
}

notices() {
  local how=$1
  case_dir "notices_$how"
  : >"$dir/log"
  : >"$dir/report"
  local from=notices
  case $how in
    file) : >"$dir/notices" ;;
    fifo) mkfifo "$dir/notices" ;;
    stdin) from=- ;;
  esac
  if [ "$how" = stdin ]; then
    {
      sleep 0.2
      journal_lines | tee "$dir/notices.copy"
      wait_for "$dir/out" "result: "
    } | (cd "$dir" && exec "$bin" --follow --settle "$settle" -t load -r report --notices-from=- log >out 2>err) &
    checker=$!
    pids+=("$checker")
  else
    start "$dir" -t load -r report --notices-from="$from" log
  fi
  { burst 1 49; burst 54 47; } >>"$dir/log"
  case $how in
    file | later) sleep 0.2 && journal_lines >>"$dir/notices" ;;
    fifo)
      { journal_lines | tee "$dir/notices.copy"; wait_for "$dir/out" "result: "; } >"$dir/notices" &
      pids+=($!)
      ;;
  esac
  # The notices are in before the report line ends the run.
  case $how in
    fifo | stdin) wait_for "$dir/notices.copy" '{"MESSAGE":"Forwarding' ;;
    *) sleep 0.2 ;;
  esac
  report_line 100 100 >>"$dir/report"
  wait_checker
  [ -f "$dir/notices.copy" ] && rm -f "$dir/notices" && mv "$dir/notices.copy" "$dir/notices"
  [ "$how" = later ] && want_err="syslog-burst-check: waiting for notices to appear"
  compare "notices from a $how, followed: the loss accounted for" "$dir" 1 -t load -r report --notices-from=notices log
  want_err=
  expect "notices from a $how: its notice counted" "missing 4, accounted for by daemon notices: 4, not accounted for: 0" \
    "$(grep '^missing 4, accounted' "$dir/out")"
}

# stopped_early KIND: INT while a log is still being read, a 16 GiB sparse
# file or a pipe whose writer is slow and never closes it: the summary of
# what was read comes at once (the bound here only guards against a hang;
# what it takes is measured apart), and a file's bytes not read are said.
stopped_early() {
  case_dir "early_$1"
  { report_line 100 100; pause_line 1; } >"$dir/report"
  if [ "$1" = sparse ]; then
    truncate -s 16G "$dir/log"
    start "$dir" -t load -r report log
  else
    mkfifo "$dir/pipe"
    { burst 1 10; exec sleep 60; } >"$dir/pipe" 2>/dev/null &
    writer=$!
    (cd "$dir" && exec "$bin" --follow --settle "$settle" -t load -r report <pipe >out 2>err) &
    checker=$!
    pids+=("$checker")
  fi
  wait_catching
  sleep 0.3
  local from
  from=$(date +%s%N)
  kill -INT "$checker"
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$checker" 2>/dev/null || break
    sleep 0.1
  done
  local took=$((($(date +%s%N) - from) / 1000000))
  echo "  INT to the summary, $1: $took ms"
  kill -KILL "$checker" 2>/dev/null
  wait "$checker"
  expect "INT reading a $1: the summary, then the end (within 5 s)" "1 result: loss" \
    "$? $(tail -n 1 "$dir/out")"
  [ "$1" = pipe ] && kill "$writer" && wait "$writer" 2>/dev/null
  if [ "$1" = sparse ]; then
    expect "INT reading a $1: its bytes not read said, on a line of their own" "1 1" \
      "$(grep -cE '^syslog-burst-check: stopped before reading [0-9]+ bytes of log \(not counted\)$' "$dir/err") $(wc -l <"$dir/err")"
  else
    expect "INT reading a $1: nothing on standard error" "" "$(cat "$dir/err")"
  fi
}

appended
appended_json
straggler
renamed
truncated
report_pipe
log_pipe
log_pipe_open
for file in log report; do
  not_there_yet "$file"
done
nothing
stopped INT
stopped TERM
several
never_there
for row in "${rotations[@]}"; do
  rotation "$row"
done
for how in file later fifo stdin; do
  notices "$how"
done
for kind in sparse pipe; do
  stopped_early "$kind"
done
for form in text json; do
  read_latency "$form"
done

finish
