#!/usr/bin/env bash
# Every example command line of README.md, of the pages in docs/ and of the
# manual pages, run against private daemons (rsyslog, syslog-ng, busybox
# syslogd, journald) on a private /dev/log, as the end-to-end tests run the
# tools, so that none can go stale. An example is a line of a code block
# (the Markdown files' indented ones, the pages' .EX blocks) that runs
# syslog-burst, syslog-burst-check or journalctl, or sets SYSLOG_SERVER;
# usage synopses (with "[") are not. The scenarios below run each such line
# as the docs have it, with three liberties: a long run is shortened by
# options appended to the tool's own (-b 0, -s 0: later options override
# earlier ones), /var/log/syslog, /var/log/messages and /var/log/fleet.log
# are the private daemon's log, and the Windows example is named as covered
# by tests/e2e/windows_test.sh, the check of journald forwarding to rsyslog
# by tests/e2e/booted_test.sh. The README's other blocks are checked too:
# its commands that tell the receiver (run at each daemon), its example
# summary (of the summary's forms, its numbers adding up), and the usage
# line it and docs/usage.md show; docs/json.md's keys are the checker's. A line of the docs that no scenario runs, or a
# scenario's line that the docs no longer have, fails the test. Where
# journald (or a unit of its own) or syslog-ng cannot be had here, their
# examples are left out for the reason their own tests skip for, the rest
# runs, and the test ends skipped -- failed under CI.
# usage: examples_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
top=$(cd "$here/../.." && pwd)
. "$here/../lib/private_daemon.sh"
. "$here/../lib/journald.sh"
. "$here/../lib/syslog_ng.sh"
enter_private_dev "$@"

# The example lines of the docs, one per line, sorted, without duplicates:
# the pages' escapes undone, a trailing "  # comment" dropped.
doc_examples() {
  {
    sed -n 's/^    //p' "$top/README.md" "$top"/docs/*.md
    local page
    for page in "$top"/man/*.1; do
      awk '/^\.EX/ { inside = 1; next } /^\.EE/ { inside = 0 } inside' "$page" |
        sed "s/\\\\-/-/g; s/\\\\e/\\\\/g; s/\\\\(aq/'/g"
    done
  } | sed 's/[[:space:]]\{2,\}#.*$//; s/[[:space:]]*$//' |
    grep -E '^(\./build/)?(syslog-burst|syslog-burst-check|syslog-burst-ramp|syslog-burst\.exe|journalctl|set)( |$)' |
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
# The ramp, built beside the tool, with the options that shorten its steps
# and pauses appended in the same way.
cat >"$work/bin/syslog-burst-ramp" <<WRAPPER
#!/bin/sh
# shellcheck disable=SC2086
exec "$(dirname "$tool")/syslog-burst-ramp" "\$@" \$SHORTEN
WRAPPER
chmod +x "$work/bin/syslog-burst-ramp"
ln -s "$work/bin/syslog-burst" "$work/run/build/syslog-burst"
ln -s "$check" "$work/run/build/syslog-burst-check"
export PATH="$work/bin:$PATH"
log=$work/syslog

declare -A covered=()

# run_example LINE SHORTEN [UNIT]: runs LINE as the docs have it (the log's
# path put in) in $work/run, with SHORTEN appended to the tool's options, in
# a cgroup named like the unit UNIT when given; its standard output in
# $work/out, standard error in $work/err, status in $status.
run_example() {
  covered[$1]=1
  local line=${1//\/var\/log\/syslog/$log}
  line=${line//\/var\/log\/messages/$log}
  line=${line//\/var\/log\/fleet.log/$log}
  if [ -n "${3:-}" ]; then
    # The unit's cgroup made here, not in the subshell, so that it is removed
    # at exit.
    make_unit "$3"
    (cd "$work/run" && export SHORTEN=$2 && run_in_unit "$3" bash -o pipefail -c "$line")
  else
    (cd "$work/run" && SHORTEN=$2 bash -o pipefail -c "$line")
  fi >"$work/out" 2>"$work/err"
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

# odd_lines FILE: the lines of FILE, a checker's summary (of one sender or
# of several), that are of no form a summary has.
odd_lines() {
  local n='[0-9]+' d='[0-9]+(\.[0-9]{6})? s'
  local r="-?$n(-$n|\.\.-?$n)?"
  grep -Ev "^(lines read: $n|other traffic: $n messages? of no sender|sender [^ ]+ [^ ]+:|received: $n messages?(, numbers -?$n to -?$n)? \($n folded by repeat reduction in $n lines\)|sent: $n messages? in $n bursts?|missing: $n( in $n ranges?: $r(, $r)*(, \.\.\.)?)?|duplicated: $n|unexpected: $n|out of order: $n \(late: $n\)|(daemon|other senders') drop notices: $n \(messages they give as dropped: $n\)|drop notices not settled: $n \(messages they give as dropped: $n\): .*|(all senders: )?missing $n, accounted for by daemon notices: $n(, by daemon statistics: $n)?(, by kernel drops: $n)?, not accounted for: ($n|unknown \(at most $n: drop notices not settled\))( \(the notices give $n more\))?|messages without an ident: $n \(their lines name none: counted as .*'s\)|burst $n: sent $n, received $n, missing $n, duplicated $n|(burst $n|unreported final burst) drain: ($d|unknown \(.*\))|runs: the log holds $n runs? of .*|counted: .*|since .*: $n lines? written before it left out.*|unreported final burst: received $n, missing $n, duplicated $n, numbers -?$n to -?$n|missing $r in (burst $n|the unreported final burst): (between the messages written $d and $d|after the message written $d) after the burst's first(, the run's last)?|other idents: $n test messages? came under other idents than .*|hint: .*|(overall )?result: [a-z ]+)\$" "$1"
}

# expect_summary NAME FILE: FILE is the checker's summary of a run checked
# against its report, every line of a summary's form, and the result ok.
expect_summary() {
  local name=$1 file=$2
  expect "$name: lines of the summary's forms" "" "$(odd_lines "$file")"
  expect "$name: result" "result: ok" "$(tail -n 1 "$file")"
}

# md_block FILE LINE: the first indented block of FILE after the line LINE,
# unindented.
md_block() {
  awk -v after="$2" '$0 == after { found = 1; next }
    found && /^    / { inside = 1; print substr($0, 5); next }
    inside { exit }' "$1"
}

# The README's commands that tell which receiver a machine has, and what it
# says they show at each.
mapfile -t receiver_lines < <(md_block "$top/README.md" "### Which receiver?")
expect "the README's commands that tell the receiver" 2 "${#receiver_lines[@]}"

# expect_receiver NAME LINK [PROGRAM]: at this receiver the README's first
# command prints LINK (empty: nothing), and its second shows a process whose
# command is PROGRAM.
expect_receiver() {
  local out
  out=$(bash -c "${receiver_lines[0]:-false}" 2>/dev/null)
  expect "$1: ${receiver_lines[0]:-}" "$2" "$out"
  [ -n "${3:-}" ] || return 0
  out=$(bash -c "${receiver_lines[1]:-false}" 2>/dev/null)
  grep -qE "^([^ ]*/)?$3( |\$)" <<<"$out" && ok ||
    fail "$1: ${receiver_lines[1]:-} shows no $3: $out"
}

# json_keys [senders]: the keys of the JSON object on standard input (with
# "senders": of its first sender's), in order, one a line.
json_keys() {
  python3 -c 'import json, sys
value = json.load(sys.stdin)
if len(sys.argv) > 1:
    value = value[sys.argv[1]][0]
print("\n".join(value))' "$@"
}

# doc_json_keys HEADING: the keys of docs/json.md's table under HEADING, in
# order, one a line.
doc_json_keys() {
  awk -v heading="$1" '$0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^\| `/ { split($0, cell, "`"); print cell[2] }' "$top/docs/json.md"
}

# expect_drains NAME FILE BURSTS RESOLUTION: FILE has a drain line for each
# of BURSTS bursts (BURSTS empty: for some), each in RESOLUTION (second:
# whole seconds; microsecond: six decimals).
expect_drains() {
  local name=$1 file=$2 bursts=$3 resolution=$4 form='[0-9]+'
  [ "$resolution" = microsecond ] && form='[0-9]+\.[0-9]{6}'
  local all in_form
  all=$(grep -c '^burst [0-9]* drain: ' "$file")
  in_form=$(grep -cE "^burst [0-9]+ drain: $form s\$" "$file")
  if [ -n "$bursts" ]; then
    expect "$name: a drain line a burst" "$bursts" "$all"
  else
    expect "$name: drain lines" 1 "$((all > 0))"
  fi
  expect "$name: drains in ${resolution}s" "$all" "$in_form"
}

# check_example LINE SHORTEN BURSTS [UNIT]: a tool example that runs BURSTS
# bursts (in UNIT's cgroup when given).
check_example() {
  run_example "$1" "$2" "${4:-}"
  expect "$1: status" 0 "$status"
  expect "$1: standard error" "" "$(cat "$work/err")"
  expect_reports "$1" "$work/out" "$3"
}

# check_checker_example LINE TAG RESOLUTION: a checker example, once TAG's
# messages of the report the run before wrote have all reached the log: ok,
# a drain line a burst in RESOLUTION.
check_checker_example() {
  local report=$work/run/report.txt
  wait_for_messages "$log" "$2" "$(report_total "$report")"
  run_example "$1" ""
  expect "$1: status" 0 "$status"
  [ "$status" = 0 ] || cat "$work/out" "$work/err"
  expect "$1: standard error" "" "$(cat "$work/err")"
  expect_summary "$1" "$work/out"
  expect_drains "$1" "$work/out" "$(report_bursts "$report")" "$3"
}

# fresh_rsyslog [TEMPLATE]: a new log for each block of examples that reads
# it back, in rsyslog's traditional format unless TEMPLATE names another.
fresh_rsyslog() {
  stop_daemon
  # Empty, not gone: a machine's log is there before a run, and rsyslog
  # makes the file only with its first line, which a follower started at
  # once may come before.
  : >"$log"
  start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"${1:-RSYSLOG_TraditionalFileFormat}\")"
}

fresh_rsyslog
expect_receiver rsyslog /dev/log rsyslogd
# The README's ps line shows the daemons alone: not a program named like
# the checker, nor one whose command line names syslog.
ln -s "$(command -v sleep)" "$work/syslog-burst-check"
"$work/syslog-burst-check" 30 &
decoy=$!
bash -c 'exec -a rsyslogd sleep 30' &
named=$!
expect "${receiver_lines[1]:-}: the daemons' names alone" "" \
  "$(bash -c "${receiver_lines[1]:-false}" 2>/dev/null | grep -vxE 'rsyslogd|syslog-ng|syslogd|busybox')"
kill "$decoy" "$named"
wait "$decoy" "$named" 2>/dev/null
# docs/usage.md, Examples.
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

# docs/usage.md: until stopped, every line flushed. Stopped by SIGTERM to its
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

# docs/install.md: against the machine's own daemon, from the build folder.
fresh_rsyslog
check_example './build/syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_checker_example './build/syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load second

# docs/checker.md: the checker's help and version.
run_example 'syslog-burst-check --help' ""
expect "checker help: status" 0 "$status"
expect "checker help: the usage line first" \
  "usage: syslog-burst-check [-t tag] [-H host] [-r report] [-i max identical] [-j]" \
  "$(head -n 1 "$work/out")"
run_example 'syslog-burst-check --version' ""
expect "checker version: status" 0 "$status"
expect "checker version: its form" 1 "$(grep -cEx 'syslog-burst-check [0-9]+\.[0-9]+\.[0-9]+' "$work/out")"

# README and docs/usage.md: the tool's usage line, as --help (no option of
# its) prints it, the program named as it was called.
(cd "$work/run" && syslog-burst --help) >"$work/out" 2>"$work/err"
expect "syslog-burst --help: status" 1 "$?"
expect "syslog-burst --help: standard output" "" "$(cat "$work/out")"
for doc in README.md docs/usage.md; do
  expect "$doc: syslog-burst --help" "$(md_block "$top/$doc" '    $ syslog-burst --help')" \
    "$(sed "s#^$tool:#syslog-burst:#" "$work/err")"
done

# README, Example output: a summary of journald's, every line of a
# summary's forms, its numbers adding up (the bursts' to the run's, what
# arrived and what is missing to what was sent, the notice's to the loss).
md_block "$top/README.md" "## Example output" >"$work/example.txt"
expect "README's example: lines of the summary's forms" "" "$(odd_lines "$work/example.txt")"
expect "README's example: its numbers add up" ok "$(awk '
  /^sent: / { sent = $2 }
  /^received: / { received = $2 }
  /^missing: / { missing = $2 }
  /^daemon drop notices: / { dropped = $NF + 0 }
  /^missing [0-9]+, accounted/ { accounted = $8 + 0; unaccounted = $NF }
  /^burst [0-9]+: sent / { s += $4; r += $6; m += $8 }
  END {
    if (s != sent || r != received || m != missing) print "the bursts do not add up"
    else if (received + missing != sent) print "received and missing are not what was sent"
    else if (accounted != (dropped < missing ? dropped : missing) || unaccounted != missing - accounted) print "the notice does not account for the loss"
    else print "ok"
  }' "$work/example.txt")"
expect "README's example: result" "result: loss" "$(tail -n 1 "$work/example.txt")"

# syslog-burst(1), EXAMPLES: the two runs above, then a load test flushed
# and checked.
fresh_rsyslog
check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 -s 5 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load second

# README, checking a receiver's log, and syslog-burst-check(1), EXAMPLES:
# the run and its check at each receiver. rsyslog in RFC 3339, its default
# (the traditional format is the block above), with Debian's rules for
# kern.log and user.log beside the log: the README's run at its priority
# goes to the log alone.
stop_daemon
rm -f "$log" "$work/kern.log" "$work/user.log"
start_rsyslog "*.*;auth,authpriv.none action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")
kern.* action(type=\"omfile\" file=\"$work/kern.log\")
user.* action(type=\"omfile\" file=\"$work/user.log\")"
check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load microsecond
expect "the README's run: none of it in kern.log or user.log" 0 \
  "$(cat "$work/kern.log" "$work/user.log" 2>/dev/null | grep -c ' load: ')"
# docs/json.md: the same as JSON, its keys the table's, in order.
line='syslog-burst-check -j -t load -i 2 -r report.txt /var/log/syslog'
run_example "$line" ""
expect "$line: status" 0 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
expect "$line: the keys of docs/json.md, One sender" "$(doc_json_keys '## One sender')" "$(json_keys <"$work/out")"
expect "$line: result" ok "$(json_field result "$work/out")"
# README, Picture, and syslog-burst-check(1), EXAMPLES: the same check with
# its picture, an SVG of the run's one trace.
rm -f "$work/run/run.svg"
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt --plot run.svg /var/log/syslog' load microsecond
expect "--plot run.svg: one trace in the picture" 1 \
  "$(grep -c 'class="trace"' "$work/run/run.svg" 2>/dev/null)"

# README, The run: the same run again under the same ident into the same
# log, as a user runs a test twice. Counted together the two runs are told
# apart, and not ok; the last alone is.
check_example 'syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
wait_for_messages "$log" load "$((2 * $(report_total "$work/run/report.txt")))"
line='syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog'
run_example "$line" ""
expect "$line, two runs: status" 1 "$status"
expect "$line, two runs: lines of the summary's forms" "" "$(odd_lines "$work/out")"
expect "$line, two runs: the runs told" 1 \
  "$(grep -cE '^runs: the log holds 2 runs of ident load: run 1 lines [0-9]+-[0-9]+ \(.* to .*\), run 2 lines ' "$work/out")"
expect "$line, two runs: no drain across them" 0 "$(grep -c ' drain: ' "$work/out")"
expect "$line, two runs: result" "result: mismatch" "$(tail -n 1 "$work/out")"
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt --run=last /var/log/syslog' load microsecond
expect "--run=last: the run counted" 1 \
  "$(grep -cx 'counted: run 2 alone; the other runs are left out' "$work/out")"

# README, following a run, and syslog-burst-check(1), EXAMPLES: the tool's
# report piped into the checker, which follows the log as rsyslog writes
# it: a line for each burst as it settles (the burst lines of the summary
# after them), then the summary of a run that all arrived.
fresh_rsyslog RSYSLOG_FileFormat
line='syslog-burst -t load -b 2 -n 3 -s 1 | syslog-burst-check --follow -t load -r - /var/log/syslog'
run_example "$line" "-b 0 -s 0"
expect "$line: status" 0 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
sed -n '/^lines read:/,$p' "$work/out" >"$work/summary"
expect_summary "$line" "$work/summary"
expect "$line: the bursts as they settled, then as the summary has them" \
  "$(grep -E '^burst [0-9]+: sent' "$work/summary")" \
  "$(sed '/^lines read:/,$d' "$work/out" | grep -Ev '^burst [0-9]+ lag: [0-9]+\.[0-9]{6} s$')"
expect "$line: a lag line a burst" 3 "$(grep -cE '^burst [0-9]+ lag: ' "$work/out")"
stop_daemon

# syslog-ng's file, in its own format. It is fetched, never installed; where
# it cannot be, the rsyslog runs above still cover the line.
if (fetch_syslog_ng) >"$work/syslog-ng-fetch.log" 2>&1; then
  fetch_syslog_ng
  rm -f "$log"
  start_syslog_ng "source s_local { unix-dgram(\"/dev/log\"); };
destination d_file { file(\"$log\"); };
log { source(s_local); destination(d_file); };"
  expect_receiver syslog-ng /dev/log syslog-ng
  check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
  check_example 'syslog-burst -b 0 -t flush' "" 1
  check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog' load second
  stop_daemon
else
  [ "${CI:-}" = true ] && cat "$work/syslog-ng-fetch.log"
  skip_part "syslog-ng cannot be fetched: its example is not run"
fi

# busybox syslogd's file.
rm -f "$log"
start_busybox "$log"
expect_receiver busybox /dev/log busybox
check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
check_checker_example 'syslog-burst-check -t load -i 2 -r report.txt /var/log/messages' load second
stop_daemon

# No /dev/log at all: the README's first command prints nothing, and its
# table calls that no local receiver.
rm -f /dev/log
expect_receiver "no /dev/log" ""
grep -q '^| nothing | anything | no local receiver' "$top/README.md" && ok ||
  fail "README.md's table has no row for a machine without /dev/log"

# journald, limiting load.service to its burst in 2 seconds: the run in
# that unit loses most of its messages, the flush run in the same unit
# after the window brings journald's notice, and both journalctl pipes put
# the whole loss down to it -- the JSON one from the unit of the entries,
# the short one by -N.
# Where journald or a unit of the tool's own cannot be had, these examples
# are left out for the reason the journald test skips for, and the test
# ends skipped (under CI: failed).
journal_lines=(
  'journalctl -t load -t systemd-journald -o json | syslog-burst-check -t load -i 2 -r report.txt'
  'journalctl -t load -t systemd-journald -o short-iso-precise | syslog-burst-check -t load -i 2 -N load.service -r report.txt'
  'journalctl -t load -t systemd-journald -o short-iso-precise | syslog-burst-check -t load -i 2 -U -r report.txt'
)
if journald_usable units; then
  start_journald 2s 10
  expect_receiver journald /run/systemd/journal/dev-log
  check_example 'syslog-burst -p local0.info -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3 load.service
  sleep 2.5
  check_example 'syslog-burst -b 0 -n 2 -t flush' "" 2 load.service
  total=$(report_total "$work/run/report.txt")
  wait_for_journal "$work/journal.json" load drop_notices 1 -o json -t load -t systemd-journald
  for line in "${journal_lines[@]}"; do
    # -U names the unit the check runs in: there the tool's.
    unit=()
    [[ $line == *" -U "* ]] && unit=(load.service)
    run_example "$line" "" "${unit[@]}"
    expect "$line: status" 1 "$status"
    expect "$line: standard error" "" "$(cat "$work/err")"
    expect "$line: lines of the summary's forms" "" "$(odd_lines "$work/out")"
    received=$(sed -n 's/^received: \([0-9]*\) messages.*/\1/p' "$work/out")
    missing=$((total - ${received:-0}))
    expect "$line: the rate limit dropped some" 1 "$((missing > 0 && ${received:-0} > 0))"
    expect "$line: journald's notice is the run's" \
      "daemon drop notices: 1 (messages they give as dropped: $missing)" \
      "$(grep '^daemon drop notices:' "$work/out")"
    expect "$line: the loss accounted for" \
      "missing $missing, accounted for by daemon notices: $missing, not accounted for: 0" \
      "$(grep '^missing [0-9]*,' "$work/out")"
    expect_drains "$line" "$work/out" "" microsecond
    expect "$line: result" "result: loss" "$(tail -n 1 "$work/out")"
    [ "$status" = 1 ] || cat "$work/out" "$work/err"
  done
  stop_daemon
else
  for line in "${journal_lines[@]}"; do
    covered[$line]=1
  done
  skip_part "journald's examples are not run: $journald_unusable"
fi

# docs/fleet.md, several senders: one rsyslog that names the messages of each of
# two sockets as a host's own, the tool run at each in turn (/dev/log is
# web1's; web2's takes its place for its run).
stop_daemon
rm -f "$log"
start_rsyslog "module(load=\"imuxsock\" SysSock.Use=\"off\")
input(type=\"imuxsock\" Socket=\"/dev/log\" HostName=\"web1\")
input(type=\"imuxsock\" Socket=\"$work/web2.sock\" HostName=\"web2\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"
# check_file_example LINE SHORTEN FILE: a tool example that writes its
# lines, one burst's, to FILE.
check_file_example() {
  run_example "$1" "$2"
  expect "$1: status" 0 "$status"
  expect "$1: standard error" "" "$(cat "$work/err")"
  expect_reports "$1" "$work/run/$3" 1
}
check_file_example 'syslog-burst -t load -i 2 -b 2 > web1.txt' "-b 0" web1.txt
wait_for_socket "$work/web2.sock"
mv /dev/log "$work/web1.sock"
ln -s "$work/web2.sock" /dev/log
check_file_example 'syslog-burst -t load -b 2 > web2.txt' "-b 0" web2.txt
rm /dev/log
mv "$work/web1.sock" /dev/log
wait_for_messages "$log" load 200
senders=("# HOST IDENT REPORT [MAX IDENTICAL]" "web1 load web1.txt 2" "web2 load web2.txt")
printf '%s\n' "${senders[@]}" >"$work/run/senders.txt"
for row in "${senders[@]}"; do
  grep -qxF "    $row" "$top/docs/fleet.md" && ok || fail "docs/fleet.md's senders file no longer has: $row"
done
rm -f "$work/run/fleet.svg"
for line in \
  "syslog-burst-check --sender='web1 load web1.txt 2' --sender='web2 load web2.txt' /var/log/syslog" \
  'syslog-burst-check -S senders.txt /var/log/syslog' \
  'syslog-burst-check -S senders.txt --plot fleet.svg /var/log/syslog'; do
  run_example "$line" ""
  expect "$line: status" 0 "$status"
  expect "$line: standard error" "" "$(cat "$work/err")"
  expect "$line: lines of the summary's forms" "" "$(odd_lines "$work/out")"
  expect "$line: the senders' blocks" "sender web1 load:
sender web2 load:" "$(grep '^sender ' "$work/out")"
  expect "$line: each got its run" "received: 100 messages, numbers 1 to 51 (0 folded by repeat reduction in 0 lines)
received: 100 messages, numbers 1 to 100 (0 folded by repeat reduction in 0 lines)" \
    "$(grep '^received: ' "$work/out")"
  expect "$line: no other traffic" "other traffic: 0 messages of no sender" "$(grep '^other traffic:' "$work/out")"
  expect "$line: result" "overall result: ok" "$(tail -n 1 "$work/out")"
  [ "$status" = 0 ] || cat "$work/out" "$work/err"
done
# docs/fleet.md: the senders' picture, a trace for each, each its own
# colour.
expect "--plot fleet.svg: a trace for each sender" 2 \
  "$(grep -c 'class="trace"' "$work/run/fleet.svg" 2>/dev/null)"
expect "--plot fleet.svg: a colour for each sender" 2 \
  "$(grep -o '<g class="trace" [^>]* stroke="[^"]*"' "$work/run/fleet.svg" 2>/dev/null |
    sed 's/.* stroke=//' | sort -u | wc -l)"
# docs/json.md: the several senders' object, its keys the table's, and each
# sender's those of one sender.
(cd "$work/run" && "$check" -j -S senders.txt "$log") >"$work/out" 2>"$work/err"
expect "several senders' JSON: status" 0 "$?"
expect "several senders' JSON: the keys of docs/json.md, Several senders" \
  "$(doc_json_keys '## Several senders')" "$(json_keys <"$work/out")"
expect "several senders' JSON: a sender's keys, those of One sender" \
  "$(doc_json_keys '## One sender')" "$(json_keys senders <"$work/out")"
stop_daemon

# README and docs/receivers.md, a remote collector: one rsyslog names the
# messages of /dev/log as web1's and those of another socket as web2's, in
# a collector's RFC 3339 file; web2 sends under the same ident after web1's
# run, so that only -H tells web1's lines from its.
rm -f "$log"
start_rsyslog "module(load=\"imuxsock\" SysSock.Use=\"off\")
input(type=\"imuxsock\" Socket=\"/dev/log\" HostName=\"web1\" RateLimit.Interval=\"0\")
input(type=\"imuxsock\" Socket=\"$work/web2.sock\" HostName=\"web2\" RateLimit.Interval=\"0\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
check_example 'syslog-burst -t load -i 2 -b 2 -n 3 | tee report.txt' "-b 0 -s 0" 3
check_example 'syslog-burst -b 0 -t flush' "" 1
web1_total=$(report_total "$work/run/report.txt")
wait_for_messages "$log" load "$web1_total"
wait_for_socket "$work/web2.sock"
mv /dev/log "$work/web1.sock"
ln -s "$work/web2.sock" /dev/log
"$tool" -t load -b 0 >/dev/null
rm /dev/log
mv "$work/web1.sock" /dev/log
wait_for_messages "$log" load "$((web1_total + 100))"
check_checker_example 'syslog-burst-check -H web1 -t load -i 2 -r report.txt /var/log/fleet.log' load microsecond
"$check" -t load -i 2 -r "$work/run/report.txt" "$log" >"$work/out" 2>&1
expect "without -H, web2's lines count too: status" 1 "$?"
stop_daemon

# journald forwarding to rsyslog, the file checked beside the journal's
# notices: run by the booted test, at Debian's own journald and rsyslog, from
# the README's block.
covered['syslog-burst-check -t load -i 2 -r report.txt --notices-from=<(journalctl -t load -t systemd-journald -o json) /var/log/syslog']=1
grep -qF 'readme_block "journald forwarding to rsyslog or syslog-ng"' "$top/tests/e2e/booted_test.sh" && ok ||
  fail "tests/e2e/booted_test.sh no longer runs the README's checks of journald forwarding to rsyslog"
# docs/ramp.md, README and the ramp's manual page: the ramp at rsyslog,
# its steps shortened, the checker's reading of the log, and the JSON
# whose keys docs/json.md's tables give.
rm -f "$log"
start_rsyslog "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
# expect_ramp_lines NAME FILE STEPS: FILE holds STEPS step lines, a pause
# line between two, their numbers going on from 1.
expect_ramp_lines() {
  local verdict
  verdict=$(awk -v steps="$3" '
    function fail(why) { print why " at line " NR ": " $0; bad = 1; exit }
    NR % 2 == 1 {
      if ($0 !~ /^step [0-9]+: rate [0-9.]+\/s, start [0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9], numbers [0-9]+ to [0-9]+, sent [0-9]+, behind [0-9.]+ s at worst, blocked [0-9.]+ s in all$/) fail("no step line")
      if ($8 != next_number + 1 || $10 != $8 + $12 - 1) fail("the numbers do not go on")
      next_number = $10
      count++
      next
    }
    $0 !~ /^pause [0-9]+\.[0-9][0-9][0-9] s before step [0-9]+$/ { fail("no pause line") }
    END { if (!bad) print (count == steps && NR == 2 * steps - 1) ? "ok" : count " steps in " NR " lines" }
  ' FS='[ ,]+' "$2")
  expect "$1: the ramp's lines" ok "$verdict"
}
line='syslog-burst-ramp --rates=1000,2000,5000 --step=10 -t ramp | tee ramp.txt'
run_example "$line" "--step=0.2 --pause=0.1"
expect "$line: status" 0 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
expect_ramp_lines "$line" "$work/run/ramp.txt" 3
wait_for_highest "$log" ramp 1600
line='syslog-burst-check -t ramp /var/log/syslog'
run_example "$line" ""
expect "$line: status" 0 "$status"
expect "$line: every message" "received: 1600 messages, numbers 1 to 1600 (0 folded by repeat reduction in 0 lines)" \
  "$(grep '^received: ' "$work/out")"
expect "$line: result" "result: ok" "$(tail -n 1 "$work/out")"
# docs/checker.md and docs/json.md: the same log checked against the
# ramp's report, each step's figures and latency (RSYSLOG_FileFormat
# stamps with microseconds), and the JSON's step keys the table's.
line='syslog-burst-check -t ramp -r ramp.txt /var/log/syslog'
run_example "$line" ""
expect "$line: status" 0 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
expect "$line: each step whole" "step 1: rate 1000/s, sent 200, received 200, missing 0, duplicated 0, accounted for by notices 0, received rate 1000/s
step 2: rate 2000/s, sent 400, received 400, missing 0, duplicated 0, accounted for by notices 0, received rate 2000/s
step 3: rate 5000/s, sent 1000, received 1000, missing 0, duplicated 0, accounted for by notices 0, received rate 5000/s" \
  "$(grep -E '^step [0-9]+: ' "$work/out")"
expect "$line: each step's latency measured" 3 \
  "$(grep -cE '^step [1-3] latency: p50 [0-9]+\.[0-9]{6} s, p90 [0-9]+\.[0-9]{6} s, p99 [0-9]+\.[0-9]{6} s, p99\.9 [0-9]+\.[0-9]{6} s, max [0-9]+\.[0-9]{6} s \((200|400|1000) messages\)$' "$work/out")"
expect "$line: result" "result: ok" "$(tail -n 1 "$work/out")"
line='syslog-burst-check -j -t ramp -r ramp.txt /var/log/syslog'
run_example "$line" ""
expect "$line: status" 0 "$status"
expect "$line: the keys of docs/json.md, A ramp's steps" "$(doc_json_keys "## A ramp's steps")" \
  "$(python3 -c 'import json, sys; print("\n".join(json.load(sys.stdin)["steps"][0]))' <"$work/out")"
expect "$line: the latencies measured" "200 400 1000" \
  "$(python3 -c 'import json, sys
steps = json.load(sys.stdin)["steps"]
assert all(s["latency"]["p50"] <= s["latency"]["p99"] <= s["latency"]["max"] for s in steps)
print(*[s["latency_measured"] for s in steps])' <"$work/out")"
for line in 'syslog-burst-ramp --ramp=1000:16000:2 -j -t ramp2 --daemon=rsyslogd | tail -n 1 > ramp.json' \
  'syslog-burst-ramp --rates=100,200 -j -t ramp3 --daemon=rsyslogd | tail -n 1 > ramp3.json'; do
  run_example "$line" "--step=0.1 --pause=0"
  expect "$line: status" 0 "$status"
  expect "$line: standard error" "" "$(cat "$work/err")"
done
expect "the ramp's JSON: its rates" "1000 2000 4000 8000 16000" \
  "$(python3 -c 'import json, sys; print(*[s["rate"] for s in json.load(sys.stdin)["steps"]])' <"$work/run/ramp.json")"
expect "the ramp's JSON: the keys of docs/json.md, The ramp's JSON" "$(doc_json_keys "## The ramp's JSON")" \
  "$(python3 -c 'import json, sys
run = json.load(sys.stdin)
step = run["steps"][0]
print("\n".join(list(run) + list(step) + [k for k in step["daemons"][0] if k not in ("pid", "name")]))
assert list(step["daemon"]) == [k for k in step["daemons"][0] if k not in ("pid", "name")]' <"$work/run/ramp3.json")"
# README's and the manual page's run at the machine's own daemon, reading
# its log as it goes: every rate holds at an rsyslog without a rate limit,
# and its picture is written, well-formed, a step each verdict.
# svg_steps NAME SVG VERDICTS: SVG is well-formed XML and draws a step (an
# offered rate's bar) for each of VERDICTS, its title the knee's.
svg_steps() {
  expect "$1: the picture, well-formed" "" "$(xmllint --noout "$2" 2>&1)"
  expect "$1: the picture's steps and title" "$3" "$(python3 -c 'import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
offered = [e for e in root.iter() if e.get("class") == "rate-bar" and e.get("data-kind") == "offered"]
print(len(offered), root.find("{http://www.w3.org/2000/svg}title").text)' "$2" 2>&1)"
}
line='syslog-burst-ramp --ramp=1000:64000:2 --step=5 -p local0.info --daemon=rsyslogd --log=/var/log/syslog --plot=ramp.svg'
rm -f "$work/run/ramp.svg"
run_example "$line" "--step=0.2 --pause=0.1"
expect "$line: status" 0 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
# Every process named rsyslogd is watched: one of another test's, run at
# the same time, may go away during a step ("daemon gone").
expect "$line: a verdict for each step, with the daemon's cost" 7 \
  "$(grep -cE '^verdict step [1-7]: .*, latency p50 [0-9.]+ ms, .*, daemon ([0-9.]+% of a CPU, .*|gone), held$' "$work/out")"
expect "$line: the knee" "knee: every rate held, up to 64000/s" "$(tail -n 1 "$work/out" | sed 's/ (p99 .*//')"
svg_steps "$line" "$work/run/ramp.svg" "7 syslog-burst-ramp: every step held"
line='syslog-burst-ramp --rates=100,200 -j -t ramp4 --log=/var/log/syslog | grep '"'"'^{"step":'"'"' > verdicts.json'
run_example "$line" "--step=0.2 --pause=0.1"
expect "$line: status" 0 "$status"
expect "$line: the keys of docs/json.md, The ramp's verdicts" "$(doc_json_keys "## The ramp's verdicts")" \
  "$(python3 -c 'import json, sys
lines = sys.stdin.read().splitlines()
assert len(lines) == 2, lines
print("\n".join(json.loads(lines[0])))' <"$work/run/verdicts.json")"
stop_daemon
# docs/ramp.md's knee, at an rsyslog whose imuxsock lets 2000 messages of a
# process through each second, as the page has it: the 4000/s step loses,
# every loss accounted for by rsyslog's notices.
start_rsyslog "module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"1\" SysSock.RateLimit.Burst=\"2000\")
*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_FileFormat\")"
line='syslog-burst-ramp --rates=500,1000,4000 --step=3 -t knee --daemon=rsyslogd --log=/var/log/syslog'
run_example "$line" "--step=1.5"
expect "$line: status" 1 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
expect "$line: the knee" ok "$(tail -n 1 "$work/out" | python3 -c 'import re, sys
line = sys.stdin.read()
m = re.fullmatch(r"knee: capacity 1000/s \(p99 [0-9.]+ ms\), failed at 4000/s: missing ([0-9]+) of 6000 \(([0-9]+) accounted for by notices\)\n", line)
assert m and int(m[1]) > 0 and m[1] == m[2], line
print("ok")' 2>&1)"
# The same, drawn: the knee at the third step.
line='syslog-burst-ramp --rates=500,1000,4000 --step=3 -t knee --daemon=rsyslogd --log=/var/log/syslog --plot=knee.svg'
run_example "$line" "--step=1.5"
expect "$line: status" 1 "$status"
expect "$line: standard error" "" "$(cat "$work/err")"
svg_steps "$line" "$work/run/knee.svg" "3 syslog-burst-ramp: held to 1000/s, knee at step 3 (4000/s)"
stop_daemon

# docs/windows.md: run by the Windows test under wine.
for line in 'set SYSLOG_SERVER=loghost:5514' 'syslog-burst.exe -t load -b 2'; do
  covered[$line]=1
done
grep -q 'SYSLOG_SERVER=' "$top/tests/e2e/windows_test.sh" && ok ||
  fail "tests/e2e/windows_test.sh no longer sets SYSLOG_SERVER"

# Every example of the docs was run, and every line run is in the docs (a
# second table rather than unset, which would read the quotes of a line).
declare -A documented=()
while IFS= read -r line; do
  [ -n "${covered[$line]:-}" ] && ok || fail "an example no test runs: $line"
  documented[$line]=1
done < <(doc_examples)
for line in "${!covered[@]}"; do
  [ -n "${documented[$line]:-}" ] || fail "run, but in none of the docs: $line"
done

finish
