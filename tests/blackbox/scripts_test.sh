#!/usr/bin/env bash
# Black-box tests of the command lines of the scripts in scripts/ (the test
# command aside): a command-line error exits 2 with a message that names the
# option or argument, then the usage lines, on standard error; -h and --help
# print the usage lines and every option on standard output and exit 0.
# Neither installs, builds or starts anything: the commands that would are
# stand-ins here that write down that they ran, and fail.
# usage: scripts_test.sh path/to/scripts
set -u
scripts=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"

mkdir "$tmp/bin" "$tmp/cwd"
for name in apt-get dpkg-query cmake ctest make g++ clang++ unshare nsenter mount ip \
  rsyslogd sshd ssh ssh-keygen ansible-playbook syslog-ng-ctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$name" "$tmp/ran" >"$tmp/bin/$name"
  chmod +x "$tmp/bin/$name"
done
export PATH=$tmp/bin:$PATH

nl=$'\n'
declare -A usage=(
  [demo]="usage: scripts/demo"
  [fleet]="usage: scripts/fleet [options] [-- syslog-burst options]
       scripts/fleet --ramp [options] -- syslog-burst-ramp options
       scripts/fleet clean [--prefix NAME]"
  [fuzz]="usage: scripts/fuzz [seconds]"
  [picture]="usage: scripts/picture [--fleet | --ramp] [-o FILE]"
  [rcvbuf-errors]="usage: scripts/rcvbuf-errors [-n NETNS] [-q] COMMAND [ARG...]"
  [syslog-ng-drops]="usage: scripts/syslog-ng-drops [-c SOCKET] [-w SECONDS] [-q] COMMAND [ARG...]"
)
# What each script's help must list.
declare -A options=(
  [demo]="-h --help"
  [fleet]="-N --hosts -u --udp --tcp -r --rcvbuf -w --workers -t --ident -i --max-identical
    -o --results --prefix --tool --ramp --ramp-tool --check -v --verbose -h --help clean --clean"
  [fuzz]="seconds -h --help"
  [picture]="--fleet --ramp -o --output -h --help"
  [rcvbuf-errors]="-n -q -h --help"
  [syslog-ng-drops]="-c -w -q -h --help SYSLOG_NG_CTL"
)

# run SCRIPT ARGS...: the script's stdout, stderr and status in files, from a
# folder of the test's own; $tmp/ran what it started.
run() {
  local script=$1
  shift
  : >"$tmp/ran"
  (cd "$tmp/cwd" && exec "$scripts/$script" "$@") >"$tmp/out" 2>"$tmp/err" </dev/null
  echo $? >"$tmp/status"
}

# Command-line errors. NAME|SCRIPT|MESSAGE|ARGS (split on spaces; none:
# no arguments at all).
errors=(
  "demo: unknown option|demo|demo: unknown option -x|-x"
  "demo: unknown long option|demo|demo: unknown option --verbose|--verbose"
  "demo: an argument|demo|demo: unexpected argument now|now"
  "demo: an argument after --|demo|demo: unexpected argument -h|-- -h"
  "demo: an unknown option before --help|demo|demo: unknown option -q|-q --help"
  "fleet: unknown option|fleet|fleet: unknown option -x|-x"
  "fleet: unknown option after good ones|fleet|fleet: unknown option --host|-u -N 2 --host 3"
  "fleet: a long option with =|fleet|fleet: unknown option --hosts=3|--hosts=3"
  "fleet: an argument|fleet|fleet: unexpected argument run|run"
  "fleet: clean, unknown option|fleet|fleet: unknown option -x|clean -x"
  "fleet: -N without its number|fleet|fleet: -N needs a number|-N"
  "fleet: --hosts without its number|fleet|fleet: --hosts needs a number|-u --hosts"
  "fleet: -r without its size|fleet|fleet: -r needs a size|-r"
  "fleet: --rcvbuf without its size|fleet|fleet: --rcvbuf needs a size|--rcvbuf"
  "fleet: -w without its number|fleet|fleet: -w needs a number|-w"
  "fleet: --workers without its number|fleet|fleet: --workers needs a number|--workers"
  "fleet: -t without its ident|fleet|fleet: -t needs an ident|-t"
  "fleet: --ident without its ident|fleet|fleet: --ident needs an ident|--ident"
  "fleet: -i without its number|fleet|fleet: -i needs a number|-i"
  "fleet: --max-identical without its number|fleet|fleet: --max-identical needs a number|--max-identical"
  "fleet: -o without its folder|fleet|fleet: -o needs a folder|-o"
  "fleet: --results without its folder|fleet|fleet: --results needs a folder|--results"
  "fleet: --prefix without its name|fleet|fleet: --prefix needs a name|--prefix"
  "fleet: clean, --prefix without its name|fleet|fleet: --prefix needs a name|clean --prefix"
  "fleet: --tool without its path|fleet|fleet: --tool needs a path|--tool"
  "fleet: --check without its path|fleet|fleet: --check needs a path|--check"
  "fleet: no hosts|fleet|fleet: --hosts takes 1 to 100 (one fork of the playbook each), not '0'|-N 0"
  "fleet: too many hosts|fleet|fleet: --hosts takes 1 to 100 (one fork of the playbook each), not '101'|-N 101"
  "fleet: hosts not a number|fleet|fleet: --hosts takes 1 to 100 (one fork of the playbook each), not '3x'|--hosts 3x"
  "fleet: no workers|fleet|fleet: --workers takes a number of 1 or more, not '0'|-w 0"
  "fleet: max identical not a number|fleet|fleet: --max-identical takes a number, not 'x'|-i x"
  "fleet: a size of no unit|fleet|fleet: --rcvbuf takes a size such as 4k, not '4q'|--udp -r 4q"
  "fleet: an ident with a slash|fleet|fleet: --ident takes letters, digits, . _ and - only, not 'a/b'|-t a/b"
  "fleet: a prefix with a capital|fleet|fleet: --prefix takes a letter and up to 15 letters or digits, not 'Fleet'|--prefix Fleet"
  "fleet: clean, a bad prefix|fleet|fleet: --prefix takes a letter and up to 15 letters or digits, not '1x'|clean --prefix 1x"
  "fleet: results under /run|fleet|fleet: --results takes a folder that is not under /run, /dev, /proc or /sys, not '/run/fleet'|-o /run/fleet"
  "fleet: the tool's -t|fleet|fleet: -t after --: give the ident and -i as options of scripts/fleet (--ident, --max-identical), not of syslog-burst|-- -b 1 -t x"
  "fleet: the tool's -i|fleet|fleet: -i2 after --: give the ident and -i as options of scripts/fleet (--ident, --max-identical), not of syslog-burst|-N 2 -- -i2"
  "fleet: --ramp-tool without its path|fleet|fleet: --ramp-tool needs a path|--ramp --ramp-tool"
  "fleet: --ramp without the ramp's options|fleet|fleet: --ramp needs syslog-burst-ramp's options after -- (--rates=LIST or --ramp=FROM:TO:FACTOR)|--ramp -N 2"
  "fleet: --ramp with -i|fleet|fleet: --max-identical is syslog-burst's: a ramp sends each number once|--ramp -i 2 -- --rates=100"
  "fleet: the ramp's -t|fleet|fleet: -t after --: scripts/fleet gives every ramp its ident (--ident) and one --start-at|--ramp -- --rates=100 -t x"
  "fleet: the ramp's --tag|fleet|fleet: --tag=x after --: scripts/fleet gives every ramp its ident (--ident) and one --start-at|--ramp -- --tag=x --rates=100"
  "fleet: the ramp's --start-at|fleet|fleet: --start-at=1798980184 after --: scripts/fleet gives every ramp its ident (--ident) and one --start-at|--ramp -- --rates=100 --start-at=1798980184"
  "fuzz: unknown option|fuzz|fuzz: unknown option -x|-x"
  "fuzz: unknown long option|fuzz|fuzz: unknown option --seconds|--seconds 10"
  "fuzz: two arguments|fuzz|fuzz: unexpected argument 20|10 20"
  "fuzz: not a number|fuzz|fuzz: the seconds are a whole number, not '1m'|1m"
  "fuzz: a negative number after --|fuzz|fuzz: the seconds are a whole number, not '-5'|-- -5"
  "picture: unknown option|picture|picture: unknown option -x|-x"
  "picture: an argument|picture|picture: unexpected argument now|now"
  "picture: -o without its file|picture|picture: -o needs a file|-o"
  "picture: --output without its file|picture|picture: --output needs a file|--output"
  "picture: an argument after --|picture|picture: unexpected argument x.svg|-- x.svg"
  "picture: an unknown option before --help|picture|picture: unknown option -q|-q --help"
  "picture: unknown option after --fleet|picture|picture: unknown option -x|--fleet -x"
  "picture: --fleet, an argument|picture|picture: unexpected argument now|--fleet now"
  "picture: unknown option after --ramp|picture|picture: unknown option -x|--ramp -x"
  "picture: --fleet, -o without its file|picture|picture: -o needs a file|--fleet -o"
  "picture: --fleet after -o, an argument after --|picture|picture: unexpected argument x|-o x.svg --fleet -- x"
  "picture: a long option with =|picture|picture: unknown option --fleet=yes|--fleet=yes"
  "picture: an unknown option before --help after --fleet|picture|picture: unknown option -q|--fleet -q --help"
  "rcvbuf-errors: unknown option|rcvbuf-errors|rcvbuf-errors: unknown option -x|-x true"
  "rcvbuf-errors: unknown option in a group|rcvbuf-errors|rcvbuf-errors: unknown option -x|-qx true"
  "rcvbuf-errors: unknown long option|rcvbuf-errors|rcvbuf-errors: unknown option --quiet|--quiet true"
  "rcvbuf-errors: -n without its namespace|rcvbuf-errors|rcvbuf-errors: -n needs a network namespace|-n"
  "rcvbuf-errors: -n last of a group|rcvbuf-errors|rcvbuf-errors: -n needs a network namespace|-qn"
  "rcvbuf-errors: no command|rcvbuf-errors|rcvbuf-errors: no command to run|"
  "rcvbuf-errors: no command after the options|rcvbuf-errors|rcvbuf-errors: no command to run|-q -n ns"
  "rcvbuf-errors: no command after --|rcvbuf-errors|rcvbuf-errors: no command to run|-q --"
  "syslog-ng-drops: unknown option|syslog-ng-drops|syslog-ng-drops: unknown option -x|-x true"
  "syslog-ng-drops: unknown long option|syslog-ng-drops|syslog-ng-drops: unknown option --quiet|--quiet true"
  "syslog-ng-drops: -c without its socket|syslog-ng-drops|syslog-ng-drops: -c needs a control socket|-c"
  "syslog-ng-drops: -w without its seconds|syslog-ng-drops|syslog-ng-drops: -w needs a number of seconds|-qw"
  "syslog-ng-drops: -w of no number|syslog-ng-drops|syslog-ng-drops: -w takes a number of seconds, not '1s'|-w 1s true"
  "syslog-ng-drops: no command|syslog-ng-drops|syslog-ng-drops: no command to run|"
  "syslog-ng-drops: no command after the options|syslog-ng-drops|syslog-ng-drops: no command to run|-q -c ctl -w 1"
)
for row in "${errors[@]}"; do
  IFS='|' read -r name script message args <<<"$row"
  read -r -a argv <<<"$args"
  run "$script" "${argv[@]}"
  expect_run "$name" 2 "" "$message$nl${usage[$script]}$nl" "$(cat "$tmp/status")" \
    "$tmp/out" "$tmp/err"
  expect "$name: nothing started" "" "$(cat "$tmp/ran")"
done

# Help. NAME|SCRIPT|ARGS
helps=(
  "demo -h|demo|-h"
  "demo --help|demo|--help"
  "fleet -h|fleet|-h"
  "fleet --help|fleet|--help"
  "fleet --help after other options|fleet|-u -N 2 --help"
  "fleet --help after --ramp|fleet|--ramp --help"
  "fleet clean --help|fleet|clean --help"
  "fuzz -h|fuzz|-h"
  "fuzz --help|fuzz|--help"
  "fuzz --help before the seconds|fuzz|--help 10"
  "picture -h|picture|-h"
  "picture --help|picture|--help"
  "picture --help after -o|picture|-o x.svg --help"
  "picture --help after --fleet|picture|--fleet --help"
  "picture -h after --fleet and -o|picture|--fleet -o x.svg -h"
  "rcvbuf-errors -h|rcvbuf-errors|-h"
  "rcvbuf-errors --help|rcvbuf-errors|--help"
  "rcvbuf-errors --help after -q|rcvbuf-errors|-q --help true"
  "syslog-ng-drops -h|syslog-ng-drops|-h"
  "syslog-ng-drops --help|syslog-ng-drops|--help"
  "syslog-ng-drops --help after -q|syslog-ng-drops|-q --help true"
)
for row in "${helps[@]}"; do
  IFS='|' read -r name script args <<<"$row"
  read -r -a argv <<<"$args"
  run "$script" "${argv[@]}"
  expect "$name: status" 0 "$(cat "$tmp/status")"
  expect "$name: stderr" "" "$(cat "$tmp/err")"
  expect "$name: the usage lines first" "${usage[$script]}" \
    "$(head -n "$(wc -l <<<"${usage[$script]}")" "$tmp/out")"
  unlisted=
  for option in ${options[$script]}; do
    grep -Eq -- "(^|[ ,])$option([ ,]|\$)" "$tmp/out" || unlisted+=" $option"
  done
  expect "$name: every option listed" "" "$unlisted"
  expect "$name: nothing started" "" "$(cat "$tmp/ran")"
done

# The options of rcvbuf-errors end at the command: a -h after it is the
# command's, and the command's status passes through.
run rcvbuf-errors -q sh -c 'echo "$1"; exit 3' sh -h
expect "rcvbuf-errors: -h of the command: status" 3 "$(cat "$tmp/status")"
expect "rcvbuf-errors: -h of the command: its output" "-h" "$(cat "$tmp/err")"
expect "rcvbuf-errors: -h of the command: the count" yes \
  "$(grep -Eqx '[0-9]+' "$tmp/out" && echo yes)"

# syslog-ng-drops counts what the dropped counters of syslog-ng's sources
# and destinations grew by during the command: a stand-in syslog-ng-ctl
# gives more drops at each read, and more of a counter (global) that is no
# queue's.
cat >"$tmp/ctl" <<EOF
#!/bin/sh
n=\$(cat "$tmp/reads" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$tmp/reads"
echo "\$*" >>"$tmp/ctl-args"
echo 'SourceName;SourceId;SourceInstance;State;Type;Number'
echo "dst.file;d_slow#0;/var/log/slow;a;dropped;\$((n * 7))"
echo "dst.file;d_slow#0;/var/log/slow;a;processed;100"
echo "src.unix-dgram;s_local#0;/dev/log;a;dropped;\$((n * 2))"
echo "global;msg_clones;;a;dropped;\$((n * 1000))"
EOF
chmod +x "$tmp/ctl"
SYSLOG_NG_CTL=$tmp/ctl run syslog-ng-drops -q -c /run/ctl sh -c 'echo ran; exit 4'
expect "syslog-ng-drops: the command's status" 4 "$(cat "$tmp/status")"
expect "syslog-ng-drops: the command's output on stderr" ran "$(cat "$tmp/err")"
expect "syslog-ng-drops: the sources' and destinations' drops" 9 "$(cat "$tmp/out")"
expect "syslog-ng-drops: the control socket given" "stats --control=/run/ctl
stats --control=/run/ctl" "$(cat "$tmp/ctl-args")"
rm -f "$tmp/reads"
SYSLOG_NG_CTL=$tmp/ctl run syslog-ng-drops true
expect "syslog-ng-drops: the count on stderr" "syslog-ng drops: 9" "$(cat "$tmp/err")"
SYSLOG_NG_CTL=$tmp/none run syslog-ng-drops sh -c 'echo ran >"$1"' sh "$tmp/ran-command"
expect "syslog-ng-drops: statistics not read: status" 1 "$(cat "$tmp/status")"
expect "syslog-ng-drops: statistics not read: the command not run" no \
  "$([ -e "$tmp/ran-command" ] && echo yes || echo no)"
finish
