#!/usr/bin/env bash
# syslog-burst-check next to wc -l over logs of every size and number width,
# on one CPU and on two: rsyslog's traditional format as check_speed.sh
# writes it, numbered from a given first number on (wrapping as the tool's
# 32-bit numbers do), so that the numbers have from 1 to 10 digits and a
# sign. The logs are made in a scratch folder (default /dev/shm; the 50M-line
# one is about 2.3 GB) one at a time and deleted after. Each program reads
# each log rounds times (default 5, 3 for 50M lines), taking turns; shown
# are the medians (the checker's also per line) and the median of the
# per-round ratios (wc time over the checker's). The 100-line log is
# read 200 times a round, and its row gives microseconds per run and the
# page faults of one run. Further checkers (another build, say one from
# before a change) take their turns in the same rounds, in columns of their
# own.
# usage: bench/check_scale.sh path/to/syslog-burst-check [rounds] [folder] [other-checker ...]
set -euo pipefail
checkers=("$1")
rounds=${2:-5}
folder=${3:-/dev/shm}
checkers+=("${@:4}")
log=$(mktemp -p "$folder" check_scale.XXXXXX)
trap 'rm -f "$log"' EXIT

# make_log LINES FIRST: every 50th line a repeat line of the number before,
# every 97th a line of another program.
make_log() {
  awk -v n="$1" -v s="$2" 'function wrap(k) {
      if (k > 2147483647) k -= 4294967296
      if (k < -2147483648) k += 4294967296
      return k
    }
    BEGIN {
      for (i = 1; i <= n; i++) {
        k = wrap(s + i - 1)
        if (i % 50 == 0) printf "Dec 22 02:30:02 vm load: message repeated 2 times: [ test message %d]\n", wrap(k - 1)
        else if (i % 97 == 0) print "Dec 22 02:30:02 vm CRON[123]: (root) CMD (run-parts /etc/cron.hourly)"
        else printf "Dec 22 02:30:02 vm load: test message %d\n", k
      }
    }' >"$log"
  cat "$log" >/dev/null
}

# ns COUNT COMMAND...: wall-clock nanoseconds of COUNT runs of COMMAND.
ns() {
  local count=$1 start end
  shift
  start=$(date +%s%N)
  for ((r = 0; r < count; r++)); do
    "$@" >/dev/null 2>&1 || true
  done
  end=$(date +%s%N)
  echo $((end - start))
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Minor page faults of one run.
faults() { (/usr/bin/time -f %R "$@" 2>&1 >/dev/null || true) | tail -1; }

# row NAME LINES FIRST
row() {
  local name=$1 lines=$2 first=$3 cpus n repeat k
  make_log "$lines" "$first"
  n=$rounds
  ((lines >= 50000000 && n > 3)) && n=3
  repeat=1
  ((lines <= 1000)) && repeat=200
  for cpus in 0 0,1; do
    local w=() line
    local -A times=() ratios=()
    for ((r = 0; r < n; r++)); do
      local tw tc
      tw=$(ns "$repeat" taskset -c "$cpus" wc -l "$log")
      w+=("$tw")
      for k in "${!checkers[@]}"; do
        tc=$(ns "$repeat" taskset -c "$cpus" "${checkers[$k]}" -t load -i 2 "$log")
        times[$k]+="$tc "
        ratios[$k]+="$(awk -v w="$tw" -v c="$tc" 'BEGIN { printf "%.2f", w / c }') "
      done
    done
    local mw mc
    mw=$(median "${w[@]}")
    if ((repeat > 1)); then
      line="| $name | $cpus | $(awk -v t="$mw" -v r="$repeat" 'BEGIN { printf "%.0f us", t / r / 1000 }') (faults $(faults wc -l "$log")) |"
    else
      line="| $name | $cpus | $(awk -v t="$mw" 'BEGIN { printf "%.0f ms", t / 1e6 }') |"
    fi
    for k in "${!checkers[@]}"; do
      # shellcheck disable=SC2086
      mc=$(median ${times[$k]})
      if ((repeat > 1)); then
        line+=" $(awk -v t="$mc" -v r="$repeat" 'BEGIN { printf "%.0f us", t / r / 1000 }') (faults $(faults "${checkers[$k]}" -t load -i 2 "$log")) |"
      else
        line+=" $(awk -v t="$mc" 'BEGIN { printf "%.0f ms", t / 1e6 }') ($(awk -v t="$mc" -v l="$lines" 'BEGIN { printf "%.1f ns/line", t / l }')) |"
      fi
      # shellcheck disable=SC2086
      line+=" $(median ${ratios[$k]}) |"
    done
    echo "$line"
  done
}

header="| log | CPUs | wc -l, median |"
rule="| --- | --- | --- |"
for k in "${!checkers[@]}"; do
  header+=" checker $((k + 1)), median | speed vs wc -l, checker $((k + 1)) |"
  rule+=" --- | --- |"
done
for k in "${!checkers[@]}"; do
  echo "checker $((k + 1)): ${checkers[$k]}"
done
echo
echo "$header"
echo "$rule"
row "100 lines from 1" 100 1
row "1M lines from 1 (1-7 digits)" 1000000 1
row "10M lines from 1 (1-8 digits)" 10000000 1
row "50M lines from 1 (1-8 digits)" 50000000 1
row "10M lines from 1000000000 (10 digits)" 10000000 1000000000
row "10M lines from -2147483648 (negative, 10 digits)" 10000000 -2147483648
row "50M lines from 2130000000 (10 digits, wrapping to negative)" 50000000 2130000000
