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
# STATUS; its burst lines against the summary's; nothing on standard error
# (a file, not a terminal).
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
    [ ! -s "$dir/err" ]; then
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
  sleep 0.2
  burst 1 100 >>"$dir/log"
  { report_line 100 100; pause_line 1; } >>"$dir/report"
  sleep 0.2
  burst 101 100 >>"$dir/log"
  report_line 100 200 >>"$dir/report"
  wait_checker
  compare "a $1 that is not there yet when it starts" "$dir" 0 -t load -r report log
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

finish
