// A temporary file holding given text, for tests of code that reads a stream.
#ifndef SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_
#define SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_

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

#endif  // SYSLOG_BURST_TESTS_UNIT_TEMP_FILE_H_
