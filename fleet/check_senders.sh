#!/usr/bin/env bash
# Checks a collector's log against every sender of a fleet run: waits until
# each sender's messages are in (or the log has stopped growing), then gives
# one block per sender, "sender HOST IDENT:" and the checker's summary, and
# a last line "overall result: ok" (or loss, or mismatch).
# SENDERS has one sender a line: HOST IDENT REPORT [MAX_IDENTICAL], HOST as
# the log's lines carry it, REPORT that sender's syslog-burst output.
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

# report_total REPORT: the total of a report's last burst line.
report_total() { sed -n 's/.* total \(-\{0,1\}[0-9]*\) messages sent$/\1/p' "$1" | tail -n 1; }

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
# "overall result: ...".
check_senders() {
  "$check" "${json[@]}" --senders "$senders" "$log"
}

[ -r "$log" ] || { echo "check_senders.sh: cannot read $log" >&2; exit 2; }
wait_for_arrival
check_senders
