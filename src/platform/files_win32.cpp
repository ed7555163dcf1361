#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

bool failed(std::string& error, int number) {
  error = std::strerror(number);
  return false;
}

// Writes all of data to the descriptor fd and closes it. Returns false,
// with errno set, when either failed.
bool write_and_close(int fd, std::string_view data) {
  bool written = true;
  while (written && !data.empty()) {
    const unsigned chunk = data.size() > 1u << 30 ? 1u << 30 : static_cast<unsigned>(data.size());
    const int n = _write(fd, data.data(), chunk);
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      written = false;
    } else {
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  const int number = errno;
  if (_close(fd) != 0 && written)
    return false;
  errno = number;
  return written;
}

}  // namespace

bool write_whole_file(const char* name, std::string_view data, std::string& error) {
  // A device (NUL, CON) or a pipe cannot be replaced, so it is written in
  // place.
  const HANDLE target = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD type = FILE_TYPE_UNKNOWN;
  if (target != INVALID_HANDLE_VALUE) {
    type = GetFileType(target);
    CloseHandle(target);
  }
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    const int fd = _open(name, _O_WRONLY | _O_BINARY);
    if (fd < 0)
      return failed(error, errno);
    return write_and_close(fd, data) || failed(error, errno);
  }
  const std::string base = std::string(name) + ".tmp.";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = base + "XXXXXX";
    if (_mktemp_s(temporary.data(), temporary.size() + 1) != 0)
      return failed(error, EEXIST);
    const int fd =
        _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0)
      return failed(error, errno);
    if (!write_and_close(fd, data)) {
      const int number = errno;
      _unlink(temporary.c_str());
      return failed(error, number);
    }
    if (!MoveFileExA(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
      const DWORD code = GetLastError();
      _unlink(temporary.c_str());
      return failed(error, code == ERROR_ACCESS_DENIED    ? EACCES
                           : code == ERROR_PATH_NOT_FOUND ? ENOENT
                                                          : EIO);
    }
    return true;
  }
  return failed(error, EEXIST);
}
