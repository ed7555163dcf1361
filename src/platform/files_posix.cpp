#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

// Writes all of data to fd. Returns false, with errno set, when it could
// not.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool failed(std::string& error, int number) {
  error = std::strerror(number);
  return false;
}

// Writes data into the existing file name in place, for a target that
// cannot be replaced.
bool write_in_place(const char* name, std::string_view data, std::string& error) {
  const int fd = open(name, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return failed(error, errno);
  const bool written = write_all(fd, data);
  const int number = errno;
  if (close(fd) != 0 && written)
    return failed(error, errno);
  return written || failed(error, number);
}

}  // namespace

bool write_whole_file(const char* name, std::string_view data, std::string& error) {
  struct stat target;
  if (lstat(name, &target) == 0 && !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode) &&
      !S_ISDIR(target.st_mode))
    return write_in_place(name, data, error);
  std::string temporary = std::string(name) + ".tmp.XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0)
    return failed(error, errno);
  // mkstemp makes the file for its owner alone. The picture should get the
  // mode any file the process creates gets.
  const mode_t mask = umask(0);
  umask(mask);
  bool done = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, data);
  int number = errno;
  if (close(fd) != 0 && done) {
    done = false;
    number = errno;
  }
  if (done && rename(temporary.c_str(), name) != 0) {
    done = false;
    number = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    return failed(error, number);
  }
  return true;
}
