#!/usr/bin/env bash
# The status line of syslog-burst-check --follow, in a real terminal (tmux):
# one line on standard error, drawn over itself as messages come, gone
# when the summary is written; none with --no-progress; and not a byte of
# it when standard error is a pipe or a file.
# usage: follow_tty_test.sh path/to/syslog-burst-check
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/../lib/results.sh"
command -v tmux >/dev/null || skip_or_fail "tmux is not installed"
tmp=$(mktemp -d)
# A server of its own for each start: a server that kill-server has just
# told to go may still hold its socket, and a new session there dies with it.
servers=0
socket=$tmp/tmux.0.socket
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$tmp"' EXIT

burst() {
  awk -v first="$1" -v n="$2" 'BEGIN {
    for (i = first; i < first + n; i++)
      printf "2026-12-24T10:00:00.%06d+00:00 vm load: test message %d\n", i, i
  }'
}
report_line() { echo "$1 messages sent in burst, total $2 messages sent"; }

# screen: the pane as it shows now, trailing blanks cut.
screen() { tmux_ capture-pane -p -t follow | sed 's/ *$//'; }

# wait_screen PATTERN: until the pane shows a line matching PATTERN (at most a minute).
wait_screen() {
  local i
  for ((i = 0; i < 600; i++)); do
    screen | grep -qE "$1" && return 0
    sleep 0.1
  done
  fail "gave up waiting for /$1/ on the screen:"
  screen | sed 's/^/  | /'
  return 1
}

# status_rows: the rows of the pane that hold a status line.
status_rows() { screen | grep -nE 'msg/s' | cut -d: -f1 | tr '\n' ' '; }

# start ARGS...: the checker following log and report in a terminal
# 100 columns wide, its exit status printed once it ends.
start() {
  : >"$tmp/log"
  : >"$tmp/report"
  tmux_ kill-server 2>/dev/null
  servers=$((servers + 1))
  socket=$tmp/tmux.$servers.socket
  tmux_ new-session -d -s follow -x 100 -y 30 \
    "cd '$tmp' && '$bin' --follow --settle 0.3 -t load -r report $* log; echo \"exit \$?\"; sleep 600" ||
    fail "tmux could not start the checker's terminal"
}

# In place: redrawn on one row as the counts grow, below the burst lines.
# Before a burst's report line it is in progress: what was received so
# far, and what the bursts before it sent, never "of 0 sent".
start
burst 1 100 >>"$tmp/log"
wait_screen '^burst 1 in progress: received 100, [0-9]+ msg/s$'
first_row=$(status_rows)
expect "before any report line: one status line" 1 "$(echo "$first_row" | wc -w)"
{ report_line 100 100; echo "1 iteration(s) remain; sleeping 1 sec."; } >>"$tmp/report"
wait_screen '^burst 1: sent 100, received 100, missing 0, duplicated 0$'
burst 101 50 >>"$tmp/log"
wait_screen '^burst 2 in progress: received 150, missing 0 of 100 sent so far, [0-9]+ msg/s$'
at_150=$(status_rows)
burst 151 25 >>"$tmp/log"
wait_screen '^burst 2 in progress: received 175, missing 0 of 100 sent so far, [0-9]+ msg/s$'
at_175=$(status_rows)
expect "received 150: one status line, below burst 1's lines" "3 " "$at_150"
expect "received 175: redrawn on the same row" "$at_150" "$at_175"
burst 176 25 >>"$tmp/log"
report_line 100 200 >>"$tmp/report"
wait_screen '^exit '
"$bin" -t load -r "$tmp/report" "$tmp/log" >"$tmp/want"
echo "exit $?" >>"$tmp/want"
screen | sed '/^$/d' | grep -v ' lag: ' >"$tmp/seen"
{ grep -E '^burst [0-9]+: sent' "$tmp/want" | head -2; cat "$tmp/want"; } >"$tmp/want_screen"
if cmp -s "$tmp/want_screen" "$tmp/seen"; then
  ok
else
  fail "at the end: the burst lines and the summary, no debris of the status line"
  diff "$tmp/want_screen" "$tmp/seen" | sed 's/^/  /'
fi

# --no-progress: none, even on a terminal.
start --no-progress
burst 1 100 >>"$tmp/log"
{ report_line 100 100; echo "1 iteration(s) remain; sleeping 1 sec."; } >>"$tmp/report"
wait_screen '^burst 1: sent 100'
burst 101 50 >>"$tmp/log"
sleep 0.5
expect "--no-progress: no status line" "" "$(status_rows)"
report_line 50 150 >>"$tmp/report"
wait_screen '^exit '

# Standard error a pipe, then a file: not a byte.
for to in pipe file; do
  : >"$tmp/log"
  : >"$tmp/report"
  (
    cd "$tmp" || exit
    if [ "$to" = pipe ]; then
      "$bin" --follow --settle 0.3 -t load -r report log 2> >(cat >err) >out
    else
      "$bin" --follow --settle 0.3 -t load -r report log 2>err >out
    fi
  ) &
  checker=$!
  burst 1 100 >>"$tmp/log"
  sleep 0.5
  report_line 100 100 >>"$tmp/report"
  wait "$checker"
  sleep 0.1
  expect "standard error a $to: nothing on it" "0" "$(wc -c <"$tmp/err")"
done

finish
