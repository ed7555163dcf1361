# Sourced by the end-to-end tests after private_daemon.sh: a real
# systemd-journald of the test's own, without systemd as PID 1, inside the
# private mount namespace. /run is a fresh tmpfs, the journal directory is a
# folder of $work bound on /var/log/journal, and a journald.conf of the
# test's own is bound over the system one; /dev/log points at journald's
# socket. Nothing of the machine's own journal or configuration is touched.
# Where /sys/fs/cgroup is an empty folder (a chroot with a fresh sysfs), a
# cgroup2 tree is mounted there in the private namespace, so that clients
# can be put in units of their own.
#
# Provided: journald_usable [units], start_journald INTERVAL BURST [FORWARD],
# clear_journal, journal_dump FILE JOURNALCTL-ARGS..., wait_for_journal FILE
# TAG FIELD VALUE JOURNALCTL-ARGS..., make_unit UNIT, run_in_unit UNIT
# CMD..., remove_unit UNIT. stop_daemon and kill_daemon of private_daemon.sh
# stop it.

journald_bin=
for candidate in /lib/systemd/systemd-journald /usr/lib/systemd/systemd-journald; do
  [ -x "$candidate" ] && journald_bin=$candidate && break
done
journal_dir=
# What journald_usable found: empty before it looked, then ready or
# unusable; why not in $journald_unusable. The cgroup tree that units are
# made in, or why there is none.
journald_state=
journald_unusable=
unit_root=
units_unusable=

# journald_usable [units]: status 0 when journald can run here -- with
# "units", and a client can be put in a unit of its own -- else 1 with the
# reason in $journald_unusable. The tests that need it ask first, so that
# each skips (or, under CI, fails) for the same reason before it has run
# anything. Sets up once: the private /run, journal folder, configuration
# and cgroup tree.
journald_usable() {
  if [ -z "$journald_state" ]; then
    if journald_setup; then journald_state=ready; else journald_state=unusable; fi
  fi
  [ "$journald_state" = ready ] || return 1
  if [ "${1:-}" = units ] && [ -z "$unit_root" ]; then
    journald_unusable=$units_unusable
    return 1
  fi
}

# unusable REASON: status 1, REASON kept for journald_usable's caller.
unusable() {
  journald_unusable=$1
  return 1
}

# The private /run, journal folder and configuration, and the cgroup tree;
# status 1 with the reason in $journald_unusable where journald cannot run.
journald_setup() {
  [ -n "$journald_bin" ] || unusable "systemd-journald is not installed (the systemd package)" || return
  command -v journalctl >/dev/null || unusable "journalctl is not installed (the systemd package)" || return
  if [ "${SYSLOG_BURST_PRIVATE_DEV:-}" = unchanged ] && root_mount_shared; then
    unusable "/ is not a mount point and its mount is shared: the mounts on /run, /var/log and /etc would reach the machine's (bind the root onto itself: mount --bind ROOT ROOT)" ||
      return
  fi
  mount -t tmpfs -o mode=755 tmpfs /run || unusable "cannot mount a tmpfs on /run" || return
  journal_dir=$work/journal
  mkdir -p "$journal_dir"
  if [ -d /var/log/journal ]; then
    mount --bind "$journal_dir" /var/log/journal
  else
    # No journal folder on this machine: a private /var/log that has one.
    mkdir -p "$work/varlog/journal"
    journal_dir=$work/varlog/journal
    mount --bind "$work/varlog" /var/log
  fi || unusable "cannot bind a private journal folder" || return
  # journald names the journal's folder by the machine id.
  if [ ! -s /etc/machine-id ]; then
    [ -e /etc/machine-id ] || unusable "/etc/machine-id is missing" || return
    tr -d '-' </proc/sys/kernel/random/uuid >"$work/machine-id"
    mount --bind "$work/machine-id" /etc/machine-id
  fi
  [ -e /etc/systemd/journald.conf ] || unusable "/etc/systemd/journald.conf is missing" || return
  : >"$work/journald.conf"
  mount --bind "$work/journald.conf" /etc/systemd/journald.conf ||
    unusable "cannot bind a private journald.conf" || return
  # Drop-ins of the machine would override the test's settings.
  local dropins
  for dropins in /etc/systemd/journald.conf.d /usr/lib/systemd/journald.conf.d \
    /usr/local/lib/systemd/journald.conf.d; do
    [ -d "$dropins" ] && mount -t tmpfs tmpfs "$dropins"
  done
  add_exit_step remove_units
  # Before journald first starts, which reads the tree's kind once.
  units_setup
  return 0
}

# root_mount_shared: whether mounts on the folders of / propagate out of the
# namespace, where / is no mount point (a plain chroot) and the namespace
# keeps the machine's propagation -- as /proc, mounted on one of them, tells:
# a mount made under a shared one is shared too.
root_mount_shared() {
  awk '$5 == "/proc" { for (i = 7; $i != "-"; i++) if ($i ~ /^shared:/) shared = 1 }
    END { exit !shared }' /proc/self/mountinfo
}

# units_setup: $unit_root, the cgroup tree that journald reads and a unit's
# cgroup can be made in -- a cgroup2 tree mounted on an empty /sys/fs/cgroup
# where there is none -- tried with a cgroup made, a process moved in and
# the cgroup removed again; where that fails, the reason in $units_unusable.
units_setup() {
  local root probe
  if ! unit_cgroup_root >/dev/null; then
    mount_cgroup_tree || return 1
  fi
  if ! root=$(unit_cgroup_root); then
    units_unusable="no cgroup tree that journald reads in /sys/fs/cgroup"
    return 1
  fi
  probe=$root/syslog-burst-probe-$$.scope
  if ! mkdir "$probe" 2>/dev/null; then
    units_unusable="cannot make a cgroup in $root"
    return 1
  fi
  if ! (echo "$BASHPID" >"$probe/cgroup.procs") 2>/dev/null; then
    rmdir "$probe"
    units_unusable="cannot move a process into a cgroup of $root"
    return 1
  fi
  wait_until 5 rmdir "$probe" 2>/dev/null
  unit_root=$root
}

# mount_cgroup_tree: a cgroup2 tree on /sys/fs/cgroup where that is an empty
# folder (sysfs mounted afresh, as in a chroot, without the cgroup trees the
# machine's init mounts there), in the test's private mount namespace only:
# where that namespace keeps the machine's propagation, /sys is made private
# first, as /dev is. Otherwise status 1 and the reason in $units_unusable.
mount_cgroup_tree() {
  local found
  if [ ! -d /sys/fs/cgroup ]; then
    units_unusable="no /sys/fs/cgroup (sysfs is not mounted on /sys)"
    return 1
  fi
  found=$(ls -A /sys/fs/cgroup)
  if [ -n "$found" ]; then
    units_unusable="no cgroup tree that journald reads in /sys/fs/cgroup ($(stat -fc %T /sys/fs/cgroup): ${found//$'\n'/ })"
    return 1
  fi
  case "${SYSLOG_BURST_PRIVATE_DEV:-}" in
    private) ;;
    unchanged)
      if ! { mountpoint -q /sys && mount --make-rprivate /sys 2>/dev/null; }; then
        units_unusable="/sys/fs/cgroup is empty, and /sys is no mount point that can be made private to mount a cgroup2 tree on it (mount sysfs on ROOT/sys)"
        return 1
      fi
      ;;
    *)
      units_unusable="/sys/fs/cgroup is empty, and this is not the test's own mount namespace to mount a cgroup2 tree in"
      return 1
      ;;
  esac
  if ! mount -t cgroup2 cgroup2 /sys/fs/cgroup 2>/dev/null; then
    units_unusable="/sys/fs/cgroup is empty, and a cgroup2 tree cannot be mounted on it"
    return 1
  fi
}

# start_journald INTERVAL BURST [FORWARD]: journald with that rate limit per
# unit (a BURST of 0 turns it off), writing to $journal_dir, /dev/log its
# socket; with FORWARD yes, forwarding every entry to a syslog daemon's
# socket, /run/systemd/journal/syslog (ForwardToSyslog=yes).
start_journald() {
  journald_usable || skip_or_fail "$journald_unusable"
  printf '[Journal]\nStorage=persistent\nReadKMsg=no\nForwardToSyslog=%s\nForwardToWall=no\nForwardToConsole=no\nForwardToKMsg=no\nRateLimitIntervalSec=%s\nRateLimitBurst=%s\n' \
    "${3:-no}" "$1" "$2" >"$work/journald.conf"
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

# journal_started: whether the new journal holds an entry (journald's own):
# journalctl -f on a journal with none yet ends at once ("No such boot ID").
journal_started() {
  [ -n "$(journalctl --directory="$journal_dir" --no-pager -q -n 1 -o cat 2>/dev/null)" ]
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

# A test's clients go in a cgroup of its own below the unit's, so that
# tests run at once on one machine share a unit's name but never end each
# other's processes: journald names a client's unit by the first part of
# its cgroup's path.
unit_leaf=test-$$
units=()

# make_unit UNIT: the test's cgroup in UNIT's (such as load.service), below
# the root of the tree journald reads, removed at exit. Made by the test's
# own shell, never a subshell, so that the exit step knows it.
make_unit() {
  journald_usable units || skip_or_fail "$journald_unusable"
  [ -d "$unit_root/$1/$unit_leaf" ] && return 0
  mkdir -p "$unit_root/$1/$unit_leaf" || skip_or_fail "cannot make a cgroup in $unit_root"
  units+=("$1")
}

# run_in_unit UNIT CMD...: CMD in the test's cgroup of UNIT, made when
# first asked for.
run_in_unit() {
  local unit=$1
  shift
  make_unit "$unit"
  (echo "$BASHPID" >"$unit_root/$unit/$unit_leaf/cgroup.procs" && exec "$@")
}

# remove_unit UNIT: the test's cgroup in UNIT's, after ending what still
# runs in it; then UNIT's where no other test's is left in it.
remove_unit() {
  [ -n "$unit_root" ] || return 0
  local dir=$unit_root/$1/$unit_leaf pid
  [ -d "$dir" ] || return 0
  while read -r pid; do kill -KILL "$pid" 2>/dev/null; done <"$dir/cgroup.procs"
  if ! wait_until 5 rmdir "$dir" 2>/dev/null; then
    echo "FAIL: cannot remove the cgroup $dir"
    return 1
  fi
  rmdir "$unit_root/$1" 2>/dev/null
  return 0
}

remove_units() {
  local unit
  for unit in "${units[@]}"; do
    remove_unit "$unit"
  done
  return 0
}
