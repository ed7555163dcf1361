#!/usr/bin/env bash
# Black-box tests of the built syslog-burst: exact stdout, stderr and exit
# status for the error paths and for short runs.
# usage: cli_test.sh path/to/syslog-burst
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"
. "$(dirname "$0")/../lib/read.sh"
. "$(dirname "$0")/../lib/wait.sh"

usage='usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] [-n iterations]'

report() { printf '%s messages sent in burst, total %s messages sent\n' "$1" "$2"; }
pause() { printf '%s iteration(s) remain; sleeping %s sec.\n' "$1" "$2"; }

# check NAME STATUS STDOUT STDERR -- ARGS...: runs the tool as "syslog-burst"
# (getopt names argv[0] in its diagnostics) and compares all three.
check() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  (exec -a syslog-burst "$bin" "$@") >"$tmp/out" 2>"$tmp/err" </dev/null
  expect_run "$name" "$want_status" "$want_out" "$want_err" $? "$tmp/out" "$tmp/err"
}

nl=$'\n'

# Bad command lines: nothing on stdout, status 1.
check "unknown option" 1 "" "syslog-burst: invalid option -- 'x'$nl$usage$nl" -- -x
check "unknown option after good ones" 1 "" "syslog-burst: invalid option -- 'q'$nl$usage$nl" -- -b 0 -n 1 -q
check "missing argument" 1 "" "syslog-burst: option requires an argument -- 'n'$nl$usage$nl" -- -n
check "bad name before bad option" 1 "" "logger: unknown priority name: foo.$nl" -- -p foo -x
check "bad option before bad name" 1 "" "syslog-burst: invalid option -- 'x'$nl$usage$nl" -- -x -p foo
check "missing argument after a bad name is not reached" 1 "" "logger: unknown facility name: foo.$nl" \
  -- -p foo.info -n
check "unknown facility" 1 "" "logger: unknown facility name: foo.$nl" -- -p foo.info
check "facility checked first" 1 "" "logger: unknown facility name: foo.$nl" -- -p foo.bar
check "unknown level names the whole argument" 1 "" "logger: unknown priority name: user.foo.$nl" -- -p user.foo
check "empty level" 1 "" "logger: unknown priority name: user..$nl" -- -p user.
check "empty facility" 1 "" "logger: unknown facility name: .$nl" -- -p .info
check "dots stay in the level" 1 "" "logger: unknown priority name: user.info.x.$nl" -- -p user.info.x
check "empty argument" 1 "" "logger: unknown priority name: .$nl" -- -p ''
check "sign is not a digit" 1 "" "logger: unknown priority name: -1.$nl" -- -p -1
check "last bad -p stops" 1 "" "logger: unknown priority name: bogus.$nl" -- -p info -p bogus -p local0.info

# Short runs: a burst of length 0 (or less) is exactly one batch of 100.
check "one zero-length burst" 0 "$(report 100 100)$nl" "" -- -b 0
check "negative burst length" 0 "$(report 100 100)$nl" "" -- -b -3
check "three bursts without pause" 0 \
  "$(report 100 100)$nl$(pause 2 0)$nl$(report 100 200)$nl$(pause 1 0)$nl$(report 100 300)$nl" "" \
  -- -b 0 -n 3 -s 0
check "names and numbers accepted" 0 "$(report 100 100)$nl" "" -- -p LOCAL3.DEBUG -t load -i 2 -b0
check "empty ident" 0 "$(report 100 100)$nl" "" -- -t '' -p 16.3 -b 0
check "hex and octal" 0 "$(report 100 100)$nl$(pause 1 0)$nl$(report 100 200)$nl" "" -- -b 0x0 -s 00 -n 0x2
check "operands are ignored" 0 "$(report 100 100)$nl$(pause 1 0)$nl$(report 100 200)$nl" "" \
  -- somefile -b 0 -s 0 -n 2
check "options after -- are operands" 0 "$(report 100 100)$nl" "" -- -b 0 -s 0 -- -n 2
POSIXLY_CORRECT=1 check "POSIXLY_CORRECT stops at the first operand" 0 "$(report 100 100)$nl" "" \
  -- -b 0 -s 0 somefile -n 2

# -n 0 counts down past zero: read the first lines, then the pipe closes.
(timeout 10 "$bin" -b 0 -s 0 -n 0 | head -n 4) >"$tmp/out" 2>"$tmp/err"
expect_run "-n 0 counts past zero" 0 \
  "$(report 100 100)$nl$(pause -1 0)$nl$(report 100 200)$nl$(pause -2 0)$nl" "" 0 "$tmp/out" "$tmp/err"

# Lines are flushed as written: a run killed during its pause keeps them.
"$bin" -b 0 -s 30 -n 2 >"$tmp/out" 2>"$tmp/err" &
pid=$!
wait_for_lines '' "$tmp/out" 2 10
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
expect_run "lines of a killed run are kept" 0 "$(report 100 100)$nl$(pause 1 30)$nl" "" 0 \
  "$tmp/out" "$tmp/err"

# Report lines that cannot be written: every burst is still sent, then a
# diagnostic and status 2. A broken pipe with SIGPIPE left at its default
# ends the run at once, as for any Unix tool.
unwritten='syslog-burst: cannot write the report lines'
: >"$tmp/none"
"$bin" -b 0 -n 2 -s 0 >/dev/full 2>"$tmp/err"
expect_run "full disk" 2 "" "$unwritten: No space left on device$nl" $? "$tmp/none" "$tmp/err"
(trap '' PIPE; exec "$bin" -b 0 -n 2 -s 1) 2>"$tmp/err" | true
expect_run "broken pipe, SIGPIPE ignored" 2 "" "$unwritten: Broken pipe$nl" "${PIPESTATUS[0]}" \
  "$tmp/none" "$tmp/err"
"$bin" -b 0 -n 2 -s 1 2>"$tmp/err" | true
expect_run "broken pipe, SIGPIPE default" 141 "" "" "${PIPESTATUS[0]}" "$tmp/none" "$tmp/err"

# Closed standard streams are not taken over by the client's socket; the
# lines themselves are lost, with nothing else said.
"$bin" -b 0 >&- 2>"$tmp/err"
expect_run "stdout closed" 0 "" "" $? "$tmp/none" "$tmp/err"
"$bin" -b 0 <&- 2>&- >"$tmp/out"
expect_run "stdin and stderr closed" 0 "$(report 100 100)$nl" "" $? "$tmp/out" "$tmp/none"

# The default run: one burst of about a second, whole batches, equal counts.
(exec -a syslog-burst "$bin") >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" = 0 ] && [ ! -s "$tmp/err" ] && [ "$(wc -l <"$tmp/out")" = 1 ] &&
  grep -Eq '^([1-9][0-9]*00) messages sent in burst, total \1 messages sent$' "$tmp/out"; then
  ok
else
  fail "default run: status $status"
  cat "$tmp/out" "$tmp/err"
fi
finish
