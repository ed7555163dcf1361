# Sourced by the playbook test (after results.sh and wait.sh): hosts of the
# test's own, each a network, UTS, mount and PID namespace held by one
# process, with its own host name, /run and /dev (a private /dev/log), lo,
# an address on a bridge, its own rsyslogd and sshd. The bridge is in a hub
# namespace of its own, where the control node runs. No namespace is named
# (nothing in /run/netns): each lives as long as its holder, and killing the
# holders removes everything.
#
# sshd takes the hosts' own host keys and the test's client key only, and
# logs to its standard error, not into the load; the machine's /etc/ssh is
# never read.
#
# Needs unshare, nsenter, ip, ss, rsyslogd, /usr/sbin/sshd, ssh-keygen.
# Provided: start_hub DIR ADDRESS, start_host NAME ADDRESS RSYSLOG-CONF
# READY..., host_pid NAME (a process inside NAME's PID namespace), in_hub
# COMMAND..., known_hosts_file, client_key, stop_hosts, in_network NS.

ns_dir=
ns_hub=
declare -A ns_holders=()

# start_hub DIR ADDRESS: the bridge's namespace, with ADDRESS/24 on it; the
# hosts' keys and logs in DIR.
start_hub() {
  ns_dir=$1
  mkdir -p "$ns_dir"
  chmod 700 "$ns_dir"
  unshare --net sleep infinity &
  ns_hub=$!
  wait_until 5 ns_made "$ns_hub" || return 1
  in_hub ip link set lo up &&
    in_hub ip link add br0 type bridge &&
    in_hub ip addr add "$2/24" dev br0 &&
    in_hub ip link set br0 up || return 1
  ssh-keygen -q -t ed25519 -N '' -C playbook-test -f "$ns_dir/client_key" || return 1
  : >"$ns_dir/known_hosts"
}

in_hub() { nsenter --target "$ns_hub" --net "$@"; }

# ns_made PID: PID, just started by unshare, is in a network namespace
# other than this shell's (never wire the machine's own).
ns_made() { [ "$(readlink "/proc/$1/ns/net" 2>/dev/null || echo gone)" != "$(readlink /proc/self/ns/net)" ]; }
known_hosts_file() { echo "$ns_dir/known_hosts"; }
client_key() { echo "$ns_dir/client_key"; }

# The holder's body: the host's name, /run, /dev and lo; once the holder's
# starter has put its address on, its rsyslogd and sshd; DIR/ready once each
# READY is there (tcp:PORT listening, or the path of a socket).
ns_host_main() {
  local name=$1 dir=$2 ready tries
  shift 2
  hostname "$name"
  mount -t tmpfs -o mode=755 tmpfs /run
  mkdir -p /run/sshd /run/dev-upper /run/dev-work
  mount -t overlay overlay -o lowerdir=/dev,upperdir=/run/dev-upper,workdir=/run/dev-work /dev
  rm -f /dev/log
  ip link set lo up
  for tries in $(seq 100); do
    [ -e "$dir/wired" ] && break
    [ "$tries" = 100 ] && exit 1
    sleep 0.05
  done
  rsyslogd -n -f "$dir/rsyslog.conf" -i /run/rsyslogd.pid >"$dir/rsyslogd.log" 2>&1 &
  /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>"$dir/sshd.log" &
  for tries in $(seq 200); do
    if ns_all_ready "$@"; then
      touch "$dir/ready"
      break
    fi
    sleep 0.05
  done
  wait
}

ns_all_ready() {
  local ready
  for ready in "$@"; do
    case "$ready" in
      tcp:*) [ -n "$(ss -Hltn "sport = :${ready#tcp:}")" ] || return 1 ;;
      *) [ -S "$ready" ] || return 1 ;;
    esac
  done
}

# start_host NAME ADDRESS RSYSLOG-CONF READY...: the host NAME at ADDRESS on
# the hub's bridge, its rsyslogd with RSYSLOG-CONF (a file, copied), sshd on
# port 22; once each READY of ns_host_main is there. Status 1, its logs
# shown, when it does not start.
start_host() {
  local name=$1 address=$2 conf=$3 dir=$ns_dir/$1 pid tries
  shift 3
  mkdir -p "$dir"
  cp -- "$conf" "$dir/rsyslog.conf" || return 1
  ssh-keygen -q -t ed25519 -N '' -C "$name" -f "$dir/ssh_host_ed25519_key" || return 1
  cat >"$dir/sshd_config" <<EOF
ListenAddress $address:22
HostKey $dir/ssh_host_ed25519_key
PidFile /run/sshd.pid
AuthorizedKeysFile $ns_dir/client_key.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitTTY no
PrintMotd no
PrintLastLog no
Subsystem sftp internal-sftp
EOF
  echo "$address $(cut -d ' ' -f 1,2 "$dir/ssh_host_ed25519_key.pub")" >>"$ns_dir/known_hosts"
  unshare --net --uts --mount --propagation private --pid --mount-proc --fork --kill-child \
    bash -c '. "$1"; shift; ns_host_main "$@"' _ "${BASH_SOURCE[0]}" "$name" "$dir" "$@" \
    </dev/null >"$dir/holder.log" 2>&1 &
  pid=$!
  ns_holders[$name]=$pid
  wait_until 5 ns_made "$pid" || return 1
  in_hub ip link add "v$name" type veth peer name eth0 netns "$pid" &&
    in_hub ip link set "v$name" master br0 up &&
    nsenter --target "$pid" --net ip addr add "$address/24" dev eth0 &&
    nsenter --target "$pid" --net ip link set eth0 up || return 1
  touch "$dir/wired"
  for tries in $(seq 200); do
    [ -e "$dir/ready" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the host $name did not start"
  tail -n 20 "$dir"/*.log
  return 1
}

# host_pid NAME: the holder's child, PID 1 of NAME's PID namespace.
host_pid() { ps -o pid= --ppid "${ns_holders[$1]}" | tr -d ' '; }

# stop_hosts: every host's PID 1 killed, and its holder reaped: the kernel
# ends everything else in that PID namespace before its PID 1 can be reaped,
# and the holder ends once it has reaped it, so that nothing of the host is
# left when this returns (killing the holder itself would leave its child to
# be killed after it); the hub last.
stop_hosts() {
  local name pid init
  for name in "${!ns_holders[@]}"; do
    pid=${ns_holders[$name]}
    init=$(host_pid "$name")
    # No PID 1 yet, or no more: the holder itself.
    [ -n "$init" ] && kill -KILL "$init" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset "ns_holders[$name]"
  done
  if [ -n "$ns_hub" ]; then
    { kill -KILL "$ns_hub" && wait "$ns_hub"; } 2>/dev/null
    ns_hub=
  fi
  return 0
}

# in_network NS: "PID ARGS" of each process in the network namespace NS (its
# inode number). Hold the namespace open while asking (a file descriptor on
# /proc/PID/ns/net): one that is gone frees its number for the next one made
# on the machine, another test's among them.
in_network() { ps -e -o netns=,pid=,args= | awk -v ns="$1" '$1 == ns { sub(/^ *[0-9]+ +/, ""); print }'; }
