#!/usr/bin/env bash
# The Windows build under wine, against a real rsyslog receiving UDP on a
# loopback port: output lines (CRLF accepted), exit status, and what arrives.
# usage: windows_test.sh windows-build-dir syslog-burst-check
set -u
exe_dir=$(realpath "$1")
check=$(realpath "$2")
wine=/usr/lib/wine/wine64
. "$(dirname "$(realpath "$0")")/../lib/results.sh"
[ -x "$wine" ] || skip_or_fail "wine64 is not installed"
command -v rsyslogd >/dev/null || skip_or_fail "rsyslogd is not installed"
[ -f "$exe_dir/syslog-burst.exe" ] || skip_or_fail "no Windows build in $exe_dir"

work=$(mktemp -d)
daemon_pid=
trap '[ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null; WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -k 2>/dev/null; wait; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX=$work/prefix

# A free loopback port for the receiver.
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null || echo 15140)
export SYSLOG_SERVER=127.0.0.1:$port
raw=$work/raw.log
log=$work/messages.log
cat >"$work/rsyslog.conf" <<CONF
global(workDirectory="$work")
module(load="imudp")
input(type="imudp" address="127.0.0.1" port="$port")
template(name="raw" type="string" string="%rawmsg%\n")
*.* action(type="omfile" file="$raw" template="raw")
*.* action(type="omfile" file="$log" template="RSYSLOG_TraditionalFileFormat")
CONF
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
arrived() { grep -c "$1" "$raw" 2>/dev/null || echo 0; }
wait_arrival() { # PATTERN COUNT
  for _ in $(seq 100); do
    [ "$(arrived "$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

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
  [ "$name" = empty ] && args="-t ''"
  eval "set -- -b 0 $args"
  before=$(grep -c 'test message' "$raw" 2>/dev/null || echo 0)
  run "$name" "$@"
  expect "$name: status" 0 "$(cat "$work/$name.status")"
  want=""
  for i in $(seq 1 "$bursts"); do
    want+="$(report 100 $((i * 100)))$nl"
    [ "$i" -lt "$bursts" ] && want+="$((bursts - i)) iteration(s) remain; sleeping 0 sec.$nl"
  done
  expect "$name: output" "$want" "$(cat "$work/$name.out")$nl"
  expect "$name: CRLF line ends" "$(wc -l <"$work/$name.out")" "$(grep -c $'\r$' "$work/$name.crlf")"
  total=$((bursts * 100))
  for _ in $(seq 100); do
    [ "$(grep -c 'test message' "$raw" 2>/dev/null || echo 0)" -ge $((before + total)) ] && break
    sleep 0.05
  done
  got=$(grep 'test message' "$raw" | tail -n +$((before + 1)))
  expect "$name: arrived" "$total" "$(grep -c . <<<"$got")"
  expect "$name: priority" "<$pri>" "$(sed 's/>.*/>/' <<<"$got" | sort -u)"
  # "<PRI>Mmm dd hh:mm:ss HOST IDENT: test message N"
  expect "$name: ident" "$ident" "$(sed -n '1s/^<[0-9]*>[A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]\{8\} [^ ]* \(.*\): test message 1$/\1/p' <<<"$got")"
  if [ -n "$ident" ]; then
    "$check" -t "$ident" -i "$(sed -n 's/.*-i \([0-9]*\).*/\1/p' <<<"$args")" -r "$work/$name.crlf" "$log" >"$work/$name.summary"
    expect "$name: checker" 0 "$?"
  fi
done

# The server setting: a name is resolved (once); one that cannot be found
# loses the messages but not the run.
before=$(grep -c 'test message' "$raw" 2>/dev/null || echo 0)
SYSLOG_SERVER=localhost:$port run byname -b 0 -t byname
expect "by name: status" 0 "$(cat "$work/byname.status")"
for _ in $(seq 100); do
  [ "$(grep -c ' byname: test message' "$raw" 2>/dev/null || echo 0)" -ge 100 ] && break
  sleep 0.05
done
expect "by name: arrived" 100 "$(grep -c ' byname: test message' "$raw")"
SYSLOG_SERVER=no-such-host.invalid:514 run nohost -b 0 -n 2 -s 0 -t nohost
expect "unknown server: status" 0 "$(cat "$work/nohost.status")"
expect "unknown server: output" "$(report 100 100)${nl}1 iteration(s) remain; sleeping 0 sec.$nl$(report 100 200)" \
  "$(cat "$work/nohost.out")"
expect "unknown server: nothing arrived" 0 "$(grep -c ' nohost: test message' "$raw")"

# The checker's .exe reads the same log (through wine's Z: drive).
"$wine" "$exe_dir/syslog-burst-check.exe" -t load -i 1 -r "$work/local0.crlf" "$log" >"$work/check.out" 2>&1
expect "checker .exe: status" 0 "$?"
expect "checker .exe: result" "result: ok" "$(tr -d '\r' <"$work/check.out" | tail -n 1)"

finish
