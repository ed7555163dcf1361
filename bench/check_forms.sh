#!/usr/bin/env bash
# The checker's speed on each log form it reads, printed as Markdown tables.
# Builds nothing: it times the checkers it is given.
#
# classic: rsyslog's traditional lines ("Dec 22 02:35:39 vm load: test
#   message N") and its RFC 3339 ones, LINES messages in 10 bursts (a
#   report beside the log, and another program's line every 97 lines),
#   read by wc -l and by each checker with and without -r, on CPUs 0,1 and
#   on CPU 0. Everything takes turns in each round, the order shifting by
#   one each round; shown are medians with min and max, and the median of
#   the per-round ratios of the second checker's time over the first's.
# callgrind: instructions (valgrind --tool=callgrind, both threads) of each
#   checker on the same classic logs, with and without -r, runs times each.
# forms: the same messages in each form the checker reads, without another
#   program's lines: RFC 3339 ("2026-12-22T02:35:39.131566+00:00 vm load:
#   test message N"), RFC 5424 as rsyslog's RSYSLOG_SyslogProtocol23Format
#   writes it ("<134>1 2026-12-22T02:35:39.131566+00:00 vm load - - -  test
#   message N"), as syslog-ng writes it ("<140>1 ... vm load - - [meta
#   sequenceId="N"] test message N"), the same with its length before it
#   ("88 <140>1 ...", as syslog-ng's syslog() destination sends it over
#   TCP, saved byte for byte), journalctl -o json entries (JSON LINES of
#   them, of a real entry's fields) and "journal", JSON entries as a real
#   journal's are (bench/journal_sample.json's, see make_log), each read
#   by wc -l and by
#   each checker without -r: per line, the wall time on CPUs 0,1 (median of
#   ROUNDS, the cases taking turns) and the instructions (callgrind, both
#   threads, median of RUNS), and each checker's instructions over its own
#   on RFC 3339. ("rfc5424" is the old name of this part.)
# journal: a real journal of ENTRIES messages, sent by syslog-burst -b 0
#   -n ENTRIES/100 -s 0 to a private systemd-journald of tests/lib (rate
#   limit off); journalctl -o json and -o short-iso-precise to /dev/null,
#   the same piped into the checker, and the checker reading each saved
#   output, on CPUs 0,1 and unpinned. Needs root or user namespaces.
#
# usage: bench/check_forms.sh [-p PARTS] [-n LINES] [-j JSON] [-e ENTRIES]
#          [-R ROUNDS] [-C RUNS] [-f FOLDER] [-s SYSLOG-BURST] CHECKER
#          [OTHER-CHECKER]
#   PARTS    comma-separated, of classic, callgrind, forms, journal
#            (default classic,callgrind,forms; journal needs -s)
#   LINES    messages of each generated log (default 1000000)
#   JSON     messages of the generated JSON log of forms (default LINES / 10:
#            an entry is ten times a line's bytes)
#   ENTRIES  messages sent to the journal (default LINES, a multiple of 100)
#   ROUNDS   timed rounds (default 9); RUNS callgrind runs (default 3)
#   FOLDER   where the generated logs are made (default /dev/shm); the
#            journal and its outputs are in the private scratch folder
#   CHECKER  the checker after a change; OTHER-CHECKER the one before it,
#            columns "before" and "after" (with one checker, only "after")
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
parts=classic,callgrind,forms
lines=1000000
json_lines=
entries=
rounds=9
runs=3
folder=/dev/shm
tool=
original_args=("$@")
while getopts p:n:j:e:R:C:f:s: option; do
  case $option in
    p) parts=${OPTARG//rfc5424/forms} ;;
    n) lines=$OPTARG ;;
    j) json_lines=$OPTARG ;;
    e) entries=$OPTARG ;;
    R) rounds=$OPTARG ;;
    C) runs=$OPTARG ;;
    f) folder=$OPTARG ;;
    s) tool=$(realpath "$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: bench/check_forms.sh [-p PARTS] [-n LINES] [-j JSON] [-e ENTRIES] [-R ROUNDS] [-C RUNS] [-f FOLDER] [-s SYSLOG-BURST] CHECKER [OTHER-CHECKER]" >&2
  exit 2
fi
entries=${entries:-$lines}
json_lines=${json_lines:-$((lines / 10))}
# checkers[0] is the one before (when given), the last the one after.
checkers=()
names=()
if [ "$#" = 2 ]; then
  checkers+=("$(realpath "$2")")
  names+=(before)
fi
checkers+=("$(realpath "$1")")
names+=(after)
want() { [[ ,$parts, == *,$1,* ]]; }

if want journal; then
  [ -n "$tool" ] || {
    echo "the journal part needs -s path/to/syslog-burst" >&2
    exit 2
  }
  . "$top/tests/lib/private_daemon.sh"
  . "$top/tests/lib/journald.sh"
  # Re-runs this script in a private mount namespace.
  enter_private_dev "${original_args[@]}"
  # The library's clean-up, which must run to the end even where one step
  # fails.
  trap 'set +e; stop_daemon; rm -rf --one-file-system "$work"' EXIT
  scratch=$work
else
  . "$top/tests/lib/read.sh"
  scratch=$(mktemp -d -p "$folder" check_forms.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
fi

# us COMMAND...: wall-clock microseconds of one run of COMMAND, its output
# discarded.
us() {
  local start=${EPOCHREALTIME/./} end
  "$@" >/dev/null 2>&1 || true
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

# stats NUMBER...: "median min max".
stats() {
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -g)
  echo "$(median "$@") $(head -1 <<<"$sorted") $(tail -1 <<<"$sorted")"
}

# ms MICROSECONDS...: "median ms (min-max)".
ms() {
  local m lo hi
  read -r m lo hi <<<"$(stats "$@")"
  awk -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "%.1f (%.1f-%.1f)", m / 1e3, lo / 1e3, hi / 1e3 }'
}

# per_line MICROSECONDS LINES: nanoseconds a line.
per_line() { awk -v t="$1" -v l="$2" 'BEGIN { printf "%.1f", t * 1000 / l }'; }

# rate MICROSECONDS LINES: lines a second.
rate() { awk -v t="$1" -v l="$2" 'BEGIN { printf "%.0f", l * 1e6 / t }'; }

# make_report FILE TOTAL BURSTS: the tool's report of BURSTS equal bursts.
make_report() {
  awk -v n="$2" -v b="$3" 'BEGIN {
    for (k = 1; k <= b; k++) {
      printf "%d messages sent in burst, total %d messages sent\n", n / b, k * n / b
      if (k < b) printf "%d iteration(s) remain; sleeping 1 sec.\n", b - k
    }
  }' >"$1"
}

# make_log FILE FORM LINES [OTHERS]: messages 1..LINES in FORM (traditional,
# rfc3339, rfc5424, syslog-ng, syslog-ng-framed, json, journal), about 30000 a
# second, with another program's line every 97 (OTHERS 0: none). journal:
# the entries of bench/journal_sample.json in turn, each with its message's
# number and its __REALTIME_TIMESTAMP made the message's (the sample is a
# real journal's: systemd-journald of tests/lib, syslog-burst run in a unit
# of its own, 23 fields of about 850 bytes an entry, in journalctl's order,
# which differs from entry to entry).
make_log() {
  if [ "$2" = journal ]; then
    awk -v n="$3" -v others="${4:-1}" '{ sample[count++] = $0 }
      function entry(i, ident, text,   e) {
        e = sample[(i - 1) % count]
        sub(/"MESSAGE":"test message [0-9]+"/, "\"MESSAGE\":\"" text "\"", e)
        sub(/"__REALTIME_TIMESTAMP":"[0-9]+"/, "\"__REALTIME_TIMESTAMP\":\"" 1797934343918757 + int(i * 1000000 / 30000) "\"", e)
        if (ident != "load") sub(/"SYSLOG_IDENTIFIER":"load"/, "\"SYSLOG_IDENTIFIER\":\"" ident "\"", e)
        print e
      }
      END {
        for (i = 1; i <= n; i++) {
          if (others && i % 97 == 0) entry(i, "CRON", "(root) CMD (run-parts /etc/cron.hourly)")
          entry(i, "load", "test message " i)
        }
      }' "$top/bench/journal_sample.json" >"$1"
    cat "$1" >/dev/null
    return
  fi
  awk -v form="$2" -v n="$3" -v others="${4:-1}" 'function stamp(i,   us, s) {
      us = int(i * 1000000 / 30000) + 131566
      s = 39 + int(us / 1000000)
      if (form == "traditional") return sprintf("Dec 22 02:%02d:%02d", 35 + int(s / 60) % 24, s % 60)
      return sprintf("2026-12-22T02:%02d:%02d.%06d+00:00", 35 + int(s / 60) % 24, s % 60, us % 1000000)
    }
    # A journal entry as journalctl -o json writes one, of a real entry
    # of the tool'"'"'s fields (tests/check/fixtures/journal_json.log).
    function entry(i, ident, pid, text,   us) {
      us = 1797934343918757 + int(i * 1000000 / 30000)
      printf "{\"SYSLOG_IDENTIFIER\":\"%s\",\"_GID\":\"0\",\"MESSAGE\":\"%s\",", ident, text
      printf "\"_EXE\":\"/usr/bin/syslog-burst\",\"_SOURCE_REALTIME_TIMESTAMP\":\"%d\",", us - 42
      printf "\"PRIORITY\":\"5\",\"_MACHINE_ID\":\"3d1219c7c4c5404aaa1f6d2a48adfda4\","
      printf "\"__CURSOR\":\"s=6275d6ac05aa43f497252d0668774dde;i=%x;b=c8a32d451e58438f88f2d6cae1aa7a7f;", i
      printf "m=%x;t=%x;x=1f986011c99e182f\",\"_HOSTNAME\":\"vm\",", 789422371 + i * 33, us
      printf "\"_CMDLINE\":\"syslog-burst -b 0 -t load -n 10000 -s 0\",\"_PID\":\"%d\",", pid
      printf "\"__MONOTONIC_TIMESTAMP\":\"%d\",\"_BOOT_ID\":\"c8a32d451e58438f88f2d6cae1aa7a7f\",", 789422371 + i * 33
      printf "\"_RUNTIME_SCOPE\":\"system\",\"__REALTIME_TIMESTAMP\":\"%d\",\"_UID\":\"0\",", us
      printf "\"SYSLOG_TIMESTAMP\":\"Dec 22 10:12:23 \",\"_TRANSPORT\":\"syslog\","
      printf "\"_CAP_EFFECTIVE\":\"1fffeffffff\",\"_COMM\":\"syslog-burst\"}\n"
    }
    function line(i, ident, text) {
      if (form == "rfc5424") printf "<134>1 %s vm %s - - -  %s\n", stamp(i), ident, text
      else if (form == "syslog-ng") printf "<140>1 %s vm %s - - [meta sequenceId=\"%d\"] %s\n", stamp(i), ident, i, text
      else if (form == "syslog-ng-framed") {
        framed = sprintf("<140>1 %s vm %s - - [meta sequenceId=\"%d\"] %s", stamp(i), ident, i, text)
        printf "%d %s\n", length(framed), framed
      }
      else if (form == "json") entry(i, ident, ident == "load" ? 21144 : 123, text)
      else printf "%s vm %s: %s\n", stamp(i), ident, text
    }
    BEGIN {
      for (i = 1; i <= n; i++) {
        if (others && i % 97 == 0) line(i, "CRON[123]", "(root) CMD (run-parts /etc/cron.hourly)")
        line(i, "load", "test message " i)
      }
    }' >"$1"
  cat "$1" >/dev/null
}

# result_of CHECKER ARGS...: the checker's result and received lines.
result_of() {
  "$@" | grep -E '^(received|result):' | tr '\n' ' '
}

# check_alike LOG REPORT [MESSAGES]: each checker must find every message
# of LOG (LINES of them, or MESSAGES), with and without the report; the bench
# is void otherwise.
check_alike() {
  local k got want n=${3:-$lines}
  want="received: $n messages, numbers 1 to $n (0 folded by repeat reduction in 0 lines) result: ok "
  for k in "${!checkers[@]}"; do
    for report in "" "$2"; do
      if [ -n "$report" ]; then
        got=$(result_of "${checkers[$k]}" -t load -r "$report" "$1")
      else
        got=$(result_of "${checkers[$k]}" -t load "$1")
      fi
      if [ "$got" != "$want" ]; then
        echo "${names[$k]} checker on $1 ${report:+with -r}: '$got', not '$want'" >&2
        exit 1
      fi
    done
  done
}

# run_case CASE CPUS LOG REPORT: one timed run of CASE, "wc" or
# "K|MODE" (checker index K, MODE "r" with the report or "-" without).
run_case() {
  local who mode args=(-t load)
  if [ "$1" = wc ]; then
    us taskset -c "$2" wc -l "$3"
    return
  fi
  IFS='|' read -r who mode <<<"$1"
  [ "$mode" = r ] && args+=(-r "$4")
  us taskset -c "$2" "${checkers[$who]}" "${args[@]}" "$3"
}

# time_form NAME LOG REPORT LINES: the rows of one log, per CPU set and mode.
time_form() {
  local name=$1 log=$2 report=$3 n=$4 cpus cases k mode r i c m lo hi
  cases=(wc)
  for k in "${!checkers[@]}"; do cases+=("$k|-" "$k|r"); done
  for cpus in 0,1 0; do
    local -A times=()
    for ((r = 0; r < rounds; r++)); do
      for ((i = 0; i < ${#cases[@]}; i++)); do
        c=${cases[$(((i + r) % ${#cases[@]}))]}
        times[$c]+="$(run_case "$c" "$cpus" "$log" "$report") "
      done
    done
    for mode in - r; do
      local row wc_median
      # shellcheck disable=SC2086
      wc_median=$(median ${times[wc]})
      # shellcheck disable=SC2086
      row="| $name | $cpus | $([ "$mode" = r ] && echo yes || echo no) | $(ms ${times[wc]}) |"
      for k in "${!checkers[@]}"; do
        local m
        # shellcheck disable=SC2086
        m=$(median ${times[$k|$mode]})
        # shellcheck disable=SC2086
        row+=" $(ms ${times[$k|$mode]}) | $(per_line "$m" "$n") | $(awk -v w="$wc_median" -v c="$m" 'BEGIN { printf "%.2f", w / c }') |"
      done
      if [ "${#checkers[@]}" = 2 ]; then
        local before after ratios=()
        read -ra before <<<"${times[0|$mode]}"
        read -ra after <<<"${times[1|$mode]}"
        for ((i = 0; i < rounds; i++)); do
          ratios+=("$(awk -v a="${after[$i]}" -v b="${before[$i]}" 'BEGIN { printf "%.3f", a / b }')")
        done
        read -r m lo hi <<<"$(stats "${ratios[@]}")"
        row+=" $m ($lo-$hi) |"
      fi
      echo "$row"
    done
  done
}

time_header() {
  local header="| log | CPUs | -r | wc -l, ms |" rule="| --- | --- | --- | --- |" k
  for k in "${!checkers[@]}"; do
    header+=" ${names[$k]}, ms | ${names[$k]}, ns/line | ${names[$k]} vs wc -l |"
    rule+=" --- | --- | --- |"
  done
  if [ "${#checkers[@]}" = 2 ]; then
    header+=" after / before, per round |"
    rule+=" --- |"
  fi
  echo "$header"
  echo "$rule"
}

# instructions CHECKER ARGS...: the instructions callgrind counts for one run.
instructions() {
  local out=$scratch/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1 || true
  awk '/^(summary|totals):/ { print $2; exit }' "$out"
  rm -f "$out"
}

# count_form NAME LOG REPORT LINES: the callgrind rows of one log.
count_form() {
  local name=$1 log=$2 report=$3 n=$4 mode k j args row m lo hi
  for mode in - r; do
    local -a medians=()
    row="| $name | $([ "$mode" = r ] && echo yes || echo no) |"
    for k in "${!checkers[@]}"; do
      local counts=()
      args=(-t load)
      [ "$mode" = r ] && args+=(-r "$report")
      for ((j = 0; j < runs; j++)); do
        counts+=("$(instructions "${checkers[$k]}" "${args[@]}" "$log")")
      done
      read -r m lo hi <<<"$(stats "${counts[@]}")"
      medians+=("$m")
      row+=" $(awk -v m="$m" -v lo="$lo" -v hi="$hi" 'BEGIN { printf "%.2fM (%.2fM-%.2fM)", m / 1e6, lo / 1e6, hi / 1e6 }') | $(awk -v m="$m" -v l="$n" 'BEGIN { printf "%.1f", m / l }') |"
    done
    if [ "${#checkers[@]}" = 2 ]; then
      row+=" $(awk -v a="${medians[1]}" -v b="${medians[0]}" 'BEGIN { printf "%+.2f%%", (a / b - 1) * 100 }') |"
    fi
    echo "$row"
  done
}

count_header() {
  local header="| log | -r |" rule="| --- | --- |" k
  for k in "${!checkers[@]}"; do
    header+=" ${names[$k]}, instructions (median, min-max of $runs) | ${names[$k]}, per line |"
    rule+=" --- | --- |"
  done
  if [ "${#checkers[@]}" = 2 ]; then
    header+=" after vs before |"
    rule+=" --- |"
  fi
  echo "$header"
  echo "$rule"
}

for k in "${!checkers[@]}"; do echo "${names[$k]}: ${checkers[$k]}"; done
echo

if want classic || want callgrind; then
  report=$scratch/classic.report
  make_report "$report" "$lines" 10
  for form in traditional rfc3339; do
    make_log "$scratch/$form.log" "$form" "$lines"
    check_alike "$scratch/$form.log" "$report"
  done
  total=$(wc -l <"$scratch/traditional.log")
  if want classic; then
    echo "Classic forms, $lines messages in 10 bursts ($total lines), $rounds rounds:"
    echo
    time_header
    for form in traditional rfc3339; do
      time_form "$form" "$scratch/$form.log" "$report" "$total"
    done
    echo
  fi
  if want callgrind; then
    echo "Instructions (callgrind, both threads), $lines messages ($total lines):"
    echo
    count_header
    for form in traditional rfc3339; do
      count_form "$form" "$scratch/$form.log" "$report" "$total"
    done
    echo
  fi
  rm -f "$scratch/traditional.log" "$scratch/rfc3339.log"
fi

if want forms; then
  echo "Per line, by form: each log its form's messages alone ($lines, JSON $json_lines), no -r;" \
    "wall time on CPUs 0,1, median of $rounds rounds; instructions (callgrind, both threads), median of $runs:"
  echo
  header="| form | bytes a line | wc -l, ns | wc -l, instructions |"
  rule="| --- | --- | --- | --- |"
  for k in "${!checkers[@]}"; do
    header+=" ${names[$k]}, ns | ${names[$k]}, instructions | ${names[$k]} vs its rfc3339 |"
    rule+=" --- | --- | --- |"
  done
  if [ "${#checkers[@]}" = 2 ]; then
    header+=" after vs before, instructions |"
    rule+=" --- |"
  fi
  echo "$header"
  echo "$rule"
  declare -A rfc3339_instructions=()
  for form in rfc3339 rfc5424 syslog-ng syslog-ng-framed json journal; do
    n=$lines
    [ "$form" = json ] || [ "$form" = journal ] && n=$json_lines
    log=$scratch/$form.log
    report=$scratch/$form.report
    make_report "$report" "$n" 10
    make_log "$log" "$form" "$n" 0
    check_alike "$log" "$report" "$n"
    cases=(wc)
    for k in "${!checkers[@]}"; do cases+=("$k|-"); done
    declare -A times=()
    for ((r = 0; r < rounds; r++)); do
      for ((i = 0; i < ${#cases[@]}; i++)); do
        c=${cases[$(((i + r) % ${#cases[@]}))]}
        times[$c]+="$(run_case "$c" 0,1 "$log" "$report") "
      done
    done
    counts=()
    for ((j = 0; j < runs; j++)); do counts+=("$(instructions wc -l "$log")"); done
    # shellcheck disable=SC2086
    row="| $form | $(($(stat -c %s "$log") / n)) | $(per_line "$(median ${times[wc]})" "$n") | $(awk -v m="$(median "${counts[@]}")" -v l="$n" 'BEGIN { printf "%.1f", m / l }') |"
    medians=()
    for k in "${!checkers[@]}"; do
      counts=()
      for ((j = 0; j < runs; j++)); do
        counts+=("$(instructions "${checkers[$k]}" -t load "$log")")
      done
      m=$(awk -v m="$(median "${counts[@]}")" -v l="$n" 'BEGIN { printf "%.1f", m / l }')
      medians+=("$m")
      [ "$form" = rfc3339 ] && rfc3339_instructions[$k]=$m
      # shellcheck disable=SC2086
      row+=" $(per_line "$(median ${times[$k|-]})" "$n") | $m | $(awk -v a="$m" -v b="${rfc3339_instructions[$k]}" 'BEGIN { printf "%.2f", a / b }') |"
    done
    if [ "${#checkers[@]}" = 2 ]; then
      row+=" $(awk -v a="${medians[1]}" -v b="${medians[0]}" 'BEGIN { printf "%+.1f%%", (a / b - 1) * 100 }') |"
    fi
    echo "$row"
    unset times
    rm -f "$log"
  done
  echo
fi

if want journal; then
  check=${checkers[-1]}
  ((entries % 100 == 0)) || {
    echo "ENTRIES must be a multiple of 100" >&2
    exit 2
  }
  start_journald 0 0
  report=$scratch/journal.report
  sent_start=${EPOCHREALTIME/./}
  "$tool" -b 0 -t load -n $((entries / 100)) -s 0 >"$report"
  sent_end=${EPOCHREALTIME/./}
  # One client's datagrams are written in order: the last one there, all
  # are. journald is stopped before the timing, so that it takes no CPU.
  last="test message $entries"
  deadline=$((${EPOCHREALTIME/./} + 120000000))
  until [ "$(journalctl --directory="$journal_dir" --no-pager -q -t load -n 1 -o cat)" = "$last" ]; do
    ((${EPOCHREALTIME/./} < deadline)) || {
      echo "journald did not write '$last' within 2 minutes" >&2
      exit 1
    }
    sleep 0.5
  done
  stop_daemon
  jc() { journalctl --directory="$journal_dir" --no-pager -q "$@"; }
  jc -o json >"$scratch/journal.json"
  jc -o short-iso-precise >"$scratch/journal.short"
  for out in json short; do
    got=$(result_of "$check" -t load -r "$report" "$scratch/journal.$out")
    want="received: $entries messages, numbers 1 to $entries (0 folded by repeat reduction in 0 lines) result: ok "
    if [ "$got" != "$want" ]; then
      echo "checker on journal.$out: '$got', not '$want'" >&2
      exit 1
    fi
  done
  # pipe CPUS FORM [CHECKER-ARGS...]: journalctl into the checker.
  pipe() {
    local cpus=$1 form=$2
    shift 2
    taskset -c "$cpus" journalctl --directory="$journal_dir" --no-pager -q -o "$form" |
      taskset -c "$cpus" "$check" -t load "$@" >/dev/null
  }
  json_lines=$(wc -l <"$scratch/journal.json")
  short_lines=$(wc -l <"$scratch/journal.short")
  echo "Journal: $entries messages sent in $(report_bursts "$report") bursts in $(((sent_end - sent_start) / 1000)) ms;" \
    "$json_lines entries, $(du -m "$scratch/journal.json" | cut -f1) MiB of JSON, $(du -m "$scratch/journal.short" | cut -f1) MiB of short-iso-precise; $rounds rounds:"
  echo
  echo "| CPUs | reader | lines | ms, median (min-max) | lines per second (median) | vs journalctl alone |"
  echo "| --- | --- | --- | --- | --- | --- |"
  all=0-$(($(nproc) - 1))
  for cpus in 0,1 "$all"; do
    cases=(jc-json pipe-json pipe-json-r file-json file-json-r jc-short pipe-short pipe-short-r file-short file-short-r)
    declare -A times=()
    for ((r = 0; r < rounds; r++)); do
      for ((i = 0; i < ${#cases[@]}; i++)); do
        c=${cases[$(((i + r) % ${#cases[@]}))]}
        case $c in
          jc-json) t=$(us taskset -c "$cpus" journalctl --directory="$journal_dir" --no-pager -q -o json) ;;
          jc-short) t=$(us taskset -c "$cpus" journalctl --directory="$journal_dir" --no-pager -q -o short-iso-precise) ;;
          pipe-json) t=$(us pipe "$cpus" json) ;;
          pipe-json-r) t=$(us pipe "$cpus" json -r "$report") ;;
          pipe-short) t=$(us pipe "$cpus" short-iso-precise) ;;
          pipe-short-r) t=$(us pipe "$cpus" short-iso-precise -r "$report") ;;
          file-json) t=$(us taskset -c "$cpus" "$check" -t load "$scratch/journal.json") ;;
          file-json-r) t=$(us taskset -c "$cpus" "$check" -t load -r "$report" "$scratch/journal.json") ;;
          file-short) t=$(us taskset -c "$cpus" "$check" -t load "$scratch/journal.short") ;;
          file-short-r) t=$(us taskset -c "$cpus" "$check" -t load -r "$report" "$scratch/journal.short") ;;
        esac
        times[$c]+="$t "
      done
    done
    for c in "${cases[@]}"; do
      case $c in
        *-json*) n=$json_lines form=json alone=jc-json ;;
        *) n=$short_lines form=short-iso-precise alone=jc-short ;;
      esac
      case $c in
        jc-*) reader="journalctl -o $form > /dev/null" ;;
        pipe-*) reader="journalctl -o $form \\| syslog-burst-check -t load" ;;
        file-*) reader="syslog-burst-check -t load (the saved $form)" ;;
      esac
      [[ $c == *-r ]] && reader+=" -r"
      # shellcheck disable=SC2086
      m=$(median ${times[$c]})
      # shellcheck disable=SC2086
      jm=$(median ${times[$alone]})
      # shellcheck disable=SC2086
      echo "| $cpus | $reader | $n | $(ms ${times[$c]}) | $(rate "$m" "$n") | $(awk -v j="$jm" -v c="$m" 'BEGIN { printf "%.2f", j / c }') |"
    done
    unset times
  done
  echo
fi
