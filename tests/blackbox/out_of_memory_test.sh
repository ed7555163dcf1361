#!/usr/bin/env bash
# Out of memory, forced with ulimit -v: the checker and the ramp end with
# "NAME: out of memory" on standard error and status 2, never with an
# abort. Each row is run under a sweep of address-space limits, from below
# what the loader needs to well above what a small run takes, so that the
# memory runs out at every place in turn (the loader, the exception pool,
# operator new, the reading thread's stack, the tally's pages): at each
# limit the run either does its work or says it is out of memory.
# usage: out_of_memory_test.sh path/to/syslog-burst-check path/to/syslog-burst-ramp
set -u
check_bin=$1
ramp_bin=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"
nl=$'\n'

# One message of one sender, and 200 senders whose numbers are a window
# apart: each sender's tally then takes 4 MiB of pages, 800 MiB in all.
printf 'Jan  1 00:00:00 h test: test message 1\n' >"$tmp/one.log"
: >"$tmp/senders"
: >"$tmp/wide.log"
for i in $(seq 1 200); do
  echo "h$i id$i -" >>"$tmp/senders"
  printf 'Jan  1 00:00:00 h%s id%s: test message 1\n' "$i" "$i" >>"$tmp/wide.log"
  printf 'Jan  1 00:00:00 h%s id%s: test message 900000\n' "$i" "$i" >>"$tmp/wide.log"
done

# limited KB BIN ARGS...: BIN run under an address-space limit of KB
# kilobytes, its status in $status, its streams in $tmp/out and $tmp/err.
limited() {
  local kb=$1
  shift
  (
    ulimit -v "$kb"
    exec "$@"
  ) >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
}

# sweep NAME OUT_OF_MEMORY_LINE WANT_STATUS BIN ARGS...: the row run at each
# limit from 4 MB to 40 MB, 50 KB apart up to 12 MB. Where the loader
# itself cannot map the program or set up its first thread, nothing of it ran; elsewhere the run ends
# in WANT_STATUS with nothing on standard error, or in status 2 with
# OUT_OF_MEMORY_LINE alone. At least one
# limit must have run out of memory in the program, and one must have let
# it finish.
sweep() {
  local name=$1 line=$2 want=$3 kb ran_out=0 finished=0 bad=0
  shift 3
  # Finely where the loader's need ends, since the gap between what loads
  # and what runs is narrow for a small program; coarsely above.
  for ((kb = 4000; kb <= 40000; kb += (kb < 12000 ? 50 : 250))); do
    limited "$kb" "$@"
    # Both are the loader's own: it could not map a library, or could not
    # allocate the initial thread's TLS once it had (a window some 10 KB
    # wide, which falls on this sweep's 50 KB steps or not as the
    # program's size moves).
    if [ "$status" = 127 ] && grep -qE 'error while loading shared libraries|cannot allocate TLS data structures for initial thread' "$tmp/err"; then
      continue
    fi
    if [ "$status" = 2 ] && [ "$(cat "$tmp/err")$nl" = "$line" ]; then
      ran_out=$((ran_out + 1))
    elif [ "$status" = "$want" ] && [ ! -s "$tmp/err" ]; then
      finished=$((finished + 1))
    else
      bad=$((bad + 1))
      fail "$name: at ${kb} KB: status $status, stderr [$(head -c 300 "$tmp/err")]"
    fi
  done
  [ "$bad" = 0 ] && ok
  if [ "$ran_out" -gt 0 ]; then ok; else fail "$name: no limit ran out of memory"; fi
  if [ "$finished" -gt 0 ]; then ok; else fail "$name: no limit let the run finish"; fi
}

check_line="syslog-burst-check: out of memory$nl"
ramp_line="syslog-burst-ramp: out of memory$nl"

sweep "checker, one message" "$check_line" 0 "$check_bin" "$tmp/one.log"
sweep "ramp, one short step" "$ramp_line" 0 "$ramp_bin" --rates=1000 --step=0.01 --pause=0 -j

# The tallies' pages alone: 800 MiB of them do not fit in 300 MB, though
# the program and its thread do.
limited 300000 "$check_bin" -S "$tmp/senders" "$tmp/wide.log"
expect_run "checker, 200 wide tallies in 300 MB" 2 "" "$check_line" "$status" "$tmp/out" "$tmp/err"
# And they do fit without a limit: the failure above is the limit's.
"$check_bin" -S "$tmp/senders" "$tmp/wide.log" >"$tmp/out" 2>"$tmp/err"
expect "checker, 200 wide tallies unlimited: status" 1 "$?"
finish
