#!/usr/bin/env bash
# Every example command line of README.md and the manual pages, run against
# a private rsyslog (or, for the journalctl example, a private journald) on a
# private /dev/log, as the end-to-end tests run the tools, so that none can
# go stale. An example is a line of a code block (README's indented ones, the
# pages' .EX blocks) that runs syslog-burst, syslog-burst-check or
# journalctl, or sets SYSLOG_SERVER; usage synopses (with "[") are not. The
# scenarios below run each such line as the docs have it, with three
# liberties: a long run is shortened by options appended to the tool's own
# (-b 0, -s 0: later options override earlier ones), /var/log/syslog is the
# private rsyslog's log, and the Windows example is named as covered by
# tests/e2e/windows_test.sh. A line of the docs that no scenario runs, or a
# scenario's line that the docs no longer have, fails the test.
# usage: examples_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
top=$(cd "$here/../.." && pwd)
. "$here/../lib/private_daemon.sh"
. "$here/../lib/journald.sh"
enter_private_dev "$@"

# The example lines of the docs, one per line, sorted, without duplicates:
# the pages' escapes undone, a trailing "  # comment" dropped.
doc_examples() {
  {
    sed -n 's/^    //p' "$top/README.md"
    local page
    for page in "$top"/man/*.1; do
      awk '/^\.EX/ { inside = 1; next } /^\.EE/ { inside = 0 } inside' "$page" |
        sed 's/\\-/-/g; s/\\e/\\/g'
    done
  } | sed 's/[[:space:]]\{2,\}#.*$//; s/[[:space:]]*$//' |
    grep -E '^(\./build/)?(syslog-burst|syslog-burst-check|syslog-burst\.exe|journalctl|set)( |$)' |
    grep -v '\[' | LC_ALL=C sort -u
}

# The tool as the examples call it: the built one, with the options that
# shorten a run appended to its own.
mkdir -p "$work/bin" "$work/run/build"
cat >"$work/bin/syslog-burst" <<WRAPPER
#!/bin/sh
# shellcheck disable=SC2086
exec "$tool" "\$@" \$SHORTEN
WRAPPER
chmod +x "$work/bin/syslog-burst"
ln -s "$check" "$work/bin/syslog-burst-check"
ln -s "$work/bin/syslog-burst" "$work/run/build/syslog-burst"
ln -s "$check" "$work/run/build/syslog-burst-check"
export PATH="$work/bin:$PATH"
log=$work/syslog

declare -A covered=()

# run_example LINE SHORTEN: runs LINE as the docs have it (the log's path
# put in) in $work/run, with SHORTEN appended to the tool's options; its
# standard output in $work/out, standard error in $work/err, status in
# $status.
run_example() {
  covered[$1]=1
  local line=${1//\/var\/log\/syslog/$log}
  (cd "$work/run" && SHORTEN=$2 bash -o pipefail -c "$line") >"$work/out" 2>"$work/err"
  status=$?
}

# expect_reports NAME FILE BURSTS: FILE is what a run of BURSTS bursts
# prints (BURSTS 0: a run stopped after at least two), line by line: report
# lines whose totals add up, each but the last followed by a pause line
# counting down.
expect_reports() {
  local name=$1 file=$2 bursts=$3
  local verdict
  verdict=$(awk -v bursts="$bursts" '
    function fail(why) { print why " at line " NR ": " $0; bad = 1; exit }
    NR % 2 == 1 {
      if ($0 !~ /^-?[0-9]+ messages sent in burst, total -?[0-9]+ messages sent$/) fail("no report line")
      total += $1
      if ($7 != total) fail("the total does not add up")
      reports++
      next
    }
    {
      if ($0 !~ /^-?[0-9]+ iteration\(s\) remain; sleeping -?[0-9]+ sec\.$/) fail("no pause line")
      if ($1 != bursts - reports) fail("the count-down is wrong")
    }
    END {
      if (bad) exit
      if (bursts > 0 && (reports != bursts || NR != 2 * bursts - 1)) print reports " reports in " NR " lines"
      else if (bursts == 0 && reports < 2) print "only " reports " reports"
      else print "ok"
    }' "$file")
  expect "$name: the run's lines" ok "$verdict"
}

# expect_summary NAME FILE: FILE is the checker's summary of a run checked
# against its report, every line of a summary's form, and the result ok.
expect_summary() {
  local name=$1 file=$2
  local odd
  odd=$(grep -Ev '^(lines read: [0-9]+|received: [0-9]+ messages, numbers -?[0-9]+ to -?[0-9]+ \([0-9]+ folded by repeat reduction in [0-9]+ lines\)|sent: [0-9]+ messages in [0-9]+ bursts|missing: [0-9]+|duplicated: [0-9]+|unexpected: [0-9]+|out of order: [0-9]+ \(late: [0-9]+\)|daemon drop notices: [0-9]+ \(messages they give as dropped: [0-9]+\)|burst [0-9]+: sent [0-9]+, received [0-9]+, missing [0-9]+, duplicated [0-9]+|result: [a-z ]+)$' "$file")
  expect "$name: lines of the summary's forms" "" "$odd"
  expect "$name: result" "result: ok" "$(tail -n 1 "$file")"
}

# check_example LINE SHORTEN BURSTS: a tool example that runs BURSTS bursts.
check_example() {
  run_example "$1" "$2"
  expect "$1: status" 0 "$status"
  expect "$1: standard error" "" "$(cat "$work/err")"
  expect_reports "$1" "$work/out" "$3"
}

# check_checker_example LINE TAG: a checker example, once TAG's messages
# of the report the run before wrote have all reached the log.
check_checker_example() {
  wait_for_messages "$log" "$2" "$(report_total "$work/run/report.txt")"
  run_example "$1" ""
  expect "$1: status" 0 "$status"
  [ "$status" = 0 ] || cat "$work/out" "$work/err"
  expect "$1: standard error" "" "$(cat "$work/err")"
  expect_summary "$1" "$work/out"
}

# A new log for each block of examples that reads it back.
fresh_rsyslog() {
  stop_daemon
  rm -f "$log"
  start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"
}

fresh_rsyslog
# README, Examples.
check_example 'syslog-burst' "" 1
run_example 'syslog-burst -b 0 -n 3 -s 0' ""
expect "three bursts of exactly 100 messages: status" 0 "$status"
expect "three bursts of exactly 100 messages: output" \
  "100 messages sent in burst, total 100 messages sent
2 iteration(s) remain; sleeping 0 sec.
100 messages sent in burst, total 200 messages sent
1 iteration(s) remain; sleeping 0 sec.
100 messages sent in burst, total 300 messages sent" "$(cat "$work/out")"
check_example 'syslog-burst -p local0.info -t load -b 2 -i 1 -n 3 -s 5' "-b 0 -s 0" 3

# README: until stopped, every line flushed. Stopped by SIGTERM to its
# pipeline once two bursts are reported in run.txt.
line='syslog-burst -b 10 -n 0 -s 1 | tee run.txt'
covered[$line]=1
rm -f "$work/run/run.txt"
set -m
(cd "$work/run" && SHORTEN="-b 0" exec bash -o pipefail -c "$line") >"$work/out" 2>"$work/err" &
pipeline=$!
set +m
for _ in $(seq 200); do
  reports=$(grep -c 'messages sent in burst' "$work/run/run.txt" 2>/dev/null)
  [ "${reports:-0}" -ge 2 ] && break
  sleep 0.1
done
kill -TERM -- -"$pipeline"
wait "$pipeline"
expect "$line: stopped by SIGTERM" 143 "$?"
expect_reports "$line: run.txt" "$work/run/run.txt" 0
# tee writes its standard output first: run.txt may lack only what it was
# stopped between.
expect "$line: run.txt is what it printed" "" \
  "$(head -c "$(stat -c %s "$work/run/run.txt")" "$work/out" | cmp - "$work/run/run.txt" 2>&1)"

# README: against the machine's own daemon.
fresh_rsyslog
check_example './build/syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_checker_example './build/syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load

# README: the checker's help and version.
run_example 'syslog-burst-check --help' ""
expect "checker help: status" 0 "$status"
expect "checker help: the usage line first" \
  "usage: syslog-burst-check [-t tag] [-r report] [-i max identical] [-j] [file ...]" \
  "$(head -n 1 "$work/out")"
run_example 'syslog-burst-check --version' ""
expect "checker version: status" 0 "$status"
expect "checker version: its form" 1 "$(grep -cEx 'syslog-burst-check [0-9]+\.[0-9]+\.[0-9]+' "$work/out")"

# syslog-burst(1), EXAMPLES: the two runs above, then a load test flushed
# and checked.
fresh_rsyslog
check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 -s 5 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load

# syslog-burst-check(1), EXAMPLES, at rsyslog.
fresh_rsyslog
check_example 'syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load
stop_daemon

# syslog-burst-check(1), EXAMPLES, the journalctl pipe at journald (rate
# limit off), which reads back the private journal.
start_journald 2s 0
check_example 'syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
wait_for_journal "$work/journal.txt" load received "$(report_total "$work/run/report.txt")" -o short -t load
line='journalctl -o short -t load | syslog-burst-check -t load -i 2 -r report.txt'
run_example "$line" ""
expect "$line: status" 0 "$status"
[ "$status" = 0 ] || cat "$work/out" "$work/err"
expect_summary "$line" "$work/out"
stop_daemon

# README, Windows: run by the Windows test under wine.
for line in 'set SYSLOG_SERVER=loghost:5514' 'syslog-burst.exe -t load -b 2'; do
  covered[$line]=1
done
grep -q 'SYSLOG_SERVER=' "$top/tests/e2e/windows_test.sh" && ok ||
  fail "tests/e2e/windows_test.sh no longer sets SYSLOG_SERVER"

# Every example of the docs was run, and every line run is in the docs.
while IFS= read -r line; do
  [ -n "${covered[$line]:-}" ] && ok || fail "an example no test runs: $line"
  unset "covered[$line]"
done < <(doc_examples)
for line in "${!covered[@]}"; do
  fail "run, but in none of the docs: $line"
done

finish
