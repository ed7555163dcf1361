// Any bytes as a log line: parse_log_line never reads outside the line, and
// what it recognises as a message really ends in "test message N" (a
// journal entry: has it as its MESSAGE).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/line/log_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so that ASan sees any read past the line.
  const std::string line(reinterpret_cast<const char*>(data), size);
  const parsed_line parsed = parse_log_line(line);
  if (parsed.kind == line_kind::message) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "test message %d", static_cast<int>(parsed.number));
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ')) {
      trimmed.remove_suffix(1);
    }
    if (parsed.form == header_form::fields && parsed.header.empty()) {
      if (line.find(std::string("\"") + tail + "\"") == std::string::npos)
        std::abort();
    } else if (trimmed != std::string(parsed.header) + tail) {
      std::abort();
    }
  }
  if (parsed.header.size() > line.size())
    std::abort();
  ident_matches(parsed.header, std::string_view(line).substr(0, size / 2));

  // And the other way: every line of the form "HEADER: test message N" is
  // recognised, with its number and header, whatever N and HEADER are.
  if (size >= 4) {
    int32_t number;
    std::memcpy(&number, data, sizeof number);
    const std::string header = line.substr(4) + ": ";
    char text[32];
    std::snprintf(text, sizeof text, "test message %d", static_cast<int>(number));
    const std::string made_line = header + text;
    const parsed_line made = parse_log_line(made_line);
    if (made.kind != line_kind::message || made.number != number || made.header != header) {
      std::abort();
    }
  }
  return 0;
}
