# Sourced by the end-to-end tests after private_daemon.sh: a real
# systemd-journald of the test's own, without systemd as PID 1, inside the
# private mount namespace. /run is a fresh tmpfs, the journal directory is a
# folder of $work bound on /var/log/journal, and a journald.conf of the
# test's own is bound over the system one; /dev/log points at journald's
# socket. Nothing of the machine's own journal or configuration is touched.
#
# Provided: start_journald INTERVAL BURST, clear_journal, journal_dump FILE
# JOURNALCTL-ARGS..., wait_for_journal FILE TAG FIELD VALUE JOURNALCTL-ARGS...,
# run_in_unit UNIT CMD..., remove_unit UNIT. stop_daemon and kill_daemon of
# private_daemon.sh stop it.

journald_bin=
for candidate in /lib/systemd/systemd-journald /usr/lib/systemd/systemd-journald; do
  [ -x "$candidate" ] && journald_bin=$candidate && break
done
journal_dir=

# Runs once, before the first start: the private /run, journal folder and
# configuration.
journald_setup() {
  [ -n "$journald_bin" ] || skip_or_fail "systemd-journald is not installed (the systemd package)"
  command -v journalctl >/dev/null || skip_or_fail "journalctl is not installed (the systemd package)"
  mount -t tmpfs -o mode=755 tmpfs /run || skip_or_fail "cannot mount a tmpfs on /run"
  journal_dir=$work/journal
  mkdir -p "$journal_dir"
  if [ -d /var/log/journal ]; then
    mount --bind "$journal_dir" /var/log/journal
  else
    # No journal folder on this machine: a private /var/log that has one.
    mkdir -p "$work/varlog/journal"
    journal_dir=$work/varlog/journal
    mount --bind "$work/varlog" /var/log
  fi || skip_or_fail "cannot bind a private journal folder"
  # journald names the journal's folder by the machine id.
  if [ ! -s /etc/machine-id ]; then
    [ -e /etc/machine-id ] || skip_or_fail "/etc/machine-id is missing"
    tr -d '-' </proc/sys/kernel/random/uuid >"$work/machine-id"
    mount --bind "$work/machine-id" /etc/machine-id
  fi
  [ -e /etc/systemd/journald.conf ] || skip_or_fail "/etc/systemd/journald.conf is missing"
  : >"$work/journald.conf"
  mount --bind "$work/journald.conf" /etc/systemd/journald.conf || skip_or_fail "cannot bind a private journald.conf"
  # Drop-ins of the machine would override the test's settings.
  local dropins
  for dropins in /etc/systemd/journald.conf.d /usr/lib/systemd/journald.conf.d \
    /usr/local/lib/systemd/journald.conf.d; do
    [ -d "$dropins" ] && mount -t tmpfs tmpfs "$dropins"
  done
  add_exit_step remove_units
}

# start_journald INTERVAL BURST: journald with that rate limit per unit (a
# BURST of 0 turns it off), writing to $journal_dir, /dev/log its socket.
start_journald() {
  [ -n "$journal_dir" ] || journald_setup
  printf '[Journal]\nStorage=persistent\nReadKMsg=no\nForwardToSyslog=no\nForwardToWall=no\nForwardToConsole=no\nForwardToKMsg=no\nRateLimitIntervalSec=%s\nRateLimitBurst=%s\n' \
    "$1" "$2" >"$work/journald.conf"
  mkdir -p /run/systemd/journal
  # Flushed already: journald writes to the persistent journal from the start.
  touch /run/systemd/journal/flushed
  rm -f /run/systemd/journal/dev-log /dev/log
  ln -s /run/systemd/journal/dev-log /dev/log
  # Never an argument: journald takes one as the name of a journal namespace.
  "$journald_bin" </dev/null &
  daemon_pid=$!
  wait_for_daemon
}

# clear_journal: with journald stopped, its journal files removed, so that
# the next start begins with an empty journal.
clear_journal() {
  [ -n "$journal_dir" ] && find "$journal_dir" -mindepth 1 -delete
}

# journal_dump FILE JOURNALCTL-ARGS...: what journalctl shows of the journal.
journal_dump() {
  local file=$1
  shift
  journalctl --directory="$journal_dir" --no-pager -q "$@" >"$file"
}

# wait_for_journal FILE TAG FIELD VALUE JOURNALCTL-ARGS...: dumps the journal
# into FILE until the checker's FIELD for TAG ("received": messages, repeat
# lines expanded; "highest": the highest number) reaches VALUE, or until it
# has not grown for 3 seconds.
wait_for_journal() {
  local file=$1
  wait_for_checker "$file" "$2" "$3" "$4" journal_dump "$file" "${@:5}"
}

# journald limits the rate per unit, and finds a client's unit from its
# cgroup: a client in the root cgroup is never limited. The cgroup tree
# journald reads is the unified one where there is one (cgroup v2, or the
# "unified" mount of a hybrid tree), else the named systemd v1 hierarchy.
unit_cgroup_root() {
  local top
  top=$(stat -fc %T /sys/fs/cgroup 2>/dev/null)
  if [ "$top" = cgroup2fs ]; then
    echo /sys/fs/cgroup
  elif [ "$(stat -fc %T /sys/fs/cgroup/unified 2>/dev/null)" = cgroup2fs ]; then
    echo /sys/fs/cgroup/unified
  elif [ "$(stat -fc %T /sys/fs/cgroup/systemd 2>/dev/null)" = cgroupfs ]; then
    echo /sys/fs/cgroup/systemd
  else
    return 1
  fi
}

units=()
# run_in_unit UNIT CMD...: CMD in a cgroup of its own named UNIT (such as
# load.service) below the root, made when first asked for.
run_in_unit() {
  local unit=$1 root
  shift
  root=$(unit_cgroup_root) || skip_or_fail "no cgroup tree that journald reads"
  if [ ! -d "$root/$unit" ]; then
    mkdir "$root/$unit" || skip_or_fail "cannot make a cgroup in $root"
    units+=("$root/$unit")
  fi
  (echo "$BASHPID" >"$root/$unit/cgroup.procs" && exec "$@")
}

# remove_unit UNIT: its cgroup, after ending what still runs in it.
remove_unit() {
  local dir pid
  dir="$(unit_cgroup_root)/$1"
  [ -d "$dir" ] || return 0
  while read -r pid; do kill -KILL "$pid" 2>/dev/null; done <"$dir/cgroup.procs"
  wait_until 5 rmdir "$dir" 2>/dev/null && return 0
  echo "FAIL: cannot remove the cgroup $dir"
  return 1
}

remove_units() {
  local dir
  for dir in "${units[@]}"; do
    [ -d "$dir" ] && remove_unit "${dir##*/}"
  done
  return 0
}
