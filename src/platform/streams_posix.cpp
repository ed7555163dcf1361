#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/streams.h"

bool open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // open() returns the lowest free descriptor, which is fd itself: every
    // lower one is open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) {
      if (opened >= 0)
        close(opened);
      return false;
    }
  }
  return true;
}

void set_binary_input(std::FILE*) {}
