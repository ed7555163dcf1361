#!/usr/bin/env bash
# The layout of syslog-burst-check's pictures, measured (plot_layout.py):
# in each picture that README.md and docs/ show and in pictures drawn now
# of fixture logs and of made ones -- rsyslog's rate limit over three
# bursts of 850,000 with the second lost whole, three senders each missing
# a range every thousand messages, a long ident and host, ramps of three,
# sixteen and of long steps, two senders' ramps summed, and one drawn by
# syslog-burst-ramp itself
# with its daemon's CPU -- every label
# stays inside the picture (the graph's inside the graph) and clear of
# every other, each burst's band and each missing mark is big enough to
# see, and rsvg-convert renders it. The widths it measures are first held
# to what rsvg-convert draws.
# usage: plot_layout_test.sh path/to/syslog-burst-check fixture-dir checkout
#        [path/to/syslog-burst-ramp]
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$2" && pwd)
top=$(cd "$3" && pwd)
ramp=${4:+$(cd "$(dirname "$4")" && pwd)/$(basename "$4")}
here=$(cd "$(dirname "$0")" && pwd)
golden=$(cd "$fixtures/../golden" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/../lib/results.sh"

command -v python3 >/dev/null || skip_or_fail "python3 is not installed"
command -v rsvg-convert >/dev/null || skip_or_fail "rsvg-convert (librsvg2-bin) is not installed"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] ||
  skip_or_fail "DejaVu Sans (fonts-dejavu-core) is not installed"
layout=$here/plot_layout.py

expect "the measured widths are the renderer's" "" "$(python3 "$layout" --renderer 2>&1)"

# look NAME SVG: SVG is laid out as above and renders.
look() {
  expect "$1: labels inside and apart, marks in sight" "" "$(python3 "$layout" "$2" 2>&1)"
  rsvg-convert -o "$tmp/look.png" "$2" 2>"$tmp/render.err" && ok ||
    fail "$1: rsvg-convert: $(cat "$tmp/render.err")"
}

# drawn NAME ARGS...: the checker's picture of ARGS, looked at.
drawn() {
  local name=$1
  shift
  rm -f "$tmp/run.svg"
  "$bin" --plot="$tmp/run.svg" "$@" >/dev/null 2>"$tmp/err"
  local status=$?
  expect "$name: a loss or ok, the picture written" "yes" \
    "$([ "$status" -le 1 ] && [ -s "$tmp/run.svg" ] && echo yes || echo "status $status: $(cat "$tmp/err")")"
  look "$name" "$tmp/run.svg"
}

# The committed pictures, as the pages show them.
pictures=0
for svg in "$top"/docs/*.svg; do
  pictures=$((pictures + 1))
  look "${svg#"$top"/}" "$svg"
done
expect "committed pictures looked at" yes "$([ "$pictures" -ge 2 ] && echo yes)"

F=$fixtures
drawn "journald's rate limit" -t limited -r "$F/journal.limited.report" "$F/journal_json.log"
drawn "rsyslog's rate limit" -t load -r "$F/rsyslog_ratelimit.report" "$F/rsyslog_ratelimit.log"
drawn "without a report" -t load "$F/rsyslog_ratelimit.log"
drawn "a log without times" -t load -i 2 -r "$F/journal.report" "$F/journal_cat_real.log"
(cd "$golden" && drawn "four senders at a collector" -S collector.senders collector.log)

# rsyslog's rate limit over three big bursts, in whole seconds: the first
# 200 of the first and of the third arrive, the second not at all, and the
# notices give the rest as lost.
n=850000
printf '%s\n' "$n messages sent in burst, total $n messages sent" \
  "2 iteration(s) remain; sleeping 2 sec." "$n messages sent in burst, total $((2 * n)) messages sent" \
  "1 iteration(s) remain; sleeping 2 sec." "$n messages sent in burst, total $((3 * n)) messages sent" \
  >"$tmp/limited.report"
{
  who='rsyslogd: imuxsock[pid: 5935, name: /usr/bin/syslog-burst]'
  seq 1 200 | sed 's/^/Dec 22 02:35:41 vm load: test message /'
  echo "Dec 22 02:35:41 vm $who from <vm:load>: begin to drop messages due to rate-limiting"
  echo "Dec 22 02:35:47 vm $who: $((2 * n - 200)) messages lost due to rate-limiting (200 allowed within 5 seconds)"
  seq $((2 * n + 1)) $((2 * n + 200)) | sed 's/^/Dec 22 02:35:47 vm load: test message /'
  echo "Dec 22 02:35:47 vm $who from <vm:load>: begin to drop messages due to rate-limiting"
  echo "Dec 22 02:35:52 vm $who: $((n - 200)) messages lost due to rate-limiting (200 allowed within 5 seconds)"
} >"$tmp/limited.log"
drawn "three bursts rate-limited, the second lost whole" -t load -r "$tmp/limited.report" "$tmp/limited.log"
expect "three bursts rate-limited: the second's band says it" 1 \
  "$(grep -c '>burst 2: none received</text>' "$tmp/run.svg")"

# Three senders at one collector, three bursts of 6000 a second apart on
# each, 40 of every 1000 lost, in microseconds.
python3 - "$tmp" <<'PY'
import sys
folder = sys.argv[1]
per = 6000
lines = []
with open(folder + "/fleet.senders", "w") as senders:
    for h, host in enumerate(["host1", "host2", "host3"]):
        with open("%s/%s.report" % (folder, host), "w") as report:
            for b in range(3):
                report.write("%d messages sent in burst, total %d messages sent\n" % (per, per * (b + 1)))
                if b < 2:
                    report.write("%d iteration(s) remain; sleeping 1 sec.\n" % (2 - b))
        senders.write("%s load %s.report\n" % (host, host))
        for n in range(1, 3 * per + 1):
            k = (n - 1) % per
            if k % 1000 >= 960:
                continue
            t = 2000000 * ((n - 1) // per) + 100000 * h + k * 900000 // per
            lines.append((t, "2026-12-22T10:00:%02d.%06d+00:00 %s load: test message %d\n" %
                          (t // 1000000, t % 1000000, host, n)))
with open(folder + "/fleet.log", "w") as log:
    log.writelines(line for _, line in sorted(lines))
PY
(cd "$tmp" && drawn "three senders, a range lost every thousand" -S fleet.senders fleet.log)

# A ramp's pictures: the fixtures' three steps, in microseconds and in
# whole seconds; sixteen steps of 250 to 4000 a second, a second each,
# losing a tenth and more from the tenth on, with latencies that grow
# with the rate; and three steps of ten minutes at 2 a second, more
# seconds than the picture keeps a band for.
P=$F/ramp
drawn "a ramp in microseconds" -r "$P/ramp.report" "$P/rsyslog_rfc3339.log"
drawn "a ramp in whole seconds" -r "$P/ramp.report" "$P/rsyslog_traditional.log"
drawn "a ramp, losses in two steps" -r "$P/ramp.report" "$P/two_steps_lost.log"
python3 - "$tmp" <<'PY'
import sys
folder = sys.argv[1]

def ramp(name, steps, pause, lost_from, latency_of):
    start = 1798969800.0
    number = 1
    with open("%s/%s.report" % (folder, name), "w") as report, \
            open("%s/%s.log" % (folder, name), "w") as log:
        for i, (rate, seconds) in enumerate(steps):
            sent = rate * seconds
            report.write("step %d: rate %d/s, start %.6f, numbers %d to %d, sent %d, behind "
                         "0.000010 s at worst, blocked 0.000000 s in all\n" %
                         (i + 1, rate, start, number, number + sent - 1, sent))
            for k in range(sent):
                if i + 1 >= lost_from and k % 10 == 0:
                    continue
                t = start + k / rate + latency_of(i, k) / 1e6
                whole = int(t)
                log.write("2027-01-03T%02d:%02d:%02d.%06d+00:00 vm ramp[77]: test message %d\n" %
                          (whole // 3600 % 24, whole // 60 % 60, whole % 60,
                           int(round((t - whole) * 1e6)) % 1000000, number + k))
            number += sent
            start += seconds + pause
            if i + 1 < len(steps):
                report.write("pause %.3f s before step %d\n" % (pause, i + 2))

ramp("sixteen", [(250 * (i + 1), 1) for i in range(16)], 0.5, 10,
     lambda i, k: 200 * (i + 1) ** 2 + (k % 97) * 30 * (i + 1))
ramp("long", [(2, 600)] * 3, 1, 99, lambda i, k: 500 + k % 50)
PY
drawn "a ramp of sixteen steps" -r "$tmp/sixteen.report" "$tmp/sixteen.log"
expect "a ramp of sixteen steps: the knee at the tenth" 1 \
  "$(grep -c '<title>syslog-burst-check: held to 2250/s, knee at step 10 (2500/s)' "$tmp/run.svg")"
drawn "a ramp of half an hour" -r "$tmp/long.report" "$tmp/long.log"
expect "a ramp of half an hour: its bands say they are 2 seconds" 1 \
  "$(grep -c 'each latency band is 2 seconds' "$tmp/run.svg")"
# Two senders' ramps (-S) drawn as one, each step summed: the sixteen steps
# of two hosts, the second's log the first's under its name.
sed 's/ vm ramp\[77\]: / vm2 ramp[77]: /' "$tmp/sixteen.log" | cat "$tmp/sixteen.log" - >"$tmp/two.log"
printf '%s\n' "vm ramp sixteen.report" "vm2 ramp sixteen.report" >"$tmp/two.senders"
(cd "$tmp" && drawn "two senders' ramps, summed" -S two.senders two.log)
expect "two senders' ramps: offered the sum, the knee at the tenth" 1 \
  "$(grep -c '<title>syslog-burst-check: held to 4500/s, knee at step 10 (5000/s)' "$tmp/run.svg")"

# The ramp's own picture (--plot), with its daemon's CPU: three steps read
# from a log written as it goes (fake_ramp_log.py, whose process is the
# daemon watched), the third losing a tenth. The messages themselves go
# to this machine's /dev/log, 1400 of them.
if [ -n "$ramp" ]; then
  mkfifo "$tmp/ramp.fifo"
  python3 "$here/fake_ramp_log.py" "$tmp/ramp.txt" plotted >"$tmp/ramp.fifo" &
  writer=$!
  "$ramp" --rates=200,400,800 --step=1 --pause=0.2 --settle=0.5 -t plotted --no-progress \
    --daemon=$writer --log=- --plot="$tmp/ramp.svg" <"$tmp/ramp.fifo" >"$tmp/ramp.txt" 2>"$tmp/err"
  status=$?
  wait "$writer"
  expect "the ramp's picture: the knee at the third, the picture written" "1 yes" \
    "$status $([ -s "$tmp/ramp.svg" ] && echo yes || cat "$tmp/err")"
  expect "the ramp's picture: its title" 1 \
    "$(grep -c '<title>syslog-burst-ramp: held to 400/s, knee at step 3 (800/s)</title>' "$tmp/ramp.svg")"
  expect "the ramp's picture: a CPU bar a step, bands of latency" "3 yes" \
    "$(grep -c 'class="cpu-bar"' "$tmp/ramp.svg") $(grep -q 'class="latency-band"' "$tmp/ramp.svg" && echo yes)"
  look "the ramp's own picture" "$tmp/ramp.svg"
else
  skip_part "the ramp's own picture: no syslog-burst-ramp given"
fi

# A host and an ident longer than the picture is wide.
long=$(printf 'x%.0s' $(seq 300))
sed "s/ vm load:/ $long-host $long:/" "$F/rsyslog_rfc3339.log" >"$tmp/long.log"
drawn "a long host and ident" -H "$long-host" -t "$long" -i 2 -r "$F/rsyslog_rfc3339.report" "$tmp/long.log"
drawn "long names of two senders" --sender "$long-host $long $F/rsyslog_rfc3339.report 2" \
  --sender "other $long $F/rsyslog_rfc3339.report 2" "$tmp/long.log"

finish
