# Sourced by the end-to-end tests, the demo and the bench: a syslog daemon of
# the test's own on a private /dev/log. The test re-runs itself in a private
# mount namespace with an overlay on /dev, so the machine's /dev and its own
# daemon are untouched.
# As root directly; otherwise in a user namespace where the kernel allows it;
# otherwise the test is skipped (status 77) -- but never when CI=true. In a
# plain chroot, where / is not a mount point, the namespace keeps the
# machine's propagation and makes its /dev private itself.
#
# Set by enter_private_dev: $work (a scratch folder, removed at the end).
# Provided: add_exit_step COMMAND, start_rsyslog CONFIG, start_busybox LOG,
# wait_for_daemon, stop_daemon, kill_daemon; with $tool and $check:
# run_and_check NAME LOG TAG MAX_IDENTICAL FLUSH TOOL-ARGS..., check_arrived
# NAME LOG TAG MAX_IDENTICAL, run_through_restart TAG SECONDS
# START-COMMAND..., expect_lost_window NAME JSON TOTAL, stop_tool (at exit);
# and results.sh, read.sh and wait.sh beside it.

. "$(dirname "${BASH_SOURCE[0]}")/results.sh"
. "$(dirname "${BASH_SOURCE[0]}")/read.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

enter_private_dev() {
  if [ -z "${SYSLOG_BURST_PRIVATE_DEV:-}" ]; then
    local self as_root=()
    self=$(realpath "$0")
    if [ "$(id -u)" != 0 ]; then
      unshare -r -m true 2>/dev/null || skip_or_fail "needs root or user namespaces for a private /dev/log"
      as_root=(-r)
    fi
    # Where / is not a mount point (a plain chroot) the kernel refuses to
    # make it private: keep the propagation, and make /dev private inside.
    local propagation=private
    if ! unshare "${as_root[@]}" -m --propagation private true 2>/dev/null; then
      propagation=unchanged
      unshare "${as_root[@]}" -m --propagation unchanged true 2>/dev/null ||
        skip_or_fail "unshare -m cannot make a mount namespace here"
    fi
    export SYSLOG_BURST_PRIVATE_DEV=$propagation
    exec unshare "${as_root[@]}" -m --propagation "$propagation" bash "$self" "$@"
  fi
  if [ "$SYSLOG_BURST_PRIVATE_DEV" = unchanged ]; then
    # The namespace's mounts still propagate to the machine's: /dev and all
    # under it are made private before anything is mounted there. Where /dev
    # is no mount point of its own, a mount on it could reach the machine.
    mountpoint -q /dev && mount --make-rprivate /dev 2>/dev/null ||
      skip_or_fail "/ is not a mount point and /dev cannot be made private (bind /dev in: mount --rbind /dev ROOT/dev)"
  fi
  work=$(mktemp -d)
  mkdir -p "$work/upper" "$work/overlay-work"
  # The tmpfs way binds nodes in $work first, which only a private namespace
  # keeps from the machine.
  if ! mount -t overlay overlay -o "lowerdir=/dev,upperdir=$work/upper,workdir=$work/overlay-work" \
    /dev 2>/dev/null && ! { [ "$SYSLOG_BURST_PRIVATE_DEV" = private ] && private_dev_on_tmpfs; }; then
    rm -rf "$work"
    skip_or_fail "cannot mount an overlay or a tmpfs on /dev"
  fi
  rm -f /dev/log
  trap 'stop_tool; stop_daemon; rm -rf --one-file-system "$work"' EXIT
}

# add_exit_step COMMAND: COMMAND runs at exit before what ran there already.
add_exit_step() {
  local before
  before=$(trap -p EXIT)
  before=${before#trap -- \'}
  before=${before%\' EXIT}
  trap "$1; $before" EXIT
}

# Where an overlay on /dev is not allowed (a user namespace on most kernels):
# a tmpfs on /dev with the few nodes a daemon and the tools use bound into it.
# Each node is bound to a file of its own first, never a folder, so that no
# clean-up can reach into the machine's /dev.
private_dev_on_tmpfs() {
  local node nodes=(null zero full random urandom tty)
  mkdir -p "$work/nodes" || return 1
  for node in "${nodes[@]}"; do
    touch "$work/nodes/$node" && mount --bind "/dev/$node" "$work/nodes/$node" 2>/dev/null || return 1
  done
  mount -t tmpfs -o mode=755 tmpfs /dev 2>/dev/null || return 1
  for node in "${nodes[@]}"; do
    touch "/dev/$node" && mount --bind "$work/nodes/$node" "/dev/$node" || return 1
    umount "$work/nodes/$node"
  done
  ln -s /proc/self/fd /dev/fd
  ln -s fd/0 /dev/stdin
  ln -s fd/1 /dev/stdout
  ln -s fd/2 /dev/stderr
  mkdir /dev/shm && mount -t tmpfs tmpfs /dev/shm
}

# The daemon the start_* functions start, stopped at exit.
daemon_pid=

# wait_for_daemon: until the daemon just started opens /dev/log; the test
# fails and ends when it does not.
wait_for_daemon() {
  wait_for_socket /dev/log "$daemon_pid" && return 0
  echo "FAIL: the daemon did not open /dev/log"
  exit 1
}

# start_rsyslog CONFIG: rsyslogd with imuxsock on /dev/log (rate limiting
# off unless CONFIG loads imuxsock itself) and the config lines given. The
# main queue has one worker unless CONFIG says otherwise: under load rsyslog
# starts a second one, and two workers write messages out of order.
start_rsyslog() {
  command -v rsyslogd >/dev/null || skip_or_fail "rsyslogd is not installed"
  local config=$1
  case "$config" in
    *imuxsock*) ;;
    *) config="module(load=\"imuxsock\" SysSock.RateLimit.Interval=\"0\")
$config" ;;
  esac
  case "$config" in
    *main_queue*) ;;
    *) config="main_queue(queue.workerThreads=\"1\")
$config" ;;
  esac
  printf 'global(workDirectory="%s")\n%s\n' "$work" "$config" >"$work/rsyslog.conf"
  rm -f /dev/log "$work/rsyslog.pid"
  rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslog.pid" &
  daemon_pid=$!
  wait_for_daemon
}

# start_busybox LOG: busybox syslogd writing to LOG (Debian's build does not
# rotate its log).
start_busybox() {
  command -v busybox >/dev/null || skip_or_fail "busybox is not installed"
  rm -f /dev/log
  busybox syslogd -n -O "$1" &
  daemon_pid=$!
  wait_for_daemon
}

# end_process PID SIGNAL...: sends each signal in turn, then reaps PID.
end_process() {
  local pid=$1 signal
  shift
  for signal; do kill -"$signal" "$pid" 2>/dev/null; done
  wait "$pid" 2>/dev/null
}

# A stopped daemon is continued first, so that it can act on the TERM.
stop_daemon() {
  [ -n "$daemon_pid" ] || return 0
  end_process "$daemon_pid" CONT TERM
  daemon_pid=
}

kill_daemon() {
  [ -n "$daemon_pid" ] || return 0
  end_process "$daemon_pid" KILL
  daemon_pid=
}

# run_and_check NAME LOG TAG MAX_IDENTICAL FLUSH TOOL-ARGS...: runs the tool
# (then, with FLUSH yes, a run under another ident, so that a daemon with
# repeat reduction writes the repeat line it holds), waits for the daemon to
# write everything and checks LOG against the report.
run_and_check() {
  local name=$1 log=$2 tag=$3 identical=$4 flush=$5
  shift 5
  "$tool" -t "$tag" -i "$identical" "$@" >"$work/$tag.report"
  expect "$name: exit status" 0 "$?"
  [ "$flush" = yes ] && "$tool" -b 0 -t flush >/dev/null
  check_arrived "$name" "$log" "$tag" "$identical"
}

# check_arrived NAME LOG TAG MAX_IDENTICAL: waits for the daemon to write all
# of the run whose report is $work/TAG.report, and checks that LOG holds
# every message of it as sent (the checker's result ok), its summary in
# $work/TAG.summary.
check_arrived() {
  local name=$1 log=$2 tag=$3 identical=$4 total status
  total=$(report_total "$work/$tag.report")
  wait_for_messages "$log" "$tag" "$total"
  "$check" -t "$tag" -i "$identical" -r "$work/$tag.report" "$log" >"$work/$tag.summary"
  status=$?
  expect "$name: checker status" 0 "$status"
  [ "$status" = 0 ] || cat "$work/$tag.summary"
  expect "$name: sent as reported" "sent: $total messages in $(report_bursts "$work/$tag.report") bursts" \
    "$(grep '^sent:' "$work/$tag.summary")"
  expect "$name: received as reported" "$total" \
    "$(sed -n 's/^received: \([0-9]*\) messages.*/\1/p' "$work/$tag.summary")"
  expect "$name: result" "result: ok" "$(grep '^result:' "$work/$tag.summary")"
}

# A run of the tool in the background, ended at exit.
tool_pid=
stop_tool() {
  [ -n "$tool_pid" ] || return 0
  end_process "$tool_pid" TERM
  tool_pid=
}

# run_through_restart TAG SECONDS START-COMMAND...: the tool under TAG for
# one burst of SECONDS, its report in $work/TAG.report; a second in, the
# daemon is killed with SIGKILL and START-COMMAND starts it again. The
# tool's exit status.
run_through_restart() {
  local tag=$1 seconds=$2 status
  shift 2
  "$tool" -t "$tag" -b "$seconds" >"$work/$tag.report" &
  tool_pid=$!
  sleep 1
  kill_daemon
  sleep 0.3
  "$@"
  wait "$tool_pid"
  status=$?
  tool_pid=
  return "$status"
}

# expect_lost_window NAME JSON TOTAL: the checker's JSON for a run of TOTAL
# messages through a restart shows a loss of one window or a few, the first
# and the last number arrived; the JSON is shown when it is no loss.
expect_lost_window() {
  local name=$1 json=$2 total=$3 result missing received ranges
  result=$(json_field result "$json")
  expect "$name: result" loss "$result"
  missing=$(json_field missing "$json")
  received=$(json_field received "$json")
  expect "$name: received and missing add up" "$total" "$((received + missing))"
  expect "$name: something was lost" 1 "$((missing > 0))"
  expect "$name: first number arrived" 1 "$(json_field lowest "$json")"
  expect "$name: last number arrived" "$total" "$(json_field highest "$json")"
  ranges=$(json_field missing_range_count "$json")
  expect "$name: the loss is one window or a few" 1 "$((ranges >= 1 && ranges <= 3))"
  [ "$result" = loss ] || cat "$json"
}
