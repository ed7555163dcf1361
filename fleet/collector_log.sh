#!/usr/bin/env bash
# This run's part of a collector's log, run on the collector host by
# fleet/burst.yml: where the log ends before the burst (mark), until it has
# stopped growing after it (wait), and what was written after the mark
# (part), so that a log that still holds earlier runs' lines is checked for
# this run's alone, and only those are fetched.
#
# One rotation between mark and part is followed:
#  - the log renamed and a new one made (logrotate's default, rsyslog told by
#    HUP): the old file is found in the log's folder by its inode and its
#    bytes before the mark, and read from the mark on, then the new log
#    whole;
#  - the log truncated in place (copytruncate), found by its size or by its
#    last bytes before the mark no longer being what they were: the log is
#    read whole (what the copy took after the mark is not looked for).
# A renamed log whose old file is no longer in the folder (compressed at
# once, or removed) fails: this run's lines before the rotation are gone.
#
# usage: collector_log.sh mark LOG
#          prints the mark: SIZE INODE DEVICE SUM (a checksum of up to the
#          last 4096 bytes before SIZE); "0 - - -" when there is no LOG.
#        collector_log.sh wait QUIET LOG MARK... [HOST IDENT TOTAL]...
#          returns once LOG and the old file of a rotation, together, have
#          not grown for QUIET seconds, or once they pause with every
#          sender's TOTAL lines (" HOST IDENT:") in the part.
#        collector_log.sh part LOG OUT MARK...
#          writes what was written after the mark into OUT (given the owner
#          of OUT's folder, so that who made the folder can fetch it), and
#          prints one line for each file read, in order.
set -euo pipefail

die() {
  echo "collector_log.sh: $*" >&2
  exit 2
}

# The checksum of up to the last 4096 bytes of FILE before byte SIZE. tail
# is told apart from head's early end, which may kill it.
tail_sum() {
  local file=$1 size=$2 n
  n=$((size < 4096 ? size : 4096))
  { tail -c +$((size - n + 1)) -- "$file" 2>/dev/null || :; } | head -c "$n" | cksum | cut -d ' ' -f 1,2 |
    tr ' ' :
}

# SIZE INODE DEVICE of FILE (following a link), or nothing.
file_stat() { stat -L -c '%s %i %d' -- "$1" 2>/dev/null || :; }

# The folder the log's rotated files are in.
log_folder() { dirname -- "$(readlink -f -- "$1" 2>/dev/null || printf '%s' "$1")"; }

mark() {
  local log=$1 size inode device
  read -r size inode device < <(file_stat "$log") || :
  if [ -z "${size:-}" ]; then
    echo "0 - - -"
  else
    echo "$size $inode $device $(tail_sum "$log" "$size")"
  fi
}

# old_file LOG SIZE INODE DEVICE SUM: the file of that inode in LOG's
# folder, other than LOG itself, that still holds the mark's last bytes (a
# number freed with the old file may be another file's since).
old_file() {
  local log=$1 size=$2 inode=$3 device=$4 sum=$5 found
  found=$(find "$(log_folder "$log")" -mindepth 1 -maxdepth 1 -xdev -type f -inum "$inode" -print -quit 2>/dev/null) ||
    :
  [ -n "$found" ] && [ "$(stat -c %d -- "$found" 2>/dev/null)" = "$device" ] &&
    [ "$(stat -c %s -- "$found")" -ge "$size" ] && [ "$(tail_sum "$found" "$size")" = "$sum" ] && echo "$found"
  return 0
}

# What part reads, in order: the files in $plan_files, each from the byte
# in $plan_from (1 for all of it), and a line on each in $plan_notes.
# Status 1 when a rotation's old file is gone.
plan_files=()
plan_from=()
plan_notes=()
plan() {
  plan_files+=("$1")
  plan_from+=("$2")
  plan_notes+=("$1 $3")
}

make_plan() {
  local log=$1 size=$2 inode=$3 device=$4 sum=$5 now_size='' now_inode='' now_device='' old
  read -r now_size now_inode now_device < <(file_stat "$log") || :
  if [ "$inode" = - ]; then
    [ -z "$now_size" ] || plan "$log" 1 "whole (made during the run)"
    return 0
  fi
  if [ "$now_inode" = "$inode" ] && [ "$now_device" = "$device" ]; then
    if [ "$now_size" -ge "$size" ] && [ "$(tail_sum "$log" "$size")" = "$sum" ]; then
      plan "$log" $((size + 1)) "from byte $size"
    else
      plan "$log" 1 "whole (truncated during the run: $now_size bytes, $size at the mark)"
    fi
    return 0
  fi
  old=$(old_file "$log" "$size" "$inode" "$device" "$sum")
  if [ -z "$old" ]; then
    echo "collector_log.sh: $log was rotated during the run, and its old file (inode $inode) is no longer in $(log_folder "$log"): this run's lines before the rotation are gone (keep the rotated file uncompressed until the next rotation, as logrotate's delaycompress does)" >&2
    return 1
  fi
  plan "$old" $((size + 1)) "from byte $size (renamed during the run)"
  [ -z "$now_size" ] || plan "$log" 1 "whole (made during the run)"
}

# part_stream: the plan's files, each from its byte, one after the other.
part_stream() {
  local i
  for i in "${!plan_files[@]}"; do
    tail -c +"${plan_from[i]}" -- "${plan_files[i]}"
  done
}

part() {
  local log=$1 out=$2
  shift 2
  [ "$#" = 4 ] || die "part takes LOG OUT and the mark's four fields"
  make_plan "$log" "$@" || exit 1
  : >"$out"
  chown --reference="$(dirname -- "$out")" -- "$out" 2>/dev/null || :
  part_stream >>"$out"
  [ "${#plan_notes[@]}" = 0 ] || printf '%s\n' "${plan_notes[@]}"
}

# The bytes of LOG and of a rotation's old file, together.
total_size() {
  local log=$1 mark_size=$2 inode=$3 device=$4 sum=$5 size now_inode='' old total=0
  read -r size now_inode _ < <(file_stat "$log") || :
  total=${size:-0}
  if [ "$inode" != - ] && [ "$now_inode" != "$inode" ]; then
    old=$(old_file "$log" "$mark_size" "$inode" "$device" "$sum")
    [ -z "$old" ] || total=$((total + $(stat -c %s -- "$old")))
  fi
  echo "$total"
}

# all_arrived LOG MARK(4 fields) HOST IDENT TOTAL...: the part holds, for
# each sender, TOTAL lines with " HOST IDENT:" or more (one pass of grep
# over it for all).
all_arrived() {
  local log=$1 mark=("$2" "$3" "$4" "$5") patterns=() count key
  local -A want=() got=()
  shift 5
  [ "$#" -ge 3 ] || return 1
  while [ "$#" -ge 3 ]; do
    want[" $1 $2:"]=$3
    patterns+=(-e " $1 $2:")
    shift 3
  done
  plan_files=()
  plan_from=()
  plan_notes=()
  make_plan "$log" "${mark[@]}" 2>/dev/null || return 1
  while read -r count key; do
    got[" $key"]=$count
  done < <(part_stream | LC_ALL=C grep -o -F "${patterns[@]}" | awk '{ n[$0]++ } END { for (k in n) print n[k], k }')
  for key in "${!want[@]}"; do
    [ "${got[$key]:-0}" -ge "${want[$key]}" ] || return 1
  done
}

# wait QUIET LOG MARK(4 fields) [HOST IDENT TOTAL]...: looks every half
# second at the bytes of LOG and of a rotation's old file; returns once they
# have not changed for QUIET seconds, or, where the senders are given, once
# they pause and every sender's lines are in.
wait_quiet() {
  local quiet=$1 last=-1 size unchanged=0 counted=-1
  [ "$#" -ge 6 ] && [ $((($# - 6) % 3)) = 0 ] ||
    die "wait takes QUIET LOG, the mark's four fields and HOST IDENT TOTAL for each sender"
  [[ $quiet =~ ^[0-9]+$ ]] || die "QUIET is a number of seconds"
  shift
  while :; do
    size=$(total_size "$1" "$2" "$3" "$4" "$5")
    if [ "$size" != "$last" ]; then
      last=$size
      unchanged=0
    else
      unchanged=$((unchanged + 1))
      [ "$unchanged" -ge $((quiet * 2)) ] && return 0
      if [ "$counted" != "$size" ]; then
        counted=$size
        all_arrived "$@" && return 0
      fi
    fi
    sleep 0.5
  done
}

case "${1:-}" in
  mark) [ "$#" = 2 ] || die "usage: collector_log.sh mark LOG"; mark "$2" ;;
  wait) shift; wait_quiet "$@" ;;
  part) shift; [ "$#" -ge 2 ] || die "usage: collector_log.sh part LOG OUT MARK..."; part "$@" ;;
  *) die "usage: collector_log.sh mark|wait|part ..." ;;
esac
