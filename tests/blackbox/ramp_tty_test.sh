#!/usr/bin/env bash
# The status line of syslog-burst-ramp, in a real terminal (tmux): one line
# on standard error during a step, drawn over itself as messages go, gone
# before each step line; none with --no-progress; and not a byte of it when
# standard error is a file.
# usage: ramp_tty_test.sh path/to/syslog-burst-ramp
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/../lib/results.sh"
command -v tmux >/dev/null || skip_or_fail "tmux is not installed"
tmp=$(mktemp -d)
# A server of its own for each start, as in follow_tty_test.sh.
servers=0
socket=$tmp/tmux.0.socket
tmux_() { tmux -S "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$tmp"' EXIT

screen() { tmux_ capture-pane -p -t ramp | sed 's/ *$//'; }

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

status_rows() { screen | grep -nE 'offered' | cut -d: -f1 | tr '\n' ' '; }

# start ARGS...: the ramp in a terminal 160 columns wide, its exit status
# printed once it ends.
start() {
  tmux_ kill-server 2>/dev/null
  servers=$((servers + 1))
  socket=$tmp/tmux.$servers.socket
  tmux_ new-session -d -s ramp -x 160 -y 30 \
    "'$bin' -t ramp-tty $*; echo \"exit \$?\"; sleep 600" ||
    fail "tmux could not start the ramp's terminal"
}

start --rates=40,50 --step=2 --pause=0.5
wait_screen '^step 1 of 2: 40/s offered, [0-9]+/s sent, [0-9]+ of 80 sent$'
first=$(screen | grep -oE '[0-9]+ of 80 sent')
expect "step 1: one status line, on the first row" "1 " "$(status_rows)"
wait_screen '^step 1 of 2: 40/s offered, [0-9]+/s sent, [0-9]+ of 80 sent$'
sleep 0.5
later=$(screen | grep -oE '[0-9]+ of 80 sent')
[ "${later%% *}" -gt "${first%% *}" ] && ok || fail "the status line was not redrawn: $first, then $later"
wait_screen '^step 2 of 2: 50/s offered'
expect "step 2: the status line below step 1's and the pause's lines" "3 " "$(status_rows)"
wait_screen '^exit '
screen | sed '/^$/d' | sed -E 's/start [0-9.]+/start T/; s/behind [0-9.]+ s at worst, blocked [0-9.]+ s in all/behind T s at worst, blocked T s in all/' >"$tmp/seen"
printf '%s\n' "step 1: rate 40/s, start T, numbers 1 to 80, sent 80, behind T s at worst, blocked T s in all" \
  "pause 0.500 s before step 2" "step 2: rate 50/s, start T, numbers 81 to 180, sent 100, behind T s at worst, blocked T s in all" \
  "exit 0" >"$tmp/want"
if cmp -s "$tmp/want" "$tmp/seen"; then
  ok
else
  fail "at the end: the step lines, no debris of the status line"
  diff "$tmp/want" "$tmp/seen" | sed 's/^/  /'
fi

start --rates=40 --step=1.5 --no-progress
sleep 1
expect "--no-progress: no status line" "" "$(status_rows)"
wait_screen '^exit 0'

"$bin" --rates=40 --step=1 2>"$tmp/err" >/dev/null
expect "standard error a file: nothing on it" 0 "$(wc -c <"$tmp/err")"
finish
