#include "check/own_unit.h"

#include <algorithm>

std::string unit_of_cgroup(std::string_view text) {
  std::string unit;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.substr(0, 3) != "0::")
      continue;
    while (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line.remove_prefix(3);
    std::string_view last;
    std::string_view innermost;
    for (size_t start = 0; start < line.size();) {
      const size_t slash = std::min(line.find('/', start), line.size());
      const std::string_view part = line.substr(start, slash - start);
      if (!part.empty()) {
        last = part;
        if (part.ends_with(".service") || part.ends_with(".scope"))
          innermost = part;
      }
      start = slash + 1;
    }
    unit = std::string(innermost.empty() ? last : innermost);
  }
  return unit;
}
