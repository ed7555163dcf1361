# Sourced by the Windows test and bench: loopback ports.

# free_port ADDRESS: a UDP port free on ADDRESS (127.0.0.1 or ::1).
free_port() {
  python3 -c 'import socket, sys
a = sys.argv[1]
s = socket.socket(socket.AF_INET6 if ":" in a else socket.AF_INET, socket.SOCK_DGRAM)
s.bind((a, 0))
print(s.getsockname()[1])' "$1"
}
