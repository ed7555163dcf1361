// A receiver that costs as little as a receiver can: it binds a datagram
// socket (a Unix one at a path, such as a private /dev/log, or UDP on a
// loopback port), reads datagrams and writes each one as a line to a file
// through a large buffer, so that the checker can count them. It takes the
// daemon's own cost out of a measurement and leaves the client's.
//
// usage: drain unix PATH OUT     |     drain udp PORT OUT
// Ends on SIGTERM or SIGINT, flushing what it read.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t stop = 0;
void on_signal(int) {
  stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: drain unix PATH OUT | drain udp PORT OUT\n", stderr);
    return 2;
  }
  int fd;
  if (std::strcmp(argv[1], "unix") == 0) {
    fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[2]);
    unlink(argv[2]);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("bind");
      return 1;
    }
  } else {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::perror("bind");
      return 1;
    }
  }
  int size = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  struct sigaction action {};
  action.sa_handler = on_signal;  // no SA_RESTART: recv returns on the signal
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  char datagram[8192];
  unsigned long long count = 0;
  while (!stop) {
    const ssize_t n = recv(fd, datagram, sizeof datagram, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    std::fwrite(datagram, 1, static_cast<size_t>(n), out);
    std::fputc('\n', out);
    ++count;
  }
  std::fclose(out);
  std::fprintf(stderr, "drain: %llu datagrams\n", count);
  return 0;
}
