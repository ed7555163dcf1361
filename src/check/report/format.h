// Builds report lines with printf-style formats, as every report of the
// checker does. A single call cuts its output at 255 bytes, so text of any
// length (from a log or from the user) must be appended directly, not
// passed through a format.
#ifndef SYSLOG_BURST_CHECK_REPORT_FORMAT_H_
#define SYSLOG_BURST_CHECK_REPORT_FORMAT_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

// Appends format, filled with values as snprintf fills it, to out.
inline void append_format(std::string& out, const char* format, auto... values) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, values...);
  if (n > 0)
    out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

// Converts a count to the type printf's %llu takes.
inline unsigned long long ull(uint64_t v) {
  return static_cast<unsigned long long>(v);
}

#endif  // SYSLOG_BURST_CHECK_REPORT_FORMAT_H_
