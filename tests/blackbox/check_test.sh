#!/usr/bin/env bash
# Black-box tests of the built syslog-burst-check: exact output and status.
# usage: check_test.sh path/to/syslog-burst-check fixture-dir version
set -u
bin=$1
fixtures=$2
version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"
nl=$'\n'
usage="usage: syslog-burst-check [-t tag] [-H host] [-r report] [-i max identical] [-j]
                          [-N sender] [-U] [-k drops] [--daemon-drops=N]
                          [--notices-from=FILE] [--plot=FILE] [--run=last|N]
                          [--since=TIME] [-f [--settle=SECONDS] [--no-progress]]
                          [file ...]
       syslog-burst-check --sender='HOST IDENT REPORT [MAX]' ... | -S senders-file
                          [the options above but -t, -H, -r and -i] [file ...]
       syslog-burst-check --help | --version$nl"
help="$usage  -t, --tag=TAG            only messages of this ident count
  -H, --host=HOST          only messages of this host (HOSTNAME field) count
  -r, --report=FILE        the tool's standard output: compare with what it sent
  -i, --max-identical=N    the -i value the tool ran with (default 0)
  -j, --json               one JSON object instead of the summary lines
  -N, --notices-of=SENDER  drop notices naming SENDER (a pid, a unit, a daemon's
                           input such as imjournal) are the run's; repeatable
  -k, --kernel-drops=N     N messages dropped where no daemon logs it (the
                           kernel's receive-buffer errors), to explain the loss
      --daemon-drops=N     N messages the daemon's own statistics count as dropped
                           (syslog-ng-ctl stats, through scripts/syslog-ng-drops)
  -U, --own-unit           drop notices naming the unit this runs in (the unit of
                           the shell the tool ran from) are the run's
      --notices-from=FILE  read FILE for drop notices only (the journal, beside
                           the file of the syslog daemon it forwards to)
      --sender='HOST IDENT REPORT [MAX]'
                           check this sender too ('-' for any host or ident,
                           or for no report); repeatable
  -S, --senders=FILE       check the senders of FILE, one a line
      --plot=FILE          write a picture of the run to FILE, an SVG
  -f, --follow             read the logs and reports as they are written: a line
                           for each burst once it settles, then the summary
      --settle=SECONDS     with -f: how long nothing must come before a burst, or
                           the run, is taken as finished (default 2)
      --no-progress        with -f: no status line on a terminal's standard error
      --run=last|N         a log that holds several runs of the ident: count the
                           last one, or the Nth (by default all, never ok)
      --since=TIME         leave out the lines before the first one written at or
                           after TIME, as the log writes times (RFC 3339 or classic)
      --help               print this help and exit
      --version            print the version and exit
Reads the named logs, or standard input. Exit status: 0 everything arrived as sent,
1 loss or mismatch, 2 bad command line or input.
"

# check NAME STATUS STDOUT STDERR STDIN-FILE -- ARGS...
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4 input=$5
  shift 6
  (exec -a syslog-burst-check "$bin" "$@") >"$tmp/out" 2>"$tmp/err" <"$input"
  expect_run "$name" "$want_status" "$want_out" "$want_err" $? "$tmp/out" "$tmp/err"
}

printf '100 messages sent in burst, total 100 messages sent\n' >"$tmp/report"
printf '100 messages sent in burst, total 100 messages sent\n100 messages sent in burst, total 100 messages sent\n' >"$tmp/bad_report"

# The hints of a run that needs none, in JSON.
no_hints='"hints":{"other_ident_messages":0,"other_idents":[],"closest_ident":null,"max_identical_fit":null,"max_identical_fit_checked":false,"max_identical_fit_or_higher":false,"longest_run":null}'
no_form_hint="hint: no line read is a test message in a form the checker reads (FORMS in man syslog-burst-check; journalctl -o json, not -o export): is this the log the daemon writes?"

ok_summary="lines read: 71
received: 100 messages, numbers 1 to 40 (50 folded by repeat reduction in 20 lines)
sent: 100 messages in 1 burst
missing: 0
duplicated: 0
unexpected: 0
out of order: 0 (late: 0)
daemon drop notices: 0 (messages they give as dropped: 0)
burst 1: sent 100, received 100, missing 0, duplicated 0
burst 1 drain: 0 s
result: ok
"
check "everything arrived" 0 "$ok_summary" "" /dev/null -- -t load -i 3 -r "$tmp/report" "$fixtures/rsyslog_repeat.log"
check "log on standard input" 0 "$ok_summary" "" "$fixtures/rsyslog_repeat.log" -- -t load -i 3 -r "$tmp/report"
check "report on standard input" 0 "$ok_summary" "" "$tmp/report" -- -t load -i 3 -r - "$fixtures/rsyslog_repeat.log"
check "json" 0 '{"format":1,"lines":102,"cut_lines":0,"received":100,"folded":0,"fold_lines":0,"lowest":1,"highest":67,"sent":100,"unexpected":0,"bursts":[{"sent":100,"received":100,"missing":0,"duplicated":0,"out_of_order":0,"unexpected":0,"drain":0}],"unreported_received":0,"unreported_missing":0,"unreported_duplicated":0,"unreported_out_of_order":0,"unreported_unexpected":0,"unreported_first":null,"unreported_last":null,"missing":0,"missing_range_count":0,"missing_ranges":[],"unreported_drain":null,"time_resolution":"second","missing_range_times":[],"duplicated":0,"out_of_order":0,"late":0,"drop_notices":0,"dropped_reported":0,"other_drop_notices":0,"other_dropped_reported":0,"unsettled_notices":0,"unsettled_dropped":0,"notice_book_full":false,"dropped_at":{"journald_rate_limit":0,"journald_forwarding":0,"syslog_daemon":0},"accounted_by_notices":0,"accounted_by_statistics":null,"accounted_by_kernel":null,"unaccounted":0,"no_ident":0,"runs":1,"run":null,"run_ranges":[{"first_line":2,"last_line":101,"first_time":"Dec 22 02:35:45","last_time":"Dec 22 02:35:45"}],"lines_left_out":0,"settings":{"tag":"load","host":null,"report":"'"$tmp/report"'","max_identical":1,"notices_of":[],"kernel_drops":null,"run":null,"since":null},'"$no_hints"',"result":"ok"}'"$nl" "" /dev/null \
  -- -j -t load -i 1 -r "$tmp/report" "$fixtures/busybox.log"
check "json, long options" 0 '{"format":1,"lines":102,"cut_lines":0,"received":100,"folded":0,"fold_lines":0,"lowest":1,"highest":67,"sent":100,"unexpected":0,"bursts":[{"sent":100,"received":100,"missing":0,"duplicated":0,"out_of_order":0,"unexpected":0,"drain":0}],"unreported_received":0,"unreported_missing":0,"unreported_duplicated":0,"unreported_out_of_order":0,"unreported_unexpected":0,"unreported_first":null,"unreported_last":null,"missing":0,"missing_range_count":0,"missing_ranges":[],"unreported_drain":null,"time_resolution":"second","missing_range_times":[],"duplicated":0,"out_of_order":0,"late":0,"drop_notices":0,"dropped_reported":0,"other_drop_notices":0,"other_dropped_reported":0,"unsettled_notices":0,"unsettled_dropped":0,"notice_book_full":false,"dropped_at":{"journald_rate_limit":0,"journald_forwarding":0,"syslog_daemon":0},"accounted_by_notices":0,"accounted_by_statistics":null,"accounted_by_kernel":null,"unaccounted":0,"no_ident":0,"runs":1,"run":null,"run_ranges":[{"first_line":2,"last_line":101,"first_time":"Dec 22 02:35:45","last_time":"Dec 22 02:35:45"}],"lines_left_out":0,"settings":{"tag":"load","host":null,"report":"-","max_identical":1,"notices_of":[],"kernel_drops":null,"run":null,"since":null},'"$no_hints"',"result":"ok"}'"$nl" "" "$tmp/report" \
  -- --json --tag load --max-identical 0x1 --report - "$fixtures/busybox.log"
check "loss" 1 '{"format":1,"lines":99,"cut_lines":0,"received":99,"folded":0,"fold_lines":0,"lowest":1,"highest":100,"sent":null,"unexpected":0,"bursts":[],"unreported_received":0,"unreported_missing":0,"unreported_duplicated":0,"unreported_out_of_order":0,"unreported_unexpected":0,"unreported_first":null,"unreported_last":null,"missing":1,"missing_range_count":1,"missing_ranges":[[51,51]],"unreported_drain":null,"time_resolution":null,"missing_range_times":[null],"duplicated":0,"out_of_order":0,"late":0,"drop_notices":0,"dropped_reported":0,"other_drop_notices":0,"other_dropped_reported":0,"unsettled_notices":0,"unsettled_dropped":0,"notice_book_full":false,"dropped_at":{"journald_rate_limit":0,"journald_forwarding":0,"syslog_daemon":0},"accounted_by_notices":0,"accounted_by_statistics":null,"accounted_by_kernel":null,"unaccounted":1,"no_ident":0,"runs":1,"run":null,"run_ranges":[{"first_line":1,"last_line":99,"first_time":null,"last_time":null}],"lines_left_out":0,"settings":{"tag":null,"host":null,"report":null,"max_identical":0,"notices_of":[],"kernel_drops":null,"run":null,"since":null},'"$no_hints"',"result":"loss"}'"$nl" "" /dev/null \
  -- -j "$fixtures/journal_cat.log"
check "two logs read as one" 1 "$(printf 'lines read: 272\nruns: the log holds 3 runs of ident load: run 1 lines 2-101 (Dec 22 02:35:45 to Dec 22 02:35:45), run 2 lines 103-201, run 3 lines 203-272 (Dec 22 02:35:40 to Dec 22 02:35:40)\ncounted: every run together, so the counts below mix them and the result cannot be ok; to count one run give --run=last or --run=N, or --since=TIME for the lines from a time on\nreceived: 299 messages, numbers 1 to 100 (50 folded by repeat reduction in 20 lines)\nmissing: 0\nduplicated: 199\nout of order: 165 (late: 0)\ndaemon drop notices: 0 (messages they give as dropped: 0)\nmessages without an ident: 99 (their lines name none: counted as load'"'"'s)\nresult: mismatch')$nl" "" /dev/null \
  -- -t load "$fixtures/busybox.log" "$fixtures/journal_cat.log" "$fixtures/rsyslog_repeat.log"
printf 'vm load: test message 1\nvm load: message repeated 9223372036854775808 times: [ test message 1]\n' >"$tmp/bad_count.log"
check "a repeat count no daemon writes" 1 "$(printf 'lines read: 2\nreceived: 2 messages, numbers 1 to 1 (0 folded by repeat reduction in 0 lines)\nmissing: 0\nduplicated: 0\nunexpected: 1\nout of order: 0 (late: 0)\ndaemon drop notices: 0 (messages they give as dropped: 0)\nresult: mismatch')$nl" "" /dev/null \
  -- "$tmp/bad_count.log"
check "the same in JSON" 1 '{"format":1,"lines":2,"cut_lines":0,"received":2,"folded":0,"fold_lines":0,"lowest":1,"highest":1,"sent":null,"unexpected":1,"bursts":[],"unreported_received":0,"unreported_missing":0,"unreported_duplicated":0,"unreported_out_of_order":0,"unreported_unexpected":0,"unreported_first":null,"unreported_last":null,"missing":0,"missing_range_count":0,"missing_ranges":[],"unreported_drain":null,"time_resolution":null,"missing_range_times":[],"duplicated":0,"out_of_order":0,"late":0,"drop_notices":0,"dropped_reported":0,"other_drop_notices":0,"other_dropped_reported":0,"unsettled_notices":0,"unsettled_dropped":0,"notice_book_full":false,"dropped_at":{"journald_rate_limit":0,"journald_forwarding":0,"syslog_daemon":0},"accounted_by_notices":0,"accounted_by_statistics":null,"accounted_by_kernel":null,"unaccounted":0,"no_ident":0,"runs":1,"run":null,"run_ranges":[{"first_line":1,"last_line":2,"first_time":null,"last_time":null}],"lines_left_out":0,"settings":{"tag":null,"host":null,"report":null,"max_identical":0,"notices_of":[],"kernel_drops":null,"run":null,"since":null},'"$no_hints"',"result":"mismatch"}'"$nl" "" /dev/null \
  -- -j "$tmp/bad_count.log"
check "nothing received" 1 "$(printf 'lines read: 0\nreceived: 0 messages (0 folded by repeat reduction in 0 lines)\nmissing: 0\nduplicated: 0\nout of order: 0 (late: 0)\ndaemon drop notices: 0 (messages they give as dropped: 0)\n%s\nresult: nothing received' "$no_form_hint")$nl" "" /dev/null --

nothing_json='{"format":1,"lines":0,"cut_lines":0,"received":0,"folded":0,"fold_lines":0,"lowest":null,"highest":null,"sent":null,"unexpected":0,"bursts":[],"unreported_received":0,"unreported_missing":0,"unreported_duplicated":0,"unreported_out_of_order":0,"unreported_unexpected":0,"unreported_first":null,"unreported_last":null,"missing":0,"missing_range_count":0,"missing_ranges":[],"unreported_drain":null,"time_resolution":null,"missing_range_times":[],"duplicated":0,"out_of_order":0,"late":0,"drop_notices":0,"dropped_reported":0,"other_drop_notices":0,"other_dropped_reported":0,"unsettled_notices":0,"unsettled_dropped":0,"notice_book_full":false,"dropped_at":{"journald_rate_limit":0,"journald_forwarding":0,"syslog_daemon":0},"accounted_by_notices":0,"accounted_by_statistics":null,"accounted_by_kernel":null,"unaccounted":0,"no_ident":0,"runs":0,"run":null,"run_ranges":[],"lines_left_out":0,"settings":{"tag":%s,"host":null,"report":null,"max_identical":%s,"notices_of":[],"kernel_drops":null,"run":null,"since":null},'"$no_hints"',"result":"nothing_received"}'
# shellcheck disable=SC2059
check "nothing received, in JSON" 1 "$(printf "$nothing_json" null 0)$nl" "" /dev/null -- -j
# shellcheck disable=SC2059
check "a negative -i, echoed as read" 1 "$(printf "$nothing_json" '"x"' -1)$nl" "" /dev/null -- -j -t x -i 4294967295
# A quote, a backslash, a control byte, a tab, a byte that is not UTF-8, a
# well-formed two-byte sequence and an encoded surrogate, which is not.
# shellcheck disable=SC2059
check "a tag escaped in JSON" 1 "$(printf "$nothing_json" $'"a\\"b\\\\c\\u0001\\u0009\\u00ff\303\251\\u00ed\\u00a0\\u0080z"' 0)$nl" "" /dev/null \
  -- -j -t "$(printf 'a"b\\c\001\t\377\303\251\355\240\200z')"
check "an error with -j goes to standard error" 2 "" "syslog-burst-check: $tmp/bad_report: line 2: the total does not follow from the line before$nl" /dev/null -- -j -r "$tmp/bad_report" "$fixtures/busybox.log"
check "an unreadable log with -j" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl" /dev/null -- --json "$tmp/none"

check "long options" 0 "$ok_summary" "" /dev/null -- --tag load --max-identical=3 --report="$tmp/report" "$fixtures/rsyslog_repeat.log"
check "long and short options mixed" 0 "$ok_summary" "" /dev/null -- --tag=load -i 3 -r "$tmp/report" -- "$fixtures/rsyslog_repeat.log"
check "help" 0 "$help" "" /dev/null -- --help
check "help stops the reading of options" 0 "$help" "" /dev/null -- -t load --help -x
check "version" 0 "syslog-burst-check $version$nl" "" /dev/null -- --version
check "unknown long option" 2 "" "syslog-burst-check: unrecognized option '--jsonx'$nl$usage" /dev/null -- --jsonx
check "long option missing its argument" 2 "" "syslog-burst-check: option '--report' requires an argument$nl$usage" /dev/null -- --report
check "long option that takes no argument" 2 "" "syslog-burst-check: option '--json' doesn't allow an argument$nl$usage" /dev/null -- --json=yes
check "no short form of help" 2 "" "syslog-burst-check: invalid option -- 'h'$nl$usage" /dev/null -- -h
check "unknown option" 2 "" "syslog-burst-check: invalid option -- 'x'$nl$usage" /dev/null -- -x
check "missing argument" 2 "" "syslog-burst-check: option requires an argument -- 'r'$nl$usage" /dev/null -- -r
colon_ident="an ident with \": \" in it cannot be checked: daemons end the ident at its first \": \", so that only some of its lines would count; run the tool with an ident without one"
check "an ident with ': '" 2 "" "syslog-burst-check: -t 'a: b': $colon_ident$nl$usage" "$fixtures/rsyslog_repeat.log" -- -t 'a: b' -i 3
check "an ident with ': ' at its end, long form" 2 "" "syslog-burst-check: -t 'load: ': $colon_ident$nl$usage" /dev/null -- --tag='load: ' "$fixtures/rsyslog_repeat.log"
check "an ident with ': ', -j" 2 "" "syslog-burst-check: -t ': ': $colon_ident$nl$usage" /dev/null -- -j --tag ': '
check "an ident with ':' but no ': ' is read" 1 "$(printf 'lines read: 71\nreceived: 0 messages (0 folded by repeat reduction in 0 lines)\nmissing: 0\nduplicated: 0\nout of order: 0 (late: 0)\ndaemon drop notices: 0 (messages they give as dropped: 0)\nother idents: 100 test messages came under other idents than a:b, most under load (100)\nhint: the commonest of them is load: if the run was sent under it, type the same with -t load\nresult: nothing received')$nl" "" /dev/null \
  -- -t 'a:b' "$fixtures/rsyslog_repeat.log"
# Idents a log names, in the hint of a wrong -t: a control byte never
# reaches the terminal, and what to type is the ident's bytes as a shell
# reads them.
printf 'Dec 22 02:35:39 vm \033[2J: test message 1\nDec 22 02:35:39 vm it'"'"'s: test message 2\nDec 22 02:35:39 vm it'"'"'s: test message 3\n' >"$tmp/hostile_idents.log"
check "a wrong -t, the log's idents hostile" 1 "lines read: 3
received: 0 messages (0 folded by repeat reduction in 0 lines)
missing: 0
duplicated: 0
out of order: 0 (late: 0)
daemon drop notices: 0 (messages they give as dropped: 0)
other idents: 3 test messages came under other idents than load, most under 'it'\\''s' (2), \$'\\x1B[2J' (1)
hint: the commonest of them is 'it'\\''s': if the run was sent under it, type the same with -t 'it'\\''s'
result: nothing received$nl" "" /dev/null -- -t load "$tmp/hostile_idents.log"
check "unreadable log" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl" /dev/null -- "$tmp/none"
check "--settle not a time" 2 "" "syslog-burst-check: --settle takes seconds (at most 86400, to the millisecond), not '1.'$nl$usage" /dev/null -- -f --settle 1. "$fixtures/busybox.log"
check "--settle past a day" 2 "" "syslog-burst-check: --settle takes seconds (at most 86400, to the millisecond), not '86400.5'$nl$usage" /dev/null -- -f --settle=86400.5 "$fixtures/busybox.log"
check "--follow with the report and the log both on standard input" 2 "" "syslog-burst-check: --follow reads standard input for one stream only: with a report of '-', name the log$nl$usage" /dev/null -- -f -r -
check "--follow with the notices and the log both on standard input" 2 "" "syslog-burst-check: --follow reads standard input for one stream only: with --notices-from=-, name the log and the report$nl$usage" /dev/null -- -f -r "$tmp/report" --notices-from=-
check "--follow with the notices and the report both on standard input" 2 "" "syslog-burst-check: --follow reads standard input for one stream only: with --notices-from=-, name the log and the report$nl$usage" /dev/null -- -f -r - --notices-from=- "$fixtures/busybox.log"
check "--follow: an inconsistent report" 2 "" "syslog-burst-check: $tmp/bad_report: line 2: the total does not follow from the line before$nl" /dev/null -- -f --settle 0.1 -r "$tmp/bad_report" "$fixtures/busybox.log"
check "--follow: a report pipe closed without burst lines" 2 "" "syslog-burst-check: -: no burst report lines$nl" /dev/null -- -f --settle 0.1 -r - "$fixtures/busybox.log"
check "--follow: an unreadable log" 2 "" "syslog-burst-check: cannot open $fixtures/busybox.log/x: Not a directory$nl" /dev/null -- -f -r "$tmp/report" "$fixtures/busybox.log/x"
check "unreadable report" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl" /dev/null -- -r "$tmp/none" "$fixtures/busybox.log"
check "inconsistent report" 2 "" "syslog-burst-check: $tmp/bad_report: line 2: the total does not follow from the line before$nl" /dev/null -- -r "$tmp/bad_report" "$fixtures/busybox.log"
check "report without burst lines" 2 "" "syslog-burst-check: $fixtures/busybox.log: no burst report lines$nl" /dev/null -- -r "$fixtures/busybox.log" "$fixtures/busybox.log"
: >"$tmp/out"
(exec -a syslog-burst-check "$bin" "$fixtures/busybox.log") >/dev/full 2>"$tmp/err"
expect_run "summary cannot be written" 2 "" "syslog-burst-check: cannot write the summary$nl" $? \
  "$tmp/out" "$tmp/err"
for flag in --help --version; do
  : >"$tmp/out"
  (exec -a syslog-burst-check "$bin" "$flag") >/dev/full 2>"$tmp/err"
  expect_run "$flag cannot be written" 2 "" "" $? "$tmp/out" "$tmp/err"
done
check "a directory is unreadable" 2 "" "syslog-burst-check: cannot read $fixtures$nl" /dev/null -- "$fixtures"

# Several senders in one read: a log of two hosts with the same ident, and
# lines of a host that is no sender's.
{
  sed 's/ vm / h1 /' "$fixtures/rsyslog_traditional.log" | head -101
  sed 's/ vm / h2 /' "$fixtures/rsyslog_traditional.log" | sed -n '2,50p;52,101p'
  echo "Dec 22 02:35:39 h3 load: test message 1"
} >"$tmp/fleet.log"
printf 'h1 load %s 2\n# the second host\nh2 load %s 2\n' "$tmp/one_burst" "$tmp/one_burst" >"$tmp/senders"
echo "100 messages sent in burst, total 100 messages sent" >"$tmp/one_burst"
fleet_block() { # RECEIVED MISSING-LINE
  printf 'received: %s messages, numbers 1 to 51 (0 folded by repeat reduction in 0 lines)\nsent: 100 messages in 1 burst\n%s\nduplicated: 0\nunexpected: 0\nout of order: 0 (late: 0)\ndaemon drop notices: 0 (messages they give as dropped: 0)\n' "$1" "$2"
}
fleet_out="lines read: 201
other traffic: 1 message of no sender
sender h1 load:
$(fleet_block 100 'missing: 0')
burst 1: sent 100, received 100, missing 0, duplicated 0
burst 1 drain: 0 s
result: ok
sender h2 load:
$(fleet_block 99 'missing: 1 in 1 range: 26')
missing 1, accounted for by daemon notices: 0, not accounted for: 1
burst 1: sent 100, received 99, missing 1, duplicated 0
burst 1 drain: 0 s
result: loss
all senders: missing 1, accounted for by daemon notices: 0, not accounted for: 1
overall result: loss
"
check "senders from a file" 1 "$fleet_out" "" /dev/null -- -S "$tmp/senders" "$tmp/fleet.log"
check "senders on the command line" 1 "$fleet_out" "" /dev/null -- --sender "h1 load $tmp/one_burst 2" --senders=/dev/null --sender="h2 load $tmp/one_burst 2" "$tmp/fleet.log"
check "one host" 0 "lines read: 201
$(fleet_block 100 'missing: 0')
burst 1: sent 100, received 100, missing 0, duplicated 0
burst 1 drain: 0 s
result: ok
" "" /dev/null -- -H h1 -t load -i 2 -r "$tmp/one_burst" "$tmp/fleet.log"
check "a host with nothing" 1 "lines read: 201
received: 0 messages (0 folded by repeat reduction in 0 lines)
missing: 0
duplicated: 0
out of order: 0 (late: 0)
daemon drop notices: 0 (messages they give as dropped: 0)
result: nothing received
" "" /dev/null -- --host=vm "$tmp/fleet.log"
check "one sender's options with several" 2 "" "syslog-burst-check: -t, -H, -r and -i are for one sender: give each of several its own --sender$nl$usage" /dev/null -- -t load --sender "h1 load -" "$tmp/fleet.log"
check "a sender of two words" 2 "" "syslog-burst-check: --sender 'h1 load': a sender is HOST IDENT REPORT [MAX-IDENTICAL]$nl$usage" /dev/null -- --sender "h1 load" "$tmp/fleet.log"
printf 'h1 load -\nh2\n' >"$tmp/bad_senders"
check "a bad senders file" 2 "" "syslog-burst-check: $tmp/bad_senders: line 2: a sender is HOST IDENT REPORT [MAX-IDENTICAL]$nl$usage" /dev/null -- -S "$tmp/bad_senders" "$tmp/fleet.log"
check "an unreadable senders file" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl$usage" /dev/null -- -S "$tmp/none" "$tmp/fleet.log"
check "an empty senders file" 2 "" "syslog-burst-check: /dev/null: no senders$nl$usage" /dev/null -- -S /dev/null "$tmp/fleet.log"
check "a sender's report that cannot be read" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl" /dev/null -- --sender "h1 load $tmp/none" "$tmp/fleet.log"
check "a bad kernel drop count" 2 "" "syslog-burst-check: -k takes a count of messages, not '12x'$nl$usage" /dev/null -- -k 12x "$tmp/fleet.log"
check "a bad daemon drop count" 2 "" "syslog-burst-check: --daemon-drops takes a count of messages, not '-3'$nl$usage" /dev/null -- --daemon-drops=-3 "$tmp/fleet.log"

# The daemon's statistics account for the loss after its notices, the
# kernel's drops for what is left after both.
for i in $(seq 1 70); do printf 'Dec 22 10:00:00 vm load[77]: test message %s\n' "$i"; done >"$tmp/short.log"
printf 'Dec 22 10:00:01 vm rsyslogd: imuxsock[pid: 77, name: load]: 4 messages lost due to rate-limiting\n' >>"$tmp/short.log"
short_summary() {
  printf 'lines read: 71\nreceived: 70 messages, numbers 1 to 70 (0 folded by repeat reduction in 0 lines)\nsent: 100 messages in 1 burst\nmissing: 30 in 1 range: 71-100\nduplicated: 0\nunexpected: 0\nout of order: 0 (late: 0)\ndaemon drop notices: 1 (messages they give as dropped: 4)\n%s\nburst 1: sent 100, received 70, missing 30, duplicated 0\nburst 1 drain: 0 s\nmissing 71-100 in burst 1: after the message written 0 s after the burst'"'"'s first, the run'"'"'s last\nresult: loss\n' "$1"
}
check "daemon statistics after the notices" 1 \
  "$(short_summary 'missing 30, accounted for by daemon notices: 4, by daemon statistics: 20, not accounted for: 6')$nl" "" \
  /dev/null -- -t load -r "$tmp/report" --daemon-drops=20 "$tmp/short.log"
check "kernel drops after the daemon statistics" 1 \
  "$(short_summary 'missing 30, accounted for by daemon notices: 4, by daemon statistics: 20, by kernel drops: 6, not accounted for: 0')$nl" "" \
  /dev/null -- -t load -r "$tmp/report" --daemon-drops 20 -k 50 "$tmp/short.log"
check "daemon statistics that give more" 1 \
  "$(short_summary 'missing 30, accounted for by daemon notices: 4, by daemon statistics: 26, by kernel drops: 0, not accounted for: 0')$nl" "" \
  /dev/null -- -t load -r "$tmp/report" --daemon-drops=500 -k 50 "$tmp/short.log"
expect "daemon statistics in JSON" '"accounted_by_notices":4,"accounted_by_statistics":20,"accounted_by_kernel":null,"unaccounted":6' \
  "$("$bin" -j -t load -r "$tmp/report" --daemon-drops=20 "$tmp/short.log" | grep -o '"accounted_by_notices":[^,]*,[^,]*,[^,]*,[^,]*')"
expect "daemon statistics for several senders, once" 'all senders: missing 30, accounted for by daemon notices: 4, by daemon statistics: 20, not accounted for: 6' \
  "$("$bin" --sender "vm load $tmp/report" --daemon-drops=20 "$tmp/short.log" | grep '^all senders:')"

# The unit this runs in, as the checker reads it (the innermost service or
# scope of its cgroup): the shell's, which the tool would run in too.
unit=$(awk -F/ '/^0::/ { u = ""; l = ""; for (i = 2; i <= NF; i++) if ($i != "") { l = $i; if ($i ~ /\.(service|scope)$/) u = $i }; print (u != "" ? u : l) }' /proc/self/cgroup 2>/dev/null)
printf 'Dec 22 10:00:00 vm load[77]: test message 1\nDec 22 10:00:01 vm systemd-journald[1]: Suppressed 4 messages from %s\n' "${unit:-none}" >"$tmp/unit.log"
if [ -n "$unit" ]; then
  check "-U: a notice naming this shell's unit is the run's" 1 "lines read: 2
received: 1 message, numbers 1 to 1 (0 folded by repeat reduction in 0 lines)
missing: 0
duplicated: 0
out of order: 0 (late: 0)
daemon drop notices: 1 (messages they give as dropped: 4)
missing 0, accounted for by daemon notices: 0, not accounted for: 0 (the notices give 4 more)
result: loss
" "" /dev/null -- -t load -U "$tmp/unit.log"
  check "without -U the same notice is another sender's" 0 "lines read: 2
received: 1 message, numbers 1 to 1 (0 folded by repeat reduction in 0 lines)
missing: 0
duplicated: 0
out of order: 0 (late: 0)
daemon drop notices: 0 (messages they give as dropped: 0)
other senders' drop notices: 1 (messages they give as dropped: 4)
result: ok
" "" /dev/null -- -t load "$tmp/unit.log"
else
  check "-U where the cgroup names no unit" 2 "" "syslog-burst-check: cannot tell the unit it runs in: /proc/self/cgroup names none$nl" /dev/null -- -t load -U "$tmp/unit.log"
fi
check "notices from a log that is not there" 2 "" "syslog-burst-check: cannot open $tmp/none: No such file or directory$nl" /dev/null -- -t load --notices-from "$tmp/none" "$tmp/unit.log"

finish
