#!/usr/bin/env bash
# fleet/burst.yml on hosts set up by hand, as docs/fleet.md tells: a
# collector and two senders, each a host of namespaces with its own sshd and
# rsyslogd, the collector's rsyslogd writing one file with the docs'
# snippet, the senders' forwarding to it over TCP with theirs; the control
# node, with the inventory a user writes, on the bridge between them.
#
# First fleet/collector_log.sh, which cuts a run's part out of a collector's
# log, on plain files: a log grown, rotated or truncated between its mark and
# its part. Then the playbook twice in a row into a results folder that is
# not there yet: each run checks its own lines alone (the collector's file
# holds the first run's when the second starts) and fetches only those; and
# once more with the collector's file rotated during the run (renamed, then
# rsyslogd told by HUP, as logrotate does); then a ramp in place of the
# burst, and a ramp on one sender alone, which is refused.
# usage: playbook_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
top=$(cd "$here/../.." && pwd)
cut=$top/fleet/collector_log.sh
. "$here/../lib/results.sh"
. "$here/../lib/read.sh"
. "$here/../lib/wait.sh"
. "$here/../lib/ns_hosts.sh"

work=$(mktemp -d)
trap 'stop_hosts; rm -rf --one-file-system "$work"' EXIT

# ---- collector_log.sh on plain files.

# row NAME BEFORE CHANGE PART NOTES [STATUS]: in a folder of its own (its
# name has spaces), the log as BEFORE makes it (commands run there) is
# marked, CHANGE runs there, and then the part is PART (printf's escapes),
# what part prints NOTES (one line a file read, @ for the folder), and its
# status STATUS (0). For a STATUS other than 0, NOTES is what its standard
# error says, in part.
row() {
  local name=$1 before=$2 change=$3 part=$4 notes=$5 status=${6:-0} dir mark got
  dir=$work/table/$name
  mkdir -p "$dir"
  (cd "$dir" && eval "$before")
  mark=$(bash "$cut" mark "$dir/log")
  (cd "$dir" && eval "$change")
  # shellcheck disable=SC2086 # the mark is four words
  got=$(bash "$cut" part "$dir/log" "$dir/part" $mark 2>"$dir/err")
  expect "$name: status" "$status" "$?"
  if [ "$status" != 0 ]; then
    expect "$name: says why" 1 "$(grep -cF -- "${notes//@/$dir}" "$dir/err")"
    return
  fi
  expect "$name: what it read" "$(printf '%b' "${notes//@/$dir}")" "$got"
  printf '%b' "$part" >"$dir/want"
  expect "$name: the part" same "$(cmp -s "$dir/want" "$dir/part" && echo same || echo differs)"
}

#   name                          before (in its folder)   change during the run                                            part          what it read
row "grown"                       "printf 'a\nb\n' >log"   "printf 'c\n' >>log"                                             'c\n'         '@/log from byte 4'
row "nothing new"                 "printf 'a\nb\n' >log"   ":"                                                              ''            '@/log from byte 4'
row "a long log grown"            "seq 3000 >log"          "seq 3001 3002 >>log"                                            '3001\n3002\n' '@/log from byte 13893'
row "renamed, then made anew"     "printf 'a\nb\n' >log"   "mv log log.1; printf 'c\n' >>log.1; printf 'd\n' >log"          'c\nd\n'      '@/log.1 from byte 4 (renamed during the run)\n@/log whole (made during the run)'
row "renamed, not made anew yet"  "printf 'a\nb\n' >log"   "mv log log.1; printf 'c\n' >>log.1"                             'c\n'         '@/log.1 from byte 4 (renamed during the run)'
row "renamed among others"        "printf 'a\nb\n' >log; printf 'z\n' >log.1" "mv log.1 log.2; mv log log.1; printf 'c\n' >>log.1; printf 'd\n' >log" 'c\nd\n' '@/log.1 from byte 4 (renamed during the run)\n@/log whole (made during the run)'
row "truncated"                   "printf 'a\nb\nc\n' >log" ": >log; printf 'd\n' >>log"                                    'd\n'         '@/log whole (truncated during the run: 2 bytes, 6 at the mark)'
row "truncated, then past the mark" "printf 'a\nb\n' >log" ": >log; printf 'cdefgh\n' >>log"                                'cdefgh\n'    '@/log whole (truncated during the run: 7 bytes, 4 at the mark)'
row "made during the run"         ":"                      "printf 'a\n' >log"                                              'a\n'         '@/log whole (made during the run)'
row "never made"                  ":"                      ":"                                                              ''            ''
row "renamed, the old file gone"  "printf 'a\nb\n' >log"   "mv log log.1; printf 'c\n' >log; rm log.1"                      ''            'its old file (inode' 1

# ---- The playbook on namespace hosts.

# The hosts cannot be made here: the rows above still count.
cannot_run() {
  [ "$failed" = 0 ] || { finish; exit; }
  skip_or_fail "$1"
}
[ "$(id -u)" = 0 ] || cannot_run "needs root for network namespaces"
for need in ip unshare nsenter ss ps pgrep rsyslogd /usr/sbin/sshd ssh ssh-keygen ansible-playbook /usr/bin/python3; do
  command -v "$need" >/dev/null || cannot_run "$need is not installed"
done
unshare --net true 2>/dev/null || cannot_run "cannot make a network namespace here"

# doc_block FIRST-LINE: the indented block of docs/fleet.md that opens with
# the comment line FIRST-LINE, without it and unindented.
doc_block() {
  awk -v first="    $1" '$0 == first { inside = 1; next }
    inside && !/^    / { exit }
    inside { print substr($0, 5) }' "$top/docs/fleet.md"
}

hub_address=10.78.0.1
collector_address=10.78.0.2
logs=$work/collector-logs
log=$logs/fleet.log
mkdir -p "$logs" "$work/collector-work" "$work/sender1-work" "$work/sender2-work"

collector_block=$(doc_block "# /etc/rsyslog.d/fleet-collector.conf")
imuxsock_block=$(doc_block "# /etc/rsyslog.conf: imuxsock's line")
forward_block=$(doc_block "# /etc/rsyslog.d/fleet-forward.conf")
expect "the docs have the collector's file" 1 "$(grep -c '/var/log/fleet.log' <<<"$collector_block")"
expect "the docs have imuxsock's line" 1 "$(grep -c 'module(load="imuxsock"' <<<"$imuxsock_block")"
expect "the docs have the forwarding" 1 "$(grep -c 'loghost.example.org' <<<"$forward_block")"

# The configurations a user writes, with the test's own folders and the
# collector's address.
printf 'global(workDirectory="%s")\n%s\n' "$work/collector-work" "${collector_block//\/var\/log\/fleet.log/$log}" \
  >"$work/collector.conf"
for sender in sender1 sender2; do
  printf 'global(workDirectory="%s")\n%s\n%s\n' "$work/$sender-work" "$imuxsock_block" \
    "${forward_block//loghost.example.org/$collector_address}" >"$work/$sender.conf"
done

start_hub "$work/hosts" "$hub_address" || { fail "the hub did not start"; finish; exit; }
# The hub's network namespace, held open to the end: its processes are
# counted by its number, which a namespace that is gone frees for the next
# one made on the machine (another test's hosts).
exec {hub_fd}<"/proc/$ns_hub/ns/net"
hub_net=$(stat -L -c %i "/proc/$ns_hub/ns/net")
hub_alone="$ns_hub sleep infinity"
# The collector first: a sender's omfwd that finds no one waits before it
# tries again.
start_host collector "$collector_address" "$work/collector.conf" tcp:22 tcp:514 &&
  start_host sender1 10.78.0.11 "$work/sender1.conf" tcp:22 /dev/log &&
  start_host sender2 10.78.0.12 "$work/sender2.conf" tcp:22 /dev/log ||
  { fail "the hosts did not start"; finish; exit; }

cat >"$work/inventory.yml" <<EOF
all:
  vars:
    syslog_burst_upload: $tool
    syslog_burst_check: $check
    syslog_burst_options: [-b, 1, -n, 1, -s, 0]
    syslog_burst_results: $work/results
    ansible_user: root
    ansible_ssh_private_key_file: $(client_key)
    ansible_ssh_common_args: -F /dev/null -o UserKnownHostsFile=$(known_hosts_file) -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes
    ansible_remote_tmp: $work/remote-tmp
    ansible_python_interpreter: /usr/bin/python3
  children:
    senders:
      hosts:
        sender1:
          ansible_host: 10.78.0.11
        sender2:
          ansible_host: 10.78.0.12
    collector:
      hosts:
        collector:
          ansible_host: $collector_address
          syslog_burst_collector_file: $log
EOF

# playbook NAME ARGS...: the playbook on the control node, in the hub's
# network namespace and a PID namespace of its own (ssh's connection
# masters end with it); its output in $work/NAME.out.
playbook() {
  local name=$1
  shift
  scratch_folders >"$work/scratch.before"
  (cd "$work" && env ANSIBLE_CONFIG="$top/fleet/ansible.cfg" ANSIBLE_HOME="$work/ansible" \
    ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
    nsenter --target "$ns_hub" --net unshare --pid --fork --kill-child --mount-proc \
    ansible-playbook -i "$work/inventory.yml" "$top/fleet/burst.yml" \
      -e "syslog_burst_temp=$work/temp" "$@") >"$work/$name.out" 2>&1 </dev/null
}

size_of() { stat -c %s -- "$1" 2>/dev/null || echo 0; }

# expect_run_checked NAME STATUS NOTES: the run's status, its results folder's check
# (each sender's messages all there once, nothing else), and what the part
# was cut from (NOTES, @ for the collector's folder).
expect_run_checked() {
  local name=$1 status=$2 notes=$3 results=$work/results host total
  expect "$name: the playbook's status" 0 "$status"
  [ "$status" = 0 ] || tail -n 30 "$work/$name.out"
  expect "$name: overall result" "overall result: ok" "$(tail -n 1 "$results/check.txt" 2>/dev/null)"
  expect "$name: other traffic" "other traffic: 0 messages of no sender" \
    "$(grep '^other traffic:' "$results/check.txt" 2>/dev/null)"
  for host in sender1 sender2; do
    total=$(report_total "$results/$host.report" 2>/dev/null)
    expect "$name: $host sent" 1 "$((${total:-0} > 0))"
    expect "$name: $host result" ok "$(sender_field "$results/check.txt" "$host" "$host" result)"
    expect "$name: $host received" "$total" "$(sender_count "$results/check.txt" "$host" "$host" received)"
    expect "$name: $host duplicated" 0 "$(sender_count "$results/check.txt" "$host" "$host" duplicated)"
  done
  expect "$name: what the part was cut from" "${notes//@/$logs}" "$(cat "$results/collector.txt" 2>/dev/null)"
  expect "$name: no part left on the collector, no tool on the senders" "" \
    "$(scratch_folders | LC_ALL=C comm -13 "$work/scratch.before" -)"
  # The control node's PID namespace is empty once ansible-playbook, its PID
  # 1, has been reaped: ssh's connection masters ended with it.
  expect "$name: nothing of the playbook left in the hub's network" "$hub_alone" "$(in_network "$hub_net")"
}

# The playbook's temporary folders on the hosts (which share this machine's
# /tmp): the uploaded tool's and the collector's part, in a folder of this
# test's own (syslog_burst_temp), so that other runs of the playbook on the
# machine, the fleet test's among them, are none of them.
mkdir -p "$work/temp"
scratch_folders() { compgen -G "$work/temp/ansible.*.syslog-burst*" | LC_ALL=C sort; }

# Twice in a row; the results folder is made by the first.
declare -A held=() sent=()
for name in first second; do
  before=$(size_of "$log")
  held[$name]=$(count_matches ': test message ' "$log")
  playbook "$name"
  expect_run_checked "$name run" "$?" "@/fleet.log from byte $before"
  expect "$name run: only the run's part fetched" same \
    "$(tail -c +$((before + 1)) "$log" | cmp -s - "$work/results/collector.log" && echo same || echo differs)"
  sent[$name]=$(($(report_total "$work/results/sender1.report") + $(report_total "$work/results/sender2.report")))
done
expect "the collector's file held the first run's messages when the second began" "${sent[first]}" "${held[second]}"

# Rotated during the run: once this run's lines come in, the file is renamed
# and rsyslogd told to make a new one.
before=$(size_of "$log")
playbook rotated -e '{"syslog_burst_options": ["-b", "2", "-n", "1", "-s", "0"]}' &
run=$!
grown() { [ "$(size_of "$log")" -gt "$before" ]; }
wait_until 60 grown
mv "$log" "$log.1"
kill -HUP "$(pgrep -x -P "$(host_pid collector)" rsyslogd)"
wait "$run"
status=$?
notes="@/fleet.log.1 from byte $before (renamed during the run)"
[ -e "$log" ] && notes+=$'\n'"@/fleet.log whole (made during the run)"
expect_run_checked "rotated" "$status" "$notes"
expect "rotated: the old file's rest and the new file fetched" same \
  "$({ tail -c +$((before + 1)) "$log.1"; cat "$log" 2>/dev/null; } | cmp -s - "$work/results/collector.log" &&
    echo same || echo differs)"

# A ramp in place of the burst, uploaded to the senders as the tool is (the
# ramp is built beside it): both step together from the start the control
# node picked, and the check has the fleet's steps.
ramp=$(dirname "$tool")/syslog-burst-ramp
before=$(size_of "$log")
playbook ramp -e "{\"syslog_burst_ramp_upload\": \"$ramp\", \"syslog_burst_ramp_lead\": 3,
  \"syslog_burst_ramp_options\": [\"--rates=100,400\", \"--step=1\", \"--pause=0.5\"]}"
status=$?
expect "ramp: the playbook's status" 0 "$status"
[ "$status" = 0 ] || tail -n 30 "$work/ramp.out"
results=$work/results
expect "ramp: overall result" "overall result: ok" "$(tail -n 1 "$results/check.txt" 2>/dev/null)"
expect "ramp: the fleet's capacity" \
  "fleet capacity with 2 senders: 400/s a sender, 800/s offered (step 2, the highest at which no sender lost a message)" \
  "$(grep '^fleet capacity' "$results/check.txt" 2>/dev/null)"
start=$(cat "$results/start-at" 2>/dev/null)
for host in sender1 sender2; do
  # The second step starts the step's length and the pause after the first.
  expect "ramp: $host's steps from the start picked" \
    "step 1: rate 100/s, start ${start}000, numbers 1 to 100, sent 100
step 2: rate 400/s, start $(awk -v s="$start" 'BEGIN { printf "%.6f", s + 1.5 }'), numbers 101 to 500, sent 400" \
    "$(grep '^step ' "$results/$host.report" | sed 's/, behind .*//')"
  expect "ramp: $host received" 500 "$(sender_count "$results/check.txt" "$host" "$host" received)"
done
expect "ramp: what the part was cut from" "$logs/fleet.log from byte $before" "$(cat "$results/collector.txt" 2>/dev/null)"
expect "ramp: no part left on the collector, no ramp on the senders" "" \
  "$(scratch_folders | LC_ALL=C comm -13 "$work/scratch.before" -)"

# A ramp on one sender alone is refused before anything is sent: it would
# start after the other's burst.
sed '/^        sender1:$/,/^        sender2:$/s/^\(          ansible_host: .*\)$/\1\n          syslog_burst_ramp_options: [--rates=100]/' \
  "$work/inventory.yml" >"$work/inventory-mixed.yml"
before=$(size_of "$log")
(cd "$work" && env ANSIBLE_CONFIG="$top/fleet/ansible.cfg" ANSIBLE_HOME="$work/ansible" \
  ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
  nsenter --target "$ns_hub" --net unshare --pid --fork --kill-child --mount-proc \
  ansible-playbook -i "$work/inventory-mixed.yml" "$top/fleet/burst.yml" -e "syslog_burst_temp=$work/temp") \
  >"$work/mixed.out" 2>&1 </dev/null
expect "a ramp on one sender: the playbook fails" 1 "$(($? != 0))"
expect "a ramp on one sender: the inventory has it" 1 "$(grep -c 'syslog_burst_ramp_options' "$work/inventory-mixed.yml")"
expect "a ramp on one sender: says why" 1 \
  "$(grep -c 'syslog_burst_ramp_options is set for every sender or for none' "$work/mixed.out" | awk '{ print ($1 > 0) }')"
expect "a ramp on one sender: nothing sent" "$before" "$(size_of "$log")"

# Nothing of the hub or the hosts is left once stop_hosts returns: each
# host's network namespace held open too while its processes are counted.
declare -A host_net=() host_fd=()
for host in collector sender1 sender2; do
  exec {fd}<"/proc/${ns_holders[$host]}/ns/net"
  host_fd[$host]=$fd
  host_net[$host]=$(stat -L -c %i "/proc/${ns_holders[$host]}/ns/net")
done
stop_hosts
expect "no process left in the hub's network" "" "$(in_network "$hub_net")"
for host in collector sender1 sender2; do
  expect "no process left in $host's network" "" "$(in_network "${host_net[$host]}")"
  fd=${host_fd[$host]}
  exec {fd}<&-
done
exec {hub_fd}<&-
finish
