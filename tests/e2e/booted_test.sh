#!/usr/bin/env bash
# The README's quick start on Debian 12 really booted: a root that
# debootstrap makes from this machine's apt mirror, booted by
# systemd-nspawn with systemd as its PID 1 and journald, logind, sshd (and,
# in the second machine, rsyslog) as Debian's packages configure them, no
# setting changed. A user made for the test (of the group adm, as the
# README asks) logs in over ssh, so that the shell has a session scope of
# its own, and runs the README's blocks as the README gives them, read from
# it: which receiver, the run, then the check of "journald alone" on the
# first machine and of "journald forwarding to rsyslog" on the second. The
# test holds each result to what a newcomer is promised: the README's
# table names the receiver, journald's check accounts for every message
# sent, so does the file's check with the journal's notices beside it (and
# the file's alone reads journald's loss on the way as not accounted for,
# as the README says), and -U names the login's session scope.
#
# The roots are made once (debootstrap, minbase with systemd, dbus,
# libpam-systemd and openssh-server; rsyslog and logrotate in the second)
# into $SYSLOG_BURST_DEBIAN_ROOTS (else debian-roots in the working folder,
# the build tree under CTest) and never changed: each machine boots an
# overlay of its root, in a mount namespace of the test's own, with the
# built tools copied into /usr/local/bin. Each machine has a private
# network of its own, loopback alone: ssh is run inside it (nsenter) and
# connects to 127.0.0.1. The machine is powered off at the end, and
# nothing is left: the namespaces end with systemd-nspawn.
# usage: booted_test.sh syslog-burst syslog-burst-check
set -u
tool=$(realpath "$1")
check=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
top=$(cd "$here/../.." && pwd)
. "$here/../lib/results.sh"
. "$here/../lib/read.sh"
. "$here/../lib/wait.sh"

[ "$(id -u)" = 0 ] || skip_or_fail "needs root to boot a machine"
for need in debootstrap systemd-nspawn ssh ssh-keygen unshare nsenter ss ldd; do
  command -v "$need" >/dev/null || skip_or_fail "$need is not installed"
done

# A chroot with sysfs mounted afresh has an empty /sys/fs/cgroup (its
# trees are mounted by the machine's init): the test then runs in a mount
# namespace of its own and mounts the cgroup2 tree there.
if [ -d /sys/fs/cgroup ] && [ -z "$(ls -A /sys/fs/cgroup)" ]; then
  if [ -z "${SYSLOG_BURST_BOOTED_CGROUP:-}" ]; then
    SYSLOG_BURST_BOOTED_CGROUP=mounted exec unshare -m --propagation private bash "$(realpath "$0")" "$@"
  fi
  mount -t cgroup2 cgroup2 /sys/fs/cgroup || skip_or_fail "/sys/fs/cgroup is empty, and a cgroup2 tree cannot be mounted on it"
fi

work=$(mktemp -d)
nspawn_pid=
leader=
trap 'power_off; remove_cgroups journald; remove_cgroups rsyslog; rm -rf --one-file-system "$work"' EXIT

roots=${SYSLOG_BURST_DEBIAN_ROOTS:-$PWD/debian-roots}
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}

# apt_mirror: the URI this machine's apt reads SUITE's main from
# (debian.sources, else sources.list).
apt_mirror() {
  local sources=/etc/apt/sources.list.d/debian.sources
  if [ -r "$sources" ]; then
    awk -v suite="$suite" '
      /^[[:space:]]*$/ { if (deb && has && uri != "") { print uri; exit } deb = has = 0; uri = ""; next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
      END { if (deb && has && uri != "") print uri }' "$sources" | head -n 1
  fi
  if [ -r /etc/apt/sources.list ]; then
    sed -n "s/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]]\+${suite}[[:space:]].*/\2/p" \
      /etc/apt/sources.list | head -n 1
  fi
}

# make_root NAME PACKAGES: $roots/NAME, made by debootstrap unless there;
# the .debs kept in $roots/debs for the next root.
make_root() {
  local name=$1 packages=$2 mirror partial
  [ -e "$roots/$name/etc/os-release" ] && return 0
  mirror=$(apt_mirror | head -n 1)
  [ -n "$mirror" ] || skip_or_fail "no apt mirror for $suite in /etc/apt"
  mkdir -p "$roots/debs" || skip_or_fail "cannot make $roots"
  partial=$(mktemp -d "$roots/$name.XXXXXX")
  if ! debootstrap --variant=minbase --cache-dir="$roots/debs" --include="$packages" \
    "$suite" "$partial" "$mirror" >"$partial.log" 2>&1; then
    tail -n 20 "$partial.log"
    rm -rf --one-file-system "$partial" "$partial.log"
    skip_or_fail "debootstrap could not make the $name root from $mirror"
  fi
  rm -f "$partial.log"
  mv "$partial" "$roots/$name"
}

base=systemd,systemd-sysv,dbus,libpam-systemd,openssh-server
make_root journald "$base"
make_root rsyslog "$base,rsyslog,logrotate"

ssh-keygen -q -t ed25519 -N '' -C booted-test -f "$work/key" || skip_or_fail "ssh-keygen failed"

# The cgroup hierarchies systemd-nspawn uses here (name=systemd's and the
# unified one of a hybrid tree, or the unified tree alone): each machine
# gets a cgroup of its own in each, made before it boots and removed after
# it, where its systemd-nspawn puts its payload and supervisor (in the
# hierarchies' roots they would be every machine's, and left behind).
if [ -e /sys/fs/cgroup/cgroup.controllers ]; then
  cgroup_roots=(/sys/fs/cgroup)
elif [ -d /sys/fs/cgroup/systemd ] && [ -e /sys/fs/cgroup/unified/cgroup.controllers ]; then
  cgroup_roots=(/sys/fs/cgroup/systemd /sys/fs/cgroup/unified)
else
  skip_or_fail "no cgroup hierarchy for systemd-nspawn in /sys/fs/cgroup"
fi
cgroup_name=syslog-burst-booted-$$
export cgroup_name
export cgroup_list="${cgroup_roots[*]}"

# remove_cgroups NAME: the machine NAME's cgroups, innermost first.
remove_cgroups() {
  local root
  for root in "${cgroup_roots[@]}"; do
    [ -d "$root/$cgroup_name-$1" ] && find "$root/$cgroup_name-$1" -depth -type d -exec rmdir {} \;
  done
  return 0
}

# The machine's body, in its own mount namespace: the overlay of ROOT (the
# user, the key and the tools written into it), then systemd-nspawn in
# place of this shell.
boot_main() {
  local root=$1 dir=$2 tool=$3 check=$4 key=$5 lib
  mkdir -p "$dir/upper" "$dir/overlay-work" "$dir/machine"
  # systemd-nspawn keeps its state in /run/systemd/nspawn: a tmpfs of this
  # machine's own there, or on the nearest folder of it that the host has
  # (no folder made in the host's /run).
  local state
  for state in /run/systemd/nspawn /run/systemd /run; do
    [ -d "$state" ] && break
  done
  mount -t tmpfs -o mode=755 tmpfs "$state" && mkdir -p /run/systemd/nspawn || exit 1
  mount -t overlay overlay -o "lowerdir=$root,upperdir=$dir/upper,workdir=$dir/overlay-work" "$dir/machine" || exit 1
  install -m 755 "$tool" "$dir/machine/usr/local/bin/syslog-burst" || exit 1
  install -m 755 "$check" "$dir/machine/usr/local/bin/syslog-burst-check" || exit 1
  # The libraries the tools need that the machine lacks (a sanitizer's).
  for lib in $(ldd "$tool" "$check" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u); do
    [ -e "$dir/machine$lib" ] || install -D -m 644 "$lib" "$dir/machine$lib" || exit 1
  done
  chroot "$dir/machine" useradd -m -s /bin/bash -G adm tester || exit 1
  install -d -m 700 "$dir/machine/home/tester/.ssh" &&
    install -m 600 "$key.pub" "$dir/machine/home/tester/.ssh/authorized_keys" &&
    chroot "$dir/machine" chown -R tester:tester /home/tester/.ssh || exit 1
  for lib in $cgroup_list; do
    mkdir -p "$lib/$cgroup_name-${dir##*/}" && echo "$$" >"$lib/$cgroup_name-${dir##*/}/cgroup.procs" || exit 1
  done
  exec systemd-nspawn --quiet -b -D "$dir/machine" --register=no --keep-unit --private-network
}
export -f boot_main

# boot NAME: the machine of root NAME booted, its PID 1 in $leader, once
# its sshd listens.
boot() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir"
  unshare --mount --propagation private bash -c 'boot_main "$@"' _ \
    "$roots/$name" "$dir" "$tool" "$check" "$work/key" </dev/null >"$dir/console.log" 2>&1 &
  nspawn_pid=$!
  echo "127.0.0.1 $(cut -d ' ' -f 1,2 "$roots/$name/etc/ssh/ssh_host_ed25519_key.pub")" >"$work/known_hosts"
  leader_found() {
    leader=$(ps -o pid= --ppid "$nspawn_pid" | tr -d ' ')
    [ -n "$leader" ] && [ -n "$(nsenter --target "$leader" --net ss -Hltn 'sport = :22' 2>/dev/null)" ]
  }
  if ! wait_until 60 leader_found; then
    echo "the $name machine did not boot:"
    tail -n 30 "$dir/console.log"
    return 1
  fi
}

# login: ssh as the test's user into the booted machine, the session read
# from standard input by the user's login shell, as a user types it.
login() {
  nsenter --target "$leader" --net ssh -F /dev/null -i "$work/key" -o IdentitiesOnly=yes \
    -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes -o BatchMode=yes \
    -o LogLevel=ERROR tester@127.0.0.1 "$@"
}

# power_off: the machine told to power off (systemd's SIGRTMIN+4; one
# that never booted, systemd-nspawn told to end it), and systemd-nspawn's
# end waited for (its mount namespace, the overlay and its private network
# end with it); killed after 60 seconds.
power_off() {
  [ -n "$nspawn_pid" ] || return 0
  if [ -n "$leader" ]; then kill -s RTMIN+4 "$leader"; else kill -TERM "$nspawn_pid"; fi 2>/dev/null
  if ! wait_until 60 eval '! kill -0 "$nspawn_pid" 2>/dev/null'; then
    fail "the machine did not power off"
    kill -KILL "$nspawn_pid" 2>/dev/null
  fi
  wait "$nspawn_pid" 2>/dev/null
  nspawn_pid=
  leader=
  remove_cgroups "${machine:-}"
}

# readme_block HEADING [N]: the Nth (1st) indented block of README.md's
# section HEADING (its "### " line), unindented.
readme_block() {
  awk -v heading="### $1" -v want="${2:-1}" '
    /^#/ { inside = ($0 == heading); next }
    !inside { next }
    /^    / { if (!in_block) { in_block = 1; n++ } if (n == want) print substr($0, 5); next }
    /^[[:space:]]*$/ { next }
    { in_block = 0 }' "$top/README.md"
}

# session FILE LINE...: the session a user types, each LINE as it is, its
# output between "@@ begin I" and "@@ end I STATUS" lines (I from 1).
session() {
  local file=$1 i=0 line
  shift
  : >"$file"
  for line in "$@"; do
    i=$((i + 1))
    printf 'echo "@@ begin %s"\n%s\necho "@@ end %s $?"\n' "$i" "$line" "$i" >>"$file"
  done
}

# part FILE I: what the session's Ith line printed; status I: its status.
part() { awk -v i="$2" '$0 == "@@ begin " i { on = 1; next } on && $1 == "@@" && $2 == "end" { exit } on' "$1"; }
part_status() { awk -v i="$2" '$1 == "@@" && $2 == "end" && $3 == i { print $4 }' "$1"; }

mapfile -t which < <(readme_block "Which receiver?")
mapfile -t run < <(readme_block "The run")
mapfile -t alone < <(readme_block "journald alone")
mapfile -t alone_short < <(readme_block "journald alone" 2)
mapfile -t forwarding < <(readme_block "journald forwarding to rsyslog or syslog-ng")
expect "the README's commands that tell the receiver" 2 "${#which[@]}"
expect "the README's run" 3 "${#run[@]}"
expect "the README's check of journald alone" 1 "${#alone[@]}"
expect "the README's check of journald alone in a short form, with -U" 1 \
  "$(grep -c -- ' -U ' < <(printf '%s\n' "${alone_short[@]}"))"
expect "the README's checks of journald forwarding to rsyslog" 2 "${#forwarding[@]}"

# The session's parts: the login's own cgroup, the README's lines, then the
# test's own lines that show what the README says of them.
mine=('cat /proc/self/cgroup')
first_readme=$((${#mine[@]} + 1))
readme_lines=("${which[@]}" "${run[@]}")
readme_count=$((${#mine[@]} + ${#readme_lines[@]}))
# Where the README's lines of each machine's checks start in its session.
checks_at=$((readme_count + 1))

# summary MACHINE I: the session's Ith part; number MACHINE I PATTERN: the
# number in the line PATTERN (a sed pattern with one \(...\)) of it.
summary() { part "$work/$1.out" "$2"; }
number() { summary "$1" "$2" | sed -n "s/$3/\1/p" | head -n 1; }
received_of() { number "$1" "$2" '^received: \([0-9]*\) messages.*'; }
sent_of() { number "$1" "$2" '^sent: \([0-9]*\) messages.*'; }
missing_of() { number "$1" "$2" '^missing: \([0-9]*\).*'; }

# expect_accounted NAME MACHINE I: the check of part I counted every message
# the run sent, and its drop notices, the run's, account for the whole loss.
expect_accounted() {
  local name=$1 machine=$2 i=$3 sent received missing
  sent=$(sent_of "$machine" "$i")
  received=$(received_of "$machine" "$i")
  missing=$(missing_of "$machine" "$i")
  expect "$name: sent, as the run's lines say" "$total" "$sent"
  expect "$name: received and missing add up" "$total" "$((${received:-0} + ${missing:-0}))"
  if [ "${missing:-0}" = 0 ]; then
    expect "$name: result" "result: ok" "$(summary "$machine" "$i" | tail -n 1)"
    expect "$name: status" 0 "$(part_status "$work/$machine.out" "$i")"
  else
    expect "$name: the loss accounted for" \
      "missing $missing, accounted for by daemon notices: $missing, not accounted for: 0" \
      "$(summary "$machine" "$i" | grep '^missing [0-9]*,')"
    expect "$name: result" "result: loss" "$(summary "$machine" "$i" | tail -n 1)"
    expect "$name: status" 1 "$(part_status "$work/$machine.out" "$i")"
  fi
}

for machine in journald rsyslog; do
  if ! boot "$machine"; then
    fail "the $machine machine did not boot"
    power_off
    continue
  fi
  state=$(login systemctl is-system-running --wait </dev/null)
  expect "$machine: booted" running "$state"
  [ "$state" = running ] ||
    login 'systemctl --failed --no-legend; journalctl -b -p warning -o short-monotonic | tail -n 30' </dev/null
  if [ "$machine" = journald ]; then
    checks=("${alone[@]}" "${alone_short[@]}")
    # The short form without -U; journald's notices.
    own=('journalctl -t load -t systemd-journald -o short-iso-precise | syslog-burst-check -t load -i 2 -r report.txt'
      'journalctl -t systemd-journald -o cat | grep "^Suppressed"')
  else
    checks=("${forwarding[@]}")
    # The file alone; journald's notices; and those in the file.
    own=('syslog-burst-check -t load -i 2 -r report.txt /var/log/syslog'
      'journalctl -t systemd-journald -o cat | grep -E "^(Suppressed|Forwarding)"'
      'grep -cE "Suppressed|Forwarding to syslog" /var/log/syslog')
  fi
  session "$work/$machine.session" "${mine[@]}" "${readme_lines[@]}" "${checks[@]}" "${own[@]}"
  login <"$work/$machine.session" >"$work/$machine.out" 2>"$work/$machine.err"
  expect "$machine: the session's status" 0 "$?"
  expect "$machine: the session's standard error" "" "$(cat "$work/$machine.err")"
  power_off
  out=$work/$machine.out
  n=$first_readme
  for line in "${readme_lines[@]}" "${checks[@]}"; do
    expect "$machine: $line: ran" 1 "$(grep -c "^@@ end $n " "$out")"
    n=$((n + 1))
  done

  scope=$(summary "$machine" 1 | sed -n 's|^0::.*/||p')
  expect "$machine: the ssh login has a session scope" 1 "$(grep -cE '^session-[0-9]+\.scope$' <<<"$scope")"
  expect "$machine: ${which[0]}" /run/systemd/journal/dev-log "$(summary "$machine" "$first_readme")"
  shown=$(summary "$machine" $((first_readme + 1)))
  total=$(report_total <(summary "$machine" $((first_readme + 2))))
  expect "$machine: the run sent" 1 "$((${total:-0} > 0))"
  for n in $((first_readme + 2)) $((first_readme + 3)) $((first_readme + 4)); do
    expect "$machine: ${run[n - first_readme - 2]}: status" 0 "$(part_status "$out" "$n")"
  done
  journal=$checks_at
  expect_accounted "$machine: ${checks[0]}" "$machine" "$journal"
  journal_missing=$(missing_of "$machine" "$journal")
  # journald's rate limit, as the README's example shows it.
  expect "$machine: journald's rate limit dropped some of the run" 1 "$((${journal_missing:-0} > 0))"
  expect "$machine: journald's notice is the run's" \
    "daemon drop notices: 1 (messages they give as dropped: $journal_missing)" \
    "$(summary "$machine" "$journal" | grep '^daemon drop notices:')"
  mine_at=$((checks_at + ${#checks[@]}))

  if [ "$machine" = journald ]; then
    # Journald alone: the README's table, and -U.
    expect "$machine: ${which[1]}: journald alone" "" "$shown"
    expect "$machine: journald's notice names the login's scope" \
      "Suppressed $journal_missing messages from $scope" "$(summary "$machine" $((mine_at + 1)))"
    expect_accounted "$machine: ${alone_short[0]}" "$machine" $((checks_at + 1))
    expect "$machine: ${alone_short[0]}: -U puts the login's notice down to the run" \
      "daemon drop notices: 1 (messages they give as dropped: $journal_missing)" \
      "$(summary "$machine" $((checks_at + 1)) | grep '^daemon drop notices:')"
    # Without -U the same notice is another sender's.
    expect "$machine: without -U the notice is another's" \
      "other senders' drop notices: 1 (messages they give as dropped: $journal_missing)" \
      "$(summary "$machine" "$mine_at" | grep "^other senders' drop notices:")"
    expect "$machine: without -U nothing is accounted for" \
      "missing $journal_missing, accounted for by daemon notices: 0, not accounted for: $journal_missing" \
      "$(summary "$machine" "$mine_at" | grep '^missing [0-9]*,')"
  else
    # Forwarding to rsyslog: the file holds what journald forwarded, before
    # its rate limit, and what it lacks journald's notices of the way give.
    expect "$machine: ${which[1]}: rsyslogd" 1 "$(grep -cx rsyslogd <<<"$shown")"
    expect "$machine: ${which[1]}: nothing else" 1 "$(grep -c . <<<"$shown")"
    file=$((checks_at + 1))
    expect_accounted "$machine: ${checks[1]}" "$machine" "$file"
    file_missing=$(missing_of "$machine" "$file")
    expect "$machine: the file holds more than the journal (forwarded before the rate limit)" 1 \
      "$(($(received_of "$machine" "$file") > $(received_of "$machine" "$journal")))"
    forwarding_missed=$(summary "$machine" $((mine_at + 1)) |
      awk '/^Forwarding to syslog missed [0-9]+ messages\.$/ { n += $5 } END { print n + 0 }')
    expect "$machine: the file lacks what journald's notices of the way give" "$forwarding_missed" "$file_missing"
    if [ "${file_missing:-0}" -gt 0 ]; then
      expect "$machine: ${checks[1]}: put down to the way" \
        "dropped by place: at journald's rate limit 0, on journald's way to the syslog daemon $file_missing, at the syslog daemon 0" \
        "$(summary "$machine" "$file" | grep '^dropped by place:')"
      # The file alone, as the README says of it.
      expect "$machine: the file alone reads the way's loss as not accounted for" \
        "missing $file_missing, accounted for by daemon notices: 0, not accounted for: $file_missing" \
        "$(summary "$machine" "$mine_at" | grep '^missing [0-9]*,')"
    fi
    expect "$machine: journald's notices are in the journal alone" 0 "$(summary "$machine" $((mine_at + 2)))"
  fi
done

# Nothing of the machines is left.
expect "no overlay of the machines left" "" "$(grep -F "$work" /proc/mounts)"
expect "no systemd-nspawn left" "" "$(ps -e -o pid=,args= | grep -F -- "-D $work/" | grep -v grep)"
expect "no cgroup of the machines left" "" "$(find "${cgroup_roots[@]}" -maxdepth 1 -name "$cgroup_name-*")"
finish
