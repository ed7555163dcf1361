#!/usr/bin/env bash
# Checks a collector's log against every sender of a fleet run: waits until
# each sender's messages are in (or the log has stopped growing), then gives
# one block per sender, "sender HOST IDENT:" and the checker's summary, and
# a last line "overall result: ok" (or loss, or mismatch).
# SENDERS has one sender a line: HOST IDENT REPORT [MAX_IDENTICAL], HOST as
# the log's lines carry it, REPORT that sender's syslog-burst output, or
# syslog-burst-ramp's. Where the reports are ramps', the checker gives each
# sender's steps in its block, and before the last line come the fleet's
# steps, each summed over the senders ("fleet step N: ..."), and its
# capacity: the highest step at which no sender lost a message.
# Exit status: 0 when every sender's messages arrived as sent, 1 on loss or
# mismatch, 2 when the checker could not read something.
# usage: check_senders.sh [-j] [-q SECONDS] CHECKER SENDERS LOG
set -euo pipefail

json=()
quiet=3
while getopts jq: option; do
  case "$option" in
    j) json=(-j) ;;
    q) quiet=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" = 3 ] || { echo "usage: check_senders.sh [-j] [-q SECONDS] CHECKER SENDERS LOG" >&2; exit 2; }
check=$1
senders=$2
log=$3

# report_total REPORT: the total of a report's last burst line; for a ramp's
# report, which has none, what its steps sent.
report_total() {
  local total
  total=$(sed -n 's/.* total \(-\{0,1\}[0-9]*\) messages sent$/\1/p' "$1" | tail -n 1)
  [ -n "$total" ] || total=$(ramp_sent "$1")
  echo "$total"
}

# ramp_sent REPORT: the sum of the sent counts of a ramp's step lines;
# nothing when it has none, as for a burst report without its total.
ramp_sent() {
  awk '/^step [0-9]+: rate [^,]*, start [^,]*, numbers [^,]*, sent [0-9]+,/ {
      sub(/.*, sent /, ""); sub(/,.*/, ""); sum += $0; steps++ }
    END { if (steps) printf "%.0f\n", sum }' "$1"
}

# all_arrived: every sender has as many lines in the log as it sent. A
# collector that folds repeats writes fewer: then the wait ends by quiet.
all_arrived() {
  local host ident report identical lines
  while read -r host ident report identical; do
    lines=$(grep -c -F -- " $host $ident:" "$log" 2>/dev/null) || true
    [ "${lines:-0}" -ge "$(report_total "$report")" ] || return 1
  done <"$senders"
}

# wait_for_arrival: until all_arrived, or the log's size has not changed for
# $quiet seconds (what is still missing then is lost).
wait_for_arrival() {
  local last=-1 size since=$SECONDS
  until all_arrived; do
    size=$(stat -c %s -- "$log" 2>/dev/null) || size=0
    if [ "$size" != "$last" ]; then
      last=$size
      since=$SECONDS
    elif [ $((SECONDS - since)) -ge "$quiet" ]; then
      return 0
    fi
    sleep 0.5
  done
}

# The checker reads the log once for every sender: one block a sender,
# "sender HOST IDENT:" and its summary, the senders' loss together, and
# "overall result: ...". Its text goes through fleet_steps, which adds the
# fleet's steps where the senders' blocks have any; its JSON is left as it is.
check_senders() {
  if [ "${#json[@]}" -gt 0 ]; then
    "$check" "${json[@]}" --senders "$senders" "$log"
  else
    "$check" --senders "$senders" "$log" | fleet_steps
  fi
}

# fleet_steps: the checker's text as it is, and where its senders' blocks
# have step lines (ramps' reports), before its last line "overall result:"
#   fleet: N senders, each step summed over them
#   fleet step K: rate R/s on N senders, offered N*R/s, sent S, received X, missing M: none lost
#   fleet capacity with N senders: R/s a sender, N*R/s offered (step K, ...)
# A step's senders may differ in rate (host vars): then "rate A/s to B/s",
# and offered is their sum. A step that lost names each sender that lost in
# it. The capacity is the highest offered rate of the steps that every
# sender sent in full (none cut) and in which no sender lost a message.
# Rates are counted in thousandths, as the checker gives them, so that sums
# are exact.
fleet_steps() {
  awk '
    function milli(text, parts) {
      sub(/\/s,$/, "", text)
      split(text, parts, ".")
      return parts[1] * 1000 + substr(parts[2] "000", 1, 3)
    }
    function rate(m, fraction) {
      fraction = sprintf("%03d", m % 1000)
      sub(/0+$/, "", fraction)
      return sprintf("%.0f", (m - m % 1000) / 1000) (fraction == "" ? "" : "." fraction)
    }
    /^sender / {
      sender = ""
      header = substr($0, 8, length($0) - 8)
    }
    /^overall result: / { last = $0; next }
    header != "" && /^step [0-9]+: rate [^,]*, sent [0-9]+, received [0-9]+, missing [0-9]+,/ {
      if (sender == "") {
        sender = ++senders
        name[sender] = header
        split(header, words, " ")
        host[sender] = words[1]
        hosts_of[words[1]]++
      }
      k = substr($2, 1, length($2) - 1) + 0
      if (k > steps) steps = k
      r = milli($4)
      in_step[k]++
      if (!(k in low) || r < low[k]) low[k] = r
      if (!(k in high) || r > high[k]) high[k] = r
      offered[k] += r
      sent[k] += $6
      received[k] += $8
      missing[k] += $10
      if ($NF == "cut") cut[k] = 1
      if ($10 + 0 > 0) lost[k] = lost[k] (lost[k] == "" ? "" : ", ") sender ":" ($10 + 0)
      print
      next
    }
    { print }
    function who(s) { return hosts_of[host[s]] > 1 ? name[s] : host[s] }
    function losers(list, n, i, parts, out, pair) {
      n = split(list, parts, ", ")
      out = ""
      for (i = 1; i <= n; i++) {
        split(parts[i], pair, ":")
        out = out (i > 1 ? ", " : "") who(pair[1]) " lost " pair[2]
      }
      return out
    }
    END {
      if (senders > 0) {
        printf "fleet: %d sender%s, each step summed over them\n", senders, senders == 1 ? "" : "s"
        best = 0
        for (k = 1; k <= steps; k++) {
          if (!(k in in_step)) continue
          printf "fleet step %d: rate %s/s%s on %s%d sender%s, offered %s/s, sent %.0f, received %.0f, missing %.0f%s: %s\n",
            k, rate(low[k]), low[k] == high[k] ? "" : " to " rate(high[k]) "/s",
            in_step[k] == senders ? "" : in_step[k] " of ", senders, senders == 1 ? "" : "s",
            rate(offered[k]), sent[k], received[k], missing[k], cut[k] ? ", cut" : "",
            (missing[k] > 0 ? losers(lost[k]) : "none lost")
          if (in_step[k] == senders && !cut[k] && missing[k] == 0 && (best == 0 || offered[k] > offered[best]))
            best = k
        }
        printf "fleet capacity with %d sender%s: ", senders, senders == 1 ? "" : "s"
        if (best == 0)
          print "none (a message was lost in every step that every sender sent in full)"
        else
          printf "%s/s%s a sender, %s/s offered (step %d, the highest at which no sender lost a message)\n",
            rate(low[best]), low[best] == high[best] ? "" : " to " rate(high[best]) "/s",
            rate(offered[best]), best
      }
      if (last != "") print last
    }'
}

[ -r "$log" ] || { echo "check_senders.sh: cannot read $log" >&2; exit 2; }
wait_for_arrival
check_senders
