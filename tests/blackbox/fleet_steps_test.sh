#!/usr/bin/env bash
# fleet/check_senders.sh on the reports of a fleet's ramps: after the
# checker's blocks, one line a step summed over the senders, naming each
# sender that lost in it, and the fleet's capacity (the highest step that
# every sender sent and none lost in). The logs are made here, one line a
# message at its intended time, less the numbers a row drops; the checker is
# the built one. Burst reports pass through untouched: the script's output
# is then the checker's, byte for byte.
# usage: fleet_steps_test.sh syslog-burst-check path/to/fleet path/to/check/fixtures
set -u
check=$(realpath "$1")
script=$(realpath "$2")/check_senders.sh
fixtures=$(realpath "$3")
tmp=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"

# Every step is 2 seconds long with a pause of 2, from 2027-01-03T09:50:00Z.
base=1798969800

# ramp_report RATES: a ramp's report of those rates (apart by commas), as
# syslog-burst-ramp writes it.
ramp_report() {
  awk -v rates="$1" -v base="$base" 'BEGIN {
    n = split(rates, r, ",")
    first = 1
    for (k = 1; k <= n; k++) {
      sent = int(r[k] * 2 + 0.5)
      if (k > 1) printf "pause 2.000 s before step %d\n", k
      printf "step %d: rate %s/s, start %d.000000, numbers %d to %d, sent %d, behind 0.000012 s at worst, blocked 0.000000 s in all\n",
        k, r[k], base + (k - 1) * 4, first, first + sent - 1, sent
      first += sent
    }
  }'
}

# log_lines HOST IDENT REPORT DROPS: the report's messages as the collector
# writes them (RSYSLOG_FileFormat; the tools log no pid), each 300 µs after
# its intended time, but the numbers in DROPS (a list such as 3-5,9; - for
# none).
log_lines() {
  awk -v host="$1" -v ident="$2" -v drops="$4" -v base="$base" '
    BEGIN {
      n = split(drops == "-" ? "" : drops, d, ",")
      for (i = 1; i <= n; i++) {
        split(d[i], ends, "-")
        for (m = ends[1]; m <= (ends[2] == "" ? ends[1] : ends[2]); m++) dropped[m] = 1
      }
    }
    /^step / {
      rate = $4; sub(/\/s,$/, "", rate)
      start = $6; sub(/,$/, "", start)
      first = $8 + 0; last = $10; sub(/,$/, "", last); last += 0
      for (m = first; m <= last; m++) {
        if (m in dropped) continue
        t = start - base + (m - first) / rate + 0.0003
        printf "2027-01-03T09:%02d:%09.6f+00:00 %s %s: test message %d\n", 50 + int(t / 60), t - 60 * int(t / 60), host, ident, m
      }
    }' "$3"
}

# fleet_run NAME SENDERS: a senders file and a log from SENDERS, senders
# apart by ";", each "HOST IDENT RATES DROPS", in the folder $tmp/NAME (a
# name without spaces: the senders file is split on them); then
# check_senders.sh on them, its output in $tmp/NAME.out and its status in
# $tmp/NAME.status.
fleet_run() {
  local name=$1 host ident rates drops i=0
  local dir=$tmp/$name
  mkdir -p "$dir"
  : >"$dir/senders"
  : >"$dir/unsorted"
  while read -r host ident rates drops; do
    i=$((i + 1))
    ramp_report "$rates" >"$dir/$i.report"
    echo "$host $ident $dir/$i.report 0" >>"$dir/senders"
    log_lines "$host" "$ident" "$dir/$i.report" "$drops" >>"$dir/unsorted"
  done < <(tr ';' '\n' <<<"$2")
  sort -s -k 1,1 "$dir/unsorted" >"$dir/log"
  bash "$script" -q 0 "$check" "$dir/senders" "$dir/log" >"$tmp/$name.out" 2>"$tmp/$name.err"
  echo $? >"$tmp/$name.status"
}

# Rows: NAME|SENDERS|STATUS|the fleet's lines (\n apart). Steps of 10/s and
# 20/s send 20 and 40 messages; the second step's numbers start at 21.
rows=(
  "nothing lost|host1 host1 10,20 -;host2 host2 10,20 -;host3 host3 10,20 -|0|fleet: 3 senders, each step summed over them
fleet step 1: rate 10/s on 3 senders, offered 30/s, sent 60, received 60, missing 0: none lost
fleet step 2: rate 20/s on 3 senders, offered 60/s, sent 120, received 120, missing 0: none lost
fleet capacity with 3 senders: 20/s a sender, 60/s offered (step 2, the highest at which no sender lost a message)"
  "the top step lost at two hosts|host1 host1 10,20 -;host2 host2 10,20 30-32;host3 host3 10,20 60|1|fleet: 3 senders, each step summed over them
fleet step 1: rate 10/s on 3 senders, offered 30/s, sent 60, received 60, missing 0: none lost
fleet step 2: rate 20/s on 3 senders, offered 60/s, sent 120, received 116, missing 4: host2 lost 3, host3 lost 1
fleet capacity with 3 senders: 10/s a sender, 30/s offered (step 1, the highest at which no sender lost a message)"
  "every step lost|host1 host1 10,20 5;host2 host2 10,20 21|1|fleet: 2 senders, each step summed over them
fleet step 1: rate 10/s on 2 senders, offered 20/s, sent 40, received 39, missing 1: host1 lost 1
fleet step 2: rate 20/s on 2 senders, offered 40/s, sent 80, received 79, missing 1: host2 lost 1
fleet capacity with 2 senders: none (a message was lost in every step that every sender sent in full)"
  "a low step lost, a higher one not|host1 host1 10,20,40 -;host2 host2 10,20,40 25|1|fleet: 2 senders, each step summed over them
fleet step 1: rate 10/s on 2 senders, offered 20/s, sent 40, received 40, missing 0: none lost
fleet step 2: rate 20/s on 2 senders, offered 40/s, sent 80, received 79, missing 1: host2 lost 1
fleet step 3: rate 40/s on 2 senders, offered 80/s, sent 160, received 160, missing 0: none lost
fleet capacity with 2 senders: 40/s a sender, 80/s offered (step 3, the highest at which no sender lost a message)"
  "rates that differ by host|host1 host1 10,20 -;host2 host2 5,40 -|0|fleet: 2 senders, each step summed over them
fleet step 1: rate 5/s to 10/s on 2 senders, offered 15/s, sent 30, received 30, missing 0: none lost
fleet step 2: rate 20/s to 40/s on 2 senders, offered 60/s, sent 120, received 120, missing 0: none lost
fleet capacity with 2 senders: 20/s to 40/s a sender, 60/s offered (step 2, the highest at which no sender lost a message)"
  "rates with decimals|host1 host1 2.5,0.5,10.125 -;host2 host2 2.5,0.5,10.125 -;host3 host3 2.5,0.5,10.125 -|0|fleet: 3 senders, each step summed over them
fleet step 1: rate 2.5/s on 3 senders, offered 7.5/s, sent 15, received 15, missing 0: none lost
fleet step 2: rate 0.5/s on 3 senders, offered 1.5/s, sent 3, received 3, missing 0: none lost
fleet step 3: rate 10.125/s on 3 senders, offered 30.375/s, sent 60, received 60, missing 0: none lost
fleet capacity with 3 senders: 10.125/s a sender, 30.375/s offered (step 3, the highest at which no sender lost a message)"
  "a host of fewer steps|host1 host1 10,20 -;host2 host2 10 -|0|fleet: 2 senders, each step summed over them
fleet step 1: rate 10/s on 2 senders, offered 20/s, sent 40, received 40, missing 0: none lost
fleet step 2: rate 20/s on 1 of 2 senders, offered 20/s, sent 40, received 40, missing 0: none lost
fleet capacity with 2 senders: 10/s a sender, 20/s offered (step 1, the highest at which no sender lost a message)"
  "one ident on two hosts|web1 load 10 3;web2 load 10 4-5|1|fleet: 2 senders, each step summed over them
fleet step 1: rate 10/s on 2 senders, offered 20/s, sent 40, received 37, missing 3: web1 lost 1, web2 lost 2
fleet capacity with 2 senders: none (a message was lost in every step that every sender sent in full)"
  "two idents on one host|web1 a 10 3;web1 b 10 -|1|fleet: 2 senders, each step summed over them
fleet step 1: rate 10/s on 2 senders, offered 20/s, sent 40, received 39, missing 1: web1 a lost 1
fleet capacity with 2 senders: none (a message was lost in every step that every sender sent in full)"
  "one sender|host1 host1 10,20 -|0|fleet: 1 sender, each step summed over them
fleet step 1: rate 10/s on 1 sender, offered 10/s, sent 20, received 20, missing 0: none lost
fleet step 2: rate 20/s on 1 sender, offered 20/s, sent 40, received 40, missing 0: none lost
fleet capacity with 1 sender: 20/s a sender, 20/s offered (step 2, the highest at which no sender lost a message)"
)
row_number=0
for row in "${rows[@]}"; do
  IFS='|' read -r name senders status want <<<"${row//$'\n'/\\n}"
  want=$(printf '%b' "$want")
  row_number=$((row_number + 1))
  run=row$row_number
  fleet_run "$run" "$senders"
  expect "$name: status" "$status" "$(cat "$tmp/$run.status")"
  expect "$name: stderr" "" "$(cat "$tmp/$run.err")"
  expect "$name: the fleet's lines" "$want" "$(grep '^fleet' "$tmp/$run.out")"
  # They come after the checker's blocks, and its overall result stays last.
  expect "$name: the fleet's lines just before the overall result" "$want" \
    "$(tail -n "$(($(wc -l <<<"$want") + 1))" "$tmp/$run.out" | head -n -1)"
  expect "$name: the overall result last" "overall result: $([ "$status" = 0 ] && echo ok || echo loss)" \
    "$(tail -n 1 "$tmp/$run.out")"
  # Each sender's own steps are the checker's, in its block.
  expect "$name: the checker's step lines kept" \
    "$(cat "$tmp/$run/"*.report | grep -c '^step [0-9]*: rate ')" \
    "$(grep -c '^step [0-9]*: rate ' "$tmp/$run.out")"
done

# The wait for arrival counts a ramp's messages from its step lines: with
# every line in the log it ends at once, though the quiet time is ten
# minutes (timeout ends a wait that counted wrong, so that the test fails
# rather than hangs).
fleet_run wait-probe "host1 host1 10,20 -;host2 host2 10 -"
timeout 60 bash "$script" -q 600 "$check" "$tmp/wait-probe/senders" "$tmp/wait-probe/log" >"$tmp/wait.out" 2>&1
expect "a ramp's report: the wait ends once every line is in" 0 "$?"
expect "a ramp's report: its output after the wait" "$(cat "$tmp/wait-probe.out")" "$(cat "$tmp/wait.out")"

# Burst reports: the checker's output and status untouched.
printf '%s\n' "vm load $fixtures/rsyslog_rfc3339.report 2" "web - $fixtures/rsyslog_rfc3339.noident.report" \
  "tcp load $fixtures/syslog_ng_syslog_tcp.report 3" >"$tmp/burst.senders"
log=$(dirname "$fixtures")/golden/collector.log
"$check" --senders "$tmp/burst.senders" "$log" >"$tmp/burst.want"
want_status=$?
bash "$script" -q 0 "$check" "$tmp/burst.senders" "$log" >"$tmp/burst.out" 2>"$tmp/burst.err"
expect "bursts: status as the checker's" "$want_status" "$?"
expect "bursts: the checker's output, byte for byte" same "$(cmp -s "$tmp/burst.want" "$tmp/burst.out" && echo same)"
expect "bursts: no fleet lines" 0 "$(grep -c '^fleet' "$tmp/burst.out")"
expect "bursts: stderr" "" "$(cat "$tmp/burst.err")"
# -j: the checker's JSON, untouched, for ramps too.
"$check" -j --senders "$tmp/wait-probe/senders" "$tmp/wait-probe/log" >"$tmp/json.want"
bash "$script" -j -q 0 "$check" "$tmp/wait-probe/senders" "$tmp/wait-probe/log" >"$tmp/json.out"
expect "ramps, -j: the checker's JSON, byte for byte" same "$(cmp -s "$tmp/json.want" "$tmp/json.out" && echo same)"
finish
