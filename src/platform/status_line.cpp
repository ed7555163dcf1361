// The status line on a terminal, the same on every platform. Only the
// terminal's width comes from the platform's part of this library.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/growing_files.h"

void draw_status(const std::string& text) {
  static size_t shown = 0;
  const size_t width = static_cast<size_t>(std::max(terminal_columns(stderr), 2)) - 1;
  const size_t length = std::min(text.size(), width);
  std::string line(1, '\r');
  line.append(text, 0, length);
  if (length < shown)
    line.append(shown - length, ' ');
  if (text.empty())
    line += '\r';
  shown = text.empty() ? 0 : length;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
