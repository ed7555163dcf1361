#!/usr/bin/env bash
# scripts/rcvbuf-errors against the kernel's own count: in a network
# namespace of its own (nothing else sends there), datagrams sent to a UDP
# socket with a small buffer that nobody reads until the end are either
# queued or dropped, and the script's count is exactly the dropped ones.
# The count then explains a loss to the checker with -k.
# usage: rcvbuf_test.sh path/to/syslog-burst path/to/syslog-burst-check
set -u
check=$2
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/rcvbuf-errors
. "$here/../lib/results.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v python3 >/dev/null || skip_or_fail "python3 is missing"
unshare -n true 2>/dev/null || skip_or_fail "cannot make a network namespace (needs root)"

cat >"$work/flood.py" <<'PY'
import socket, sys
sent = int(sys.argv[1])
rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
rx.bind(("127.0.0.1", 0))
tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for n in range(1, sent + 1):
    tx.sendto(b"test message %d" % n, rx.getsockname())
rx.setblocking(False)
got = 0
try:
    while True:
        rx.recv(256)
        got += 1
except BlockingIOError:
    pass
with open(sys.argv[2], "w") as out:
    out.write("%d\n" % got)
PY

in_netns() { unshare -n bash -c 'ip link set lo up && "$@"' -- "$@"; }

sent=2000
errors=$(in_netns "$script" -q python3 "$work/flood.py" "$sent" "$work/got")
expect "flood: its status passed through" 0 "$?"
got=$(cat "$work/got")
expect "something was dropped" 1 "$((errors > 0))"
expect "sent = received + the count" "$sent" "$((got + errors))"

in_netns "$script" sh -c 'echo out; exit 3' >"$work/out" 2>"$work/err"
expect "a command's status" 3 "$?"
expect "its output" out "$(cat "$work/out")"
expect "the count on standard error" "rcvbuf errors: 0" "$(cat "$work/err")"

"$script" >/dev/null 2>"$work/err"
expect "no command" 2 "$?"

# The count given to the checker accounts for a loss no daemon logged.
printf '%s\n' "2 messages sent in burst, total 2 messages sent" >"$work/report"
echo "test message 1" >"$work/log"
"$check" -r "$work/report" -k "$errors" "$work/log" >"$work/summary"
expect "checker status" 1 "$?"
expect "the loss explained" "missing 1, accounted for by daemon notices: 0, by kernel drops: 1, not accounted for: 0" \
  "$(grep '^missing 1,' "$work/summary")"
finish
