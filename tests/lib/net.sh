# Sourced by the Windows test and bench and the syslog-ng test: loopback
# ports, and a TCP listener that keeps what a daemon sends it (needs
# wait.sh).
#
# Provided: free_port ADDRESS, start_tcp_capture FILE, stop_tcp_capture.

# free_port ADDRESS: a UDP port free on ADDRESS (127.0.0.1 or ::1).
free_port() {
  python3 -c 'import socket, sys
a = sys.argv[1]
s = socket.socket(socket.AF_INET6 if ":" in a else socket.AF_INET, socket.SOCK_DGRAM)
s.bind((a, 0))
print(s.getsockname()[1])' "$1"
}

# start_tcp_capture FILE: a listener on a free TCP port of 127.0.0.1 that
# takes one connection and writes its stream to FILE, byte for byte and as it
# comes, until the sender closes; the port in $tcp_capture_port. Status 1
# when it does not listen within 5 seconds.
tcp_capture_pid=
tcp_capture_port=
start_tcp_capture() {
  rm -f "$1" "$1.port"
  python3 -c '
import os, socket, sys
path = sys.argv[1]
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
with open(path + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(path + ".tmp", path + ".port")
c, _ = s.accept()
with open(path, "wb", buffering=0) as f:
    while data := c.recv(65536):
        f.write(data)' "$1" &
  tcp_capture_pid=$!
  wait_until 5 test -s "$1.port" || return 1
  tcp_capture_port=$(cat "$1.port")
}

# stop_tcp_capture: the listener ended, whether or not its sender closed.
stop_tcp_capture() {
  [ -n "$tcp_capture_pid" ] || return 0
  kill -TERM "$tcp_capture_pid" 2>/dev/null
  wait "$tcp_capture_pid" 2>/dev/null
  tcp_capture_pid=
}
