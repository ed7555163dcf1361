#!/usr/bin/env bash
# The checker's cost of the lines that no sender's shortcut takes, when
# several senders may own them: three senders on one host (-t app1, app2
# and app3 in a --senders file), their messages taking turns with lines
# that go to the general path. Four logs of LINES lines each: "plain"
# (another program's line after each message, mentioning no message),
# "mention" (other programs' lines that do, which the parser reads
# further: cron's "(message of the day)" and a kernel line), "ident"
# (messages of a fourth ident, which each sender tries in turn before they
# count as another's) and "pid" (the senders' own messages with a pid,
# "app1[42]: test message N", which the shortcut leaves to the general
# path, and which the senders before their own try first; beside the
# plain lines). Prints callgrind's instructions of each checker on each
# log, and a line's share: (instructions - those of an empty log) / LINES.
# Both threads are counted, so that a count moves by a percent or two
# from run to run with the reading thread's waits: each is the least of
# RUNS runs.
# usage: bench/check_general_lines.sh [-n LINES] [-C RUNS] CHECKER [OTHER-CHECKER]
set -euo pipefail
lines=300000
runs=3
while getopts n:C: option; do
  case $option in
    n) lines=$OPTARG ;;
    C) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
checkers=("$@")
work=$(mktemp -d -p /dev/shm check_general.XXXXXX)
trap 'rm -rf "$work"' EXIT

# make_log FORM LOG: LINES lines, half of them the senders' messages.
make_log() {
  awk -v form="$1" -v n="$lines" -v dir="$work" 'BEGIN {
      per = int(n / 6)
      for (i = 1; i <= per; i++)
        for (k = 1; k <= 3; k++) {
          t = sprintf("2026-12-22T10:00:%02d.%06d+00:00", int(i / 100000) % 60, i % 1000000)
          if (form == "pid")
            printf "%s vm app%d[4%d]: test message %d\n", t, k, k, i
          else
            printf "%s vm app%d: test message %d\n", t, k, i
          if (form == "mention")
            other = (i + k) % 2 ? "CRON[1234]: (root) CMD (echo message of the day)" \
                                : "kernel: [ 12.5] usb 1-1: new message from device 3"
          else if (form == "ident")
            other = sprintf("load: test message %d", i)
          else
            other = "systemd[1]: Started Session 42 of User root."
          printf "%s vm %s\n", t, other
        }
      for (k = 1; k <= 3; k++) {
        report = dir "/app" k ".report"
        printf "%d messages sent in burst, total %d messages sent\n", per, per > report
        close(report)
        printf "vm app%d %s/app%d.report\n", k, dir, k > (dir "/senders")
      }
    }' >"$2"
}

instructions() {
  local r
  for ((r = 0; r < runs; r++)); do
    { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null || true; } |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  done | sort -n | head -1
}

: >"$work/empty.log"
printf '| log | checker | instructions | a line |\n| --- | --- | --- | --- |\n'
for form in plain mention ident pid; do
  make_log "$form" "$work/$form.log"
  for c in "${checkers[@]}"; do
    base=$(instructions "$c" --senders "$work/senders" "$work/empty.log")
    total=$(instructions "$c" --senders "$work/senders" "$work/$form.log")
    awk -v f="$form" -v c="$c" -v t="$total" -v b="$base" -v n="$lines" \
      'BEGIN { printf "| %s | %s | %d | %.1f |\n", f, c, t, (t - b) / n }'
  done
done
