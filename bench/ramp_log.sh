# What bench/check_latency.sh and bench/check_ramp_plot.sh share: the log
# of a ten-step ramp and its reports, and the measuring of a run. Sourced.

# Ten steps, each of a tenth of the messages at 100,000/s, from
# 2027-01-03T09:50:00Z, 2 s apart; each line written 150 to 1150 µs after
# its intended time.
make_run() {
  local n=$1 out=$2
  awk -v n="$n" -v ramp="$out.ramp" -v burst="$out.burst" -v logf="$out.log" 'BEGIN {
    per = n / 10; start = 1798969800; rate = 100000
    for (s = 0; s < 10; s++) {
      first = s * per + 1
      t0 = start + s * (per / rate + 2)
      printf "step %d: rate %d/s, start %d.000000, numbers %d to %d, sent %d, behind 0.000000 s at worst, blocked 0.000000 s in all\n", s + 1, rate, t0, first, first + per - 1, per > ramp
      if (s < 9) printf "pause 2.000 s before step %d\n", s + 2 > ramp
      printf "%d messages sent in burst, total %d messages sent\n", per, first + per - 1 > burst
      for (k = 0; k < per; k++) {
        us = k * 10 + 150 + (k * 7919) % 1000
        sec = t0 + int(us / 1000000); frac = us % 1000000
        d = sec - start + 35400
        printf "2027-01-03T%02d:%02d:%02d.%06d+00:00 vm ramp: test message %d\n", int(d / 3600), int(d / 60) % 60, d % 60, frac, first + k > logf
      }
    }
  }'
}
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected/ { print $NF }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
