#!/usr/bin/env bash
# The Windows build under wine, against a real rsyslog receiving UDP on a
# loopback port: output lines (CRLF accepted), exit status, and what arrives;
# and the checker's .exe reading logs, following them through pipes too.
# usage: windows_test.sh windows-build-dir syslog-burst-check
set -u
# Where it can, the test runs in private mount and network namespaces: there
# /etc/hosts is the test's own, as a fresh Debian has it (localhost is ::1
# and 127.0.0.1), and every loopback port is the test's, 514 included. As root
# directly, otherwise in a user namespace; the cases that need it are skipped
# without (never under CI=true).
if [ -z "${SYSLOG_BURST_PRIVATE_NET:-}" ]; then
  self=$(realpath "$0")
  export SYSLOG_BURST_PRIVATE_NET=1
  if [ "$(id -u)" = 0 ] && unshare -m -n --propagation private true 2>/dev/null; then
    exec unshare -m -n --propagation private bash "$self" "$@"
  elif unshare -r -m -n true 2>/dev/null; then
    exec unshare -r -m -n --propagation private bash "$self" "$@"
  fi
  SYSLOG_BURST_PRIVATE_NET=unavailable
fi
exe_dir=$(realpath "$1")
check=$(realpath "$2")
wine=/usr/lib/wine/wine64
lib=$(dirname "$(realpath "$0")")/../lib
. "$lib/results.sh"
. "$lib/read.sh"
. "$lib/wait.sh"
. "$lib/net.sh"
[ -x "$wine" ] || skip_or_fail "wine64 is not installed"
command -v rsyslogd >/dev/null || skip_or_fail "rsyslogd is not installed"
[ -f "$exe_dir/syslog-burst.exe" ] || skip_or_fail "no Windows build in $exe_dir"

work=$(mktemp -d)
daemon_pid=
late_pid=
# Wine keeps its prefix and its server's socket folder (wine-XXXXXX, in
# TMPDIR) in the test's folder, so that removing that folder removes all of it.
mkdir "$work/tmp"
export WINEDEBUG=-all WINEPREFIX=$work/prefix TMPDIR=$work/tmp
stop_wine() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null
  /usr/lib/wine/wineserver64 -w 2>/dev/null
}
trap 'for pid in "$daemon_pid" "$late_pid"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null; done; stop_wine; wait; rm -rf "$work"' EXIT
wine_dot_dir=/tmp/.wine-$(id -u)
[ -e "$wine_dot_dir" ] && had_wine_dot_dir=yes || had_wine_dot_dir=no

# In the private namespaces: loopback up, and Debian's default hosts file.
private=no
if [ "$SYSLOG_BURST_PRIVATE_NET" = 1 ]; then
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$work/hosts"
  python3 -c '
import fcntl, socket, struct
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ifreq = fcntl.ioctl(s, 0x8913, struct.pack("16sH", b"lo", 0))  # SIOCGIFFLAGS
flags = struct.unpack("16sH", ifreq[:18])[1]
fcntl.ioctl(s, 0x8914, struct.pack("16sH", b"lo", flags | 1))  # SIOCSIFFLAGS: IFF_UP
' && mount --bind "$work/hosts" /etc/hosts && private=yes
fi
# needs_private CASE: true in the private namespaces; otherwise the case is
# skipped, or fails under CI=true.
needs_private() {
  [ "$private" = yes ] && return 0
  if [ "${CI:-}" = true ]; then
    fail "$1: needs private mount and network namespaces"
  else
    echo "SKIP: $1: needs private mount and network namespaces"
  fi
  return 1
}

# send_datagram ADDRESS PORT TEXT: one datagram, from a socket of its own.
send_datagram() {
  python3 -c 'import socket, sys
a, p, t = sys.argv[1], int(sys.argv[2]), sys.argv[3]
s = socket.socket(socket.AF_INET6 if ":" in a else socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(t.encode(), (a, p))' "$@"
}

# The receiver: rsyslog on 127.0.0.1 for most cases; in the private
# namespaces also on ::1 only, and on port 514 of both, each to a file of its
# own, the raw datagrams one a line.
port=$(free_port 127.0.0.1)
export SYSLOG_SERVER=127.0.0.1:$port
raw=$work/raw.log
log=$work/messages.log
raw6=$work/raw6.log
raw514=$work/raw514.log
{
  echo "global(workDirectory=\"$work\")"
  echo 'module(load="imudp")'
  echo 'template(name="raw" type="string" string="%rawmsg%\n")'
  echo "input(type=\"imudp\" address=\"127.0.0.1\" port=\"$port\")"
  if [ "$private" = yes ]; then
    port6=$(free_port ::1)
    echo "ruleset(name=\"v6\") { action(type=\"omfile\" file=\"$raw6\" template=\"raw\") }"
    echo "input(type=\"imudp\" address=\"::1\" port=\"$port6\" ruleset=\"v6\")"
    echo "ruleset(name=\"standard\") { action(type=\"omfile\" file=\"$raw514\" template=\"raw\") }"
    echo 'input(type="imudp" address="127.0.0.1" port="514" ruleset="standard")'
    echo 'input(type="imudp" address="::1" port="514" ruleset="standard")'
  fi
  echo "*.* action(type=\"omfile\" file=\"$raw\" template=\"raw\")"
  echo "*.* action(type=\"omfile\" file=\"$log\" template=\"RSYSLOG_TraditionalFileFormat\")"
} >"$work/rsyslog.conf"
rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslog.pid" &
daemon_pid=$!


# The first start makes the prefix (about 15 s); it sends nothing.
"$wine" "$exe_dir/syslog-burst.exe" -x >/dev/null 2>&1

# run NAME ARGS...: the .exe's stdout (CR removed), stderr and status in files.
run() {
  local name=$1
  shift
  "$wine" "$exe_dir/syslog-burst.exe" "$@" >"$work/$name.crlf" 2>"$work/$name.err" </dev/null
  echo $? >"$work/$name.status"
  tr -d '\r' <"$work/$name.crlf" >"$work/$name.out"
}

# mark ADDRESS PORT FILE: a marker datagram sent until it is in FILE, for
# at most 5 seconds. What was sent before has been received by then.
marks=0
mark() {
  marks=$((marks + 1))
  local text="<13>Jan  1 00:00:00 h marker: mark $marks"
  for _ in $(seq 50); do
    send_datagram "$1" "$2" "$text"
    for _ in 1 2; do
      [ "$(count_matches "^$text\$" "$3")" -gt 0 ] && return 0
      sleep 0.05
    done
  done
  fail "no marker arrived at $1 port $2"
  return 1
}
mark 127.0.0.1 "$port" "$raw"
if [ "$private" = yes ]; then
  mark ::1 "$port6" "$raw6"
  mark 127.0.0.1 514 "$raw514"
  mark ::1 514 "$raw514"
fi

report() { printf '%s messages sent in burst, total %s messages sent\n' "$1" "$2"; }
nl=$'\n'

# Error paths: nothing sent, status 1, the diagnostics on stderr.
run bad_option -x
expect "bad option: status" 1 "$(cat "$work/bad_option.status")"
expect "bad option: usage line last" \
  "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] [-n iterations]" \
  "$(tr -d '\r' <"$work/bad_option.err" | tail -n 1)"
expect "bad option: stdout" "" "$(cat "$work/bad_option.out")"
run missing -n
expect "missing argument: status" 1 "$(cat "$work/missing.status")"
run facility -p foo.bar
expect "unknown facility: status" 1 "$(cat "$work/facility.status")"
expect "unknown facility: message" "logger: unknown facility name: foo." "$(tr -d '\r' <"$work/facility.err")"
run level -p user.foo
expect "unknown level: message" "logger: unknown priority name: user.foo." "$(tr -d '\r' <"$work/level.err")"

# Short runs: -b 0 sends exactly 100 a burst, all of which must arrive.
# CASE|ARGS|PRIORITY|IDENT|BURSTS
cases=(
  "plain||13|test|1"
  "local0|-p local0.info -t load -i 1|134|load|1"
  "three|-p local3.debug -t three -n 3 -s 0 -i 2|159|three|3"
  "numeric|-p 16.3 -t num|19|num|1"
  "empty||13||1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name args pri ident bursts <<<"$row"
  read -r -a argv <<<"$args"
  [ "$name" = empty ] && argv=(-t "")
  before=$(count_matches 'test message' "$raw")
  run "$name" -b 0 "${argv[@]}"
  expect "$name: status" 0 "$(cat "$work/$name.status")"
  want=""
  for i in $(seq 1 "$bursts"); do
    want+="$(report 100 $((i * 100)))$nl"
    [ "$i" -lt "$bursts" ] && want+="$((bursts - i)) iteration(s) remain; sleeping 0 sec.$nl"
  done
  expect "$name: output" "$want" "$(cat "$work/$name.out")$nl"
  expect "$name: CRLF line ends" "$(wc -l <"$work/$name.out")" "$(count_matches $'\r$' "$work/$name.crlf")"
  total=$((bursts * 100))
  wait_for_lines 'test message' "$raw" $((before + total)) 30
  got=$(grep 'test message' "$raw" | tail -n +$((before + 1)))
  expect "$name: arrived" "$total" "$(count_matches . - <<<"$got")"
  expect "$name: priority" "<$pri>" "$(sed 's/>.*/>/' <<<"$got" | sort -u)"
  # "<PRI>Mmm dd hh:mm:ss HOST IDENT: test message N"
  expect "$name: ident" "$ident" "$(sed -n '1s/^<[0-9]*>[A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]\{8\} [^ ]* \(.*\): test message 1$/\1/p' <<<"$got")"
  if [ -n "$ident" ]; then
    "$check" -t "$ident" -i "$(sed -n 's/.*-i \([0-9]*\).*/\1/p' <<<"$args")" -r "$work/$name.crlf" "$log" >"$work/$name.summary"
    expect "$name: checker" 0 "$?"
  fi
done

# A message that fills the datagram arrives whole, 1024 bytes, and a longer
# one is cut to 1024: an ident that makes every two-digit message exactly
# 1024 bytes long makes messages 1-9 one byte shorter and message 100 one
# byte over. The plain run's first datagram (ident "test") gives the length
# of the rest of the form, host name included.
first=$(grep -m 1 ' test: test message 1$' "$raw")
fill_ident=$(printf "%$((1024 - (${#first} - 4) - 1))s" '' | tr ' ' f)
before=$(count_matches ': test message' "$raw")
run fill -b 0 -t "$fill_ident"
expect "fill: status" 0 "$(cat "$work/fill.status")"
wait_for_lines ': test message' "$raw" $((before + 100)) 30
# Each datagram's length and last word: the number, cut in message 100's.
expect "fill: lengths and numbers" \
  "$({ seq -f '1023 %g' 9; seq -f '1024 %g' 10 99; echo '1024 10'; } | sort)" \
  "$(grep " $fill_ident: test message " "$raw" | LC_ALL=C awk '{ print length($0), $NF }' | sort)"

# The server setting: a name is resolved (once), and of its addresses the
# first that does not refuse is used. In the private namespaces localhost is
# ::1 first (as the resolver wine uses gives it), where nothing listens on
# this port.
if [ "$private" = yes ]; then
  expect "hosts: localhost is ::1, then 127.0.0.1" "::1 127.0.0.1" "$(python3 -c '
import socket
print(" ".join(a[4][0] for a in socket.getaddrinfo("localhost", 514, type=socket.SOCK_DGRAM)))')"
fi
SYSLOG_SERVER=localhost:$port run byname -b 0 -t byname
expect_run "by name" 0 "$(report 100 100)$nl" "" "$(cat "$work/byname.status")" \
  "$work/byname.out" "$work/byname.err"
wait_for_lines ' byname: test message' "$raw" 100 30
expect "by name: arrived" 100 "$(count_matches ' byname: test message' "$raw")"

# A server on ::1 only, reached by name and by address: every message there.
# The empty datagram the name's choice sends is not logged.
if needs_private "a server on ::1 only"; then
  for row in "localhost6|localhost:$port6" "address6|[::1]:$port6"; do
    IFS='|' read -r name setting <<<"$row"
    SYSLOG_SERVER=$setting run "$name" -b 0 -t "$name"
    expect_run "$name" 0 "$(report 100 100)$nl" "" "$(cat "$work/$name.status")" \
      "$work/$name.out" "$work/$name.err"
    mark ::1 "$port6" "$raw6"
    expect "$name: arrived" "$(seq -f "$name: test message %g" 100)" \
      "$(grep " $name: test message" "$raw6" | sed 's/^.* \([^ ]*: test message\)/\1/')"
  done
  mark 127.0.0.1 "$port" "$raw"
  expect "empty datagrams not logged" 0 "$(($(count_matches '^$' "$raw") + $(count_matches '^$' "$raw6")))"
fi

# A refusal that comes late: ::1 listens when the client opens and goes away
# after the first burst; the second burst's first send is refused in turn,
# and from that message on everything goes to 127.0.0.1.
if needs_private "a refusal after the first burst"; then
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
s.bind(("::1", int(sys.argv[1])))
open(sys.argv[2] + ".ready", "w").close()
got = [s.recv(2048) for _ in range(101)]
s.close()
with open(sys.argv[2], "wb") as out:
    out.write(b"".join(d + b"\n" for d in got))' "$port" "$work/late6.log" &
  late_pid=$!
  wait_until 5 test -e "$work/late6.log.ready"
  SYSLOG_SERVER=localhost:$port run late -b 0 -n 2 -s 1 -t late
  wait "$late_pid"
  late_pid=
  expect_run "late" 0 "$(report 100 100)${nl}1 iteration(s) remain; sleeping 1 sec.$nl$(report 100 200)$nl" \
    "" "$(cat "$work/late.status")" "$work/late.out" "$work/late.err"
  expect "late: ::1 got the empty datagram, then the first burst" \
    "$nl$(seq -f "late: test message %g" 100)" \
    "$(sed 's/^.* \([^ ]*: test message\)/\1/' "$work/late6.log")"
  mark 127.0.0.1 "$port" "$raw"
  got=$(grep ' late: test message' "$raw" | sed 's/.*test message //')
  first=$(head -n 1 <<<"$got")
  # Only the refused messages are lost: the one that drew the refusal, and
  # any sent before it came back (a loopback ICMP error is not always back
  # by the next send).
  expect "late: 127.0.0.1 got the second burst from one of its first messages on" yes \
    "$([ -n "$first" ] && [ "$first" -ge 102 ] && [ "$first" -le 150 ] && echo yes)"
  expect "late: 127.0.0.1 got every message from then on" "$(seq "${first:-102}" 200)" "$got"
fi

# A setting that cannot be read, or a host that cannot be resolved: nothing
# is sent (neither to the receiver nor to the default 127.0.0.1 port 514),
# standard error says so once, and the run goes on as ever.
# NAME|SETTING|STANDARD ERROR
unsent=(
  "nohost|no-such-host.invalid:514|syslog: the syslog server \"no-such-host.invalid\" cannot be resolved; nothing is sent"
  "badport|127.0.0.1:${port}x|syslog: SYSLOG_SERVER \"127.0.0.1:${port}x\" is not host, host:port, [v6] or [v6]:port; nothing is sent"
  "noport|127.0.0.1:|syslog: SYSLOG_SERVER \"127.0.0.1:\" is not host, host:port, [v6] or [v6]:port; nothing is sent"
  "bigport|127.0.0.1:65536|syslog: SYSLOG_SERVER \"127.0.0.1:65536\" is not host, host:port, [v6] or [v6]:port; nothing is sent"
  "openbracket|[::1:${port}|syslog: SYSLOG_SERVER \"[::1:${port}\" is not host, host:port, [v6] or [v6]:port; nothing is sent"
)
two_bursts="$(report 100 100)${nl}1 iteration(s) remain; sleeping 0 sec.$nl$(report 100 200)$nl"
for row in "${unsent[@]}"; do
  IFS='|' read -r name setting message <<<"$row"
  SYSLOG_SERVER=$setting run "$name" -b 0 -n 2 -s 0 -t "$name"
  expect_run "$name" 0 "$two_bursts" "$message"$'\r\n' "$(cat "$work/$name.status")" \
    "$work/$name.out" "$work/$name.err"
  mark 127.0.0.1 "$port" "$raw"
  expect "$name: nothing arrived" 0 "$(count_matches " $name: " "$raw")"
  if needs_private "$name: nothing at port 514"; then
    mark 127.0.0.1 514 "$raw514"
    mark ::1 514 "$raw514"
    expect "$name: nothing arrived at port 514" 0 "$(count_matches " $name: " "$raw514")"
  fi
done

# The checker's .exe reads the same log (through wine's Z: drive).
"$wine" "$exe_dir/syslog-burst-check.exe" -t load -i 1 -r "$work/local0.crlf" "$log" >"$work/check.out" 2>&1
expect "checker .exe: status" 0 "$?"
expect "checker .exe: result" "result: ok" "$(tr -d '\r' <"$work/check.out" | tail -n 1)"

# The checker's .exe reads standard input byte for byte, as it reads a file:
# CRLF line ends and a 0x1A byte (which ends text-mode input) inside a line.
printf 'Dec 22 02:05:09 h load: test message %s\r\n' 1 2 >"$work/binary.log"
printf 'Dec 22 02:05:09 h load: before \032 after\r\n' >>"$work/binary.log"
printf 'Dec 22 02:05:09 h load: test message %s\r\n' 3 4 >>"$work/binary.log"
"$wine" "$exe_dir/syslog-burst-check.exe" -t load "$work/binary.log" >"$work/binary_file.crlf" 2>&1
file_status=$?
"$wine" "$exe_dir/syslog-burst-check.exe" -t load <"$work/binary.log" >"$work/binary_redirect.crlf" 2>&1
redirect_status=$?
cat "$work/binary.log" | "$wine" "$exe_dir/syslog-burst-check.exe" -t load >"$work/binary_pipe.crlf" 2>&1
pipe_status=$?
binary_want="lines read: 5
received: 4 messages, numbers 1 to 4 (0 folded by repeat reduction in 0 lines)
missing: 0
duplicated: 0
out of order: 0 (late: 0)
daemon drop notices: 0 (messages they give as dropped: 0)
result: ok"
expect "checker .exe, file: status" 0 "$file_status"
expect "checker .exe, file: summary" "$binary_want" "$(tr -d '\r' <"$work/binary_file.crlf")"
expect "checker .exe, redirected stdin: status" 0 "$redirect_status"
expect "checker .exe, redirected stdin: same as the file" "$(cat "$work/binary_file.crlf")" \
  "$(cat "$work/binary_redirect.crlf")"
expect "checker .exe, pipe: status" 0 "$pipe_status"
expect "checker .exe, pipe: same as the file" "$(cat "$work/binary_file.crlf")" \
  "$(cat "$work/binary_pipe.crlf")"

# --follow: the report or the log through a pipe, which wine makes of a
# Unix pipe one that cannot be asked what it holds, the other a file that
# grows while the checker reads; the file a report is not there when the
# checker starts. Each burst's lines are written, then its report lines;
# the next burst once the checker has printed this one's line (or 20 s
# have gone by). Its burst lines and summary against the same .exe's
# reading of the finished files. NAME | what the pipe carries.
follow_runs=(
  "the report piped, the log a file|report"
  "the log piped, the report a file|log"
)
# follow_writer PIPED DIR: three bursts of 100 messages of a load run,
# PIPED's lines on standard output, the others appended to their file in
# DIR; the bursts the checker printed before the next was written in
# DIR/early.
follow_writer() {
  local piped=$1 dir=$2 b lines report total=0
  for b in 1 2 3; do
    lines=$(seq -f '2026-12-24T10:00:00.000000+00:00 vm load: test message %g' $((total + 1)) $((total + 100)))
    total=$((total + 100))
    report="100 messages sent in burst, total $total messages sent"
    [ "$b" -lt 3 ] && report+="${nl}$((3 - b)) iteration(s) remain; sleeping 1 sec."
    if [ "$piped" = report ]; then
      echo "$lines" >>"$dir/log"
      echo "$report"
    else
      echo "$lines"
      echo "$report" >>"$dir/report"
    fi
    [ "$b" -lt 3 ] && wait_until 20 grep -q "^burst $b: " "$dir/out.crlf" && echo "$b" >>"$dir/early"
  done
}
n=0
for row in "${follow_runs[@]}"; do
  IFS='|' read -r name piped <<<"$row"
  n=$((n + 1))
  dir=$work/follow$n
  mkdir "$dir"
  : >"$dir/out.crlf"
  if [ "$piped" = report ]; then
    : >"$dir/log"
    follow_writer report "$dir" | tee "$dir/report" |
      timeout 120 "$wine" "$exe_dir/syslog-burst-check.exe" --follow --settle 1 -t load -r - "$dir/log" \
        >"$dir/out.crlf" 2>"$dir/err"
  else
    follow_writer log "$dir" | tee "$dir/log" |
      timeout 120 "$wine" "$exe_dir/syslog-burst-check.exe" --follow --settle 1 -t load -r "$dir/report" - \
        >"$dir/out.crlf" 2>"$dir/err"
  fi
  status=${PIPESTATUS[2]}
  tr -d '\r' <"$dir/out.crlf" >"$dir/out"
  "$wine" "$exe_dir/syslog-burst-check.exe" -t load -r "$dir/report" "$dir/log" 2>&1 | tr -d '\r' >"$dir/after"
  expect "follow, $name: status" 0 "$status"
  expect "follow, $name: a burst's line before the next burst was written" "1 2" \
    "$(paste -sd ' ' "$dir/early" 2>/dev/null)"
  expect "follow, $name: the burst lines are the summary's" "$(grep '^burst [0-9]*: sent' "$dir/after")" \
    "$(sed '/^lines read:/,$d' "$dir/out" | grep -v ' lag: ')"
  expect "follow, $name: the summary is the reading after's" "$(cat "$dir/after")" \
    "$(sed -n '/^lines read:/,$p' "$dir/out")"
  expect "follow, $name: result" "result: ok" "$(grep '^result:' "$dir/out")"
  expect "follow, $name: nothing on standard error" "" "$(cat "$dir/err")"
done

# Wine left nothing outside the test's folder: its server's folder is in
# TMPDIR, none of that name in /tmp, and no /tmp/.wine-UID appeared.
stop_wine
server_dir=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
expect "wine: server folder in TMPDIR" yes "$([ -n "$server_dir" ] && [ -d "$TMPDIR/$server_dir" ] && echo yes)"
expect "wine: no server folder in /tmp" no "$([ -n "$server_dir" ] && [ -e "/tmp/$server_dir" ] && echo yes || echo no)"
expect "wine: no new $wine_dot_dir" "$had_wine_dot_dir" "$([ -e "$wine_dot_dir" ] && echo yes || echo no)"

finish
