# Sourced by the shell tests, the demo, the bench and the fixture capture:
# waiting for what a daemon or the tool does. None of these waits is an
# assertion: each ends, and the caller checks what it finds. Needs read.sh.
#
# Provided: wait_until SECONDS COMMAND..., wait_for_socket SOCKET [PID],
# wait_for_lines PATTERN FILE COUNT [SECONDS], and with $check (the checker):
# wait_for_checker LOG TAG FIELD WANT [COMMAND...], wait_for_messages LOG TAG
# COUNT, wait_for_highest LOG TAG NUMBER.

# The time in microseconds.
now_us() { echo "${EPOCHREALTIME/./}"; }

# wait_until SECONDS COMMAND...: COMMAND again and again until it succeeds,
# for at most SECONDS; status 1 when it never did.
wait_until() {
  local deadline=$(($(now_us) + $1 * 1000000))
  shift
  until "$@"; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wait_for_socket SOCKET [PID]: until SOCKET is there, for at most 10 seconds
# and, where PID is given, while PID runs; status 1 when it is not there.
wait_for_socket() {
  local deadline=$(($(now_us) + 10000000))
  until [ -S "$1" ]; do
    [ -z "${2:-}" ] || kill -0 "$2" 2>/dev/null || return 1
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# wait_for_lines PATTERN FILE COUNT [SECONDS]: until COUNT lines of FILE (or
# more) match PATTERN, for at most SECONDS (5); status 1 when they do not.
wait_for_lines() { wait_until "${4:-5}" lines_at_least "$@"; }
lines_at_least() { [ "$(count_matches "$1" "$2")" -ge "$3" ]; }

# wait_for_checker LOG TAG FIELD WANT [COMMAND...]: until the checker's FIELD
# for TAG in LOG reaches WANT, or has not changed for 3 seconds (status 1).
# COMMAND, where given, runs before each look (to write LOG anew).
wait_for_checker() {
  local log=$1 tag=$2 field=$3 want=$4 last=-1 since got
  shift 4
  since=$(now_us)
  while :; do
    [ "$#" = 0 ] || "$@"
    got=$("$check" -j -t "$tag" "$log" 2>/dev/null | json_field "$field" 2>/dev/null)
    # Nothing received yet: no number, or null for the highest.
    [[ $got =~ ^-?[0-9]+$ ]] || got=0
    [ "$got" -ge "$want" ] && return 0
    if [ "$got" != "$last" ]; then
      last=$got
      since=$(now_us)
    elif [ $(($(now_us) - since)) -ge 3000000 ]; then
      return 1
    fi
    sleep 0.1
  done
}

# wait_for_messages LOG TAG COUNT: until LOG holds COUNT messages of TAG
# (repeat lines expanded), or stops growing for 3 seconds.
wait_for_messages() { wait_for_checker "$1" "$2" received "$3"; }

# wait_for_highest LOG TAG NUMBER: until NUMBER, or a higher one, of TAG is
# in LOG, or LOG stops growing for 3 seconds. One client's datagrams are
# written in order: once the last number is there, all that will arrive has.
wait_for_highest() { wait_for_checker "$1" "$2" highest "$3"; }
