#!/usr/bin/env bash
# syslog-burst-check --follow at a real systemd-journald while the tool
# runs, the journal read as users read it: journalctl -f piped straight
# into the checker, a pipe that journalctl never closes. The checker is
# started first, on a report the tool's output is then redirected into, or
# on the tool's output itself. Its first burst line comes before the tool's
# last burst has ended, a line for each burst; it ends by itself (the
# report complete, every message arrived), and journalctl after it, with
# the summary that a reading of the finished journal and report gives,
# result ok, nothing on standard error.
# usage: follow_journald_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/private_daemon.sh"
. "$lib/journald.sh"
enter_private_dev "$@"
journald_usable || skip_or_fail "$journald_unusable"

# Bursts of 100 messages (-b 0), a second apart: few enough that journalctl,
# which formats every entry it shows, keeps up on a busy machine, so that
# the checker can say how a burst fared before the next has begun.
bursts=3
tool_args=(-b 0 -s 1 -n "$bursts")
# The runs: NAME | REPORT (file: the tool's output redirected into a file
# the checker was started on before it was there; pipe: the tool's output
# piped in, -r -) | LOG (stdin: journalctl piped into the checker's
# standard input, -; named: its pipe named, as <(...) names it) |
# journalctl's output form.
runs=(
  "json on standard input, a report file|file|stdin|json"
  "json named, the report piped|pipe|named|json"
  "short-iso-precise on standard input, a report file|file|stdin|short-iso-precise"
)

# journal_follower FORM: journalctl -f on the private journal, in this
# process, whose pid is the target of the link $work/journalctl.pid: a
# link, so that the process has written nothing before it is journalctl
# (a new process's count of bytes written starts at 0, and exec keeps it).
journal_follower() {
  ln -s "$BASHPID" "$work/journalctl.pid"
  exec journalctl --directory="$journal_dir" --no-pager -f -o "$1"
}

# journal_shown: whether journalctl has written the entries the journal
# held when it started (journald's own, the journal being new): it reads
# on from there, and shows every entry that comes after. What it has
# written, /proc's wchar, is all that can be seen of that from outside the
# pipe.
journal_shown() {
  local pid written
  pid=$(readlink "$work/journalctl.pid") || return 1
  written=$(sed -n 's/^wchar: //p' "/proc/$pid/io" 2>/dev/null)
  [ "${written:-0}" -gt 0 ]
}

journalctl_gone() { ! kill -0 "$journalctl_pid" 2>/dev/null; }

# the_tool TAG [REPORT]: the tool's run once journalctl shows what comes,
# its output on standard output or redirected into REPORT, which is made
# then; its exit status in $work/TAG.tool.
the_tool() {
  wait_until 10 journal_shown || echo "journalctl showed nothing" >&2
  if [ -n "${2:-}" ]; then
    "$tool" -t "$1" "${tool_args[@]}" >"$2"
  else
    "$tool" -t "$1" "${tool_args[@]}"
  fi
  echo "tool exit $?" >"$work/$1.tool"
}

n=0
for run in "${runs[@]}"; do
  IFS='|' read -r name report from form <<<"$run"
  n=$((n + 1))
  tag=follow$n
  out=$work/$tag.out
  # A journal of its own: the checker's reading and the one after hold the
  # same entries.
  stop_daemon
  clear_journal
  start_journald 2s 0
  wait_until 10 journal_started || echo "the new journal stayed empty" >&2
  rm -f "$work/journalctl.pid" "$work/$tag.report"
  : >"$out"
  case "$report,$from" in
    file,stdin)
      journal_follower "$form" |
        "$check" --follow -t "$tag" -r "$work/$tag.report" - >"$out" 2>"$work/$tag.err" &
      pipeline=$!
      the_tool "$tag" "$work/$tag.report" &
      tool_run=$!
      ;;
    pipe,named)
      the_tool "$tag" | tee "$work/$tag.report" |
        "$check" --follow -t "$tag" -r - <(journal_follower "$form") >"$out" 2>"$work/$tag.err" &
      pipeline=$!
      tool_run=
      ;;
  esac
  # What the tool had reported when the checker printed its first burst line.
  seen_by_then=
  deadline=$((SECONDS + 60))
  while kill -0 "$pipeline" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    if [ -z "$seen_by_then" ] && grep -q '^burst 1: ' "$out"; then
      seen_by_then=$(count_matches 'messages sent in burst' "$work/$tag.report")
    fi
    sleep 0.05
  done
  ended=yes
  kill -0 "$pipeline" 2>/dev/null && ended=no && kill "$pipeline"
  wait "$pipeline"
  status=$?
  [ -n "$tool_run" ] && wait "$tool_run"
  # journalctl writes nothing more into a pipe whose reader has gone: it
  # sees the hang-up and ends.
  journalctl_pid=$(readlink "$work/journalctl.pid")
  journalctl_ended=yes
  wait_until 10 journalctl_gone || { journalctl_ended=no && kill "$journalctl_pid"; }
  expect "$name: the checker ended by itself" yes "$ended"
  expect "$name: journalctl ended after it" yes "$journalctl_ended"
  expect "$name: the checker's exit status" 0 "$status"
  expect "$name: the tool's exit status" "tool exit 0" "$(cat "$work/$tag.tool" 2>/dev/null)"
  expect "$name: the first burst line came before the tool's last burst ended" yes \
    "$([ -n "$seen_by_then" ] && [ "$seen_by_then" -lt "$bursts" ] && echo yes)"
  expect "$name: a burst line for each burst, nothing missing" "$bursts" \
    "$(sed '/^lines read:/,$d' "$out" | grep -cE '^burst [0-9]+: sent [0-9]+, received [0-9]+, missing 0, duplicated 0$')"
  expect "$name: nothing on standard error" "" "$(cat "$work/$tag.err")"
  journal_dump "$work/$tag.after" -o "$form"
  "$check" -t "$tag" -r "$work/$tag.report" "$work/$tag.after" >"$work/$tag.summary"
  expect "$name: the summary is the finished journal's" "$(cat "$work/$tag.summary")" \
    "$(sed -n '/^lines read:/,$p' "$out")"
  expect "$name: result" "result: ok" "$(grep '^result:' "$out")"
  # The lags, for the log (bench/ measures them; nothing holds them here).
  grep ' lag: ' "$out" | sed "s/^/  $name: /"
done
stop_daemon
finish
