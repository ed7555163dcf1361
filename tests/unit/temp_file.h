// A temporary file holding given text, for tests of code that reads a stream.
#ifndef SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_
#define SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// An unnamed file, removed when closed, holding text and read from its
// start; nullptr if none could be made.
inline std::FILE* file_with(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr)
    return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// A named file in the temporary folder holding text, removed when it goes;
// path is empty if none could be made.
struct named_file {
  std::string path;
  explicit named_file(const std::string& text) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr ? folder : "/tmp") + "/check-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0)
      return;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written)
      path = name;
    else
      unlink(name.c_str());
  }
  ~named_file() {
    if (!path.empty())
      unlink(path.c_str());
  }
  named_file(const named_file&) = delete;
  named_file& operator=(const named_file&) = delete;
};

#endif  // SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_
