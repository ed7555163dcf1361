#include "wire/wire.h"

#include <cstdio>

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns a digit's value in bases up to 16, or 16 for anything else.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<unsigned>(c - 'A' + 10);
  // 16 is not below any base used, so a NUL or other stray character ends the caller's digit loop.
  return 16;
}

// Reads a number from the front of text, in the form "%d" writes an
// int32_t.
bool read_int32_prefix(std::string_view& text, uint32_t& value) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  size_t n = 0;
  uint64_t magnitude = 0;
  // Eleven digits cannot overflow 64 bits, so the range check below sees the true magnitude.
  while (n < text.size() && n < 11 && text[n] >= '0' && text[n] <= '9') {
    magnitude = magnitude * 10 + static_cast<uint64_t>(text[n] - '0');
    ++n;
  }
  if (n == 0 || magnitude > (negative ? 2147483648u : 2147483647u))
    return false;
  text.remove_prefix(n);
  value = static_cast<uint32_t>(magnitude);
  // Negating unsigned stays defined for the lowest value: 2147483648 becomes 0x80000000, the bits
  // of -2147483648.
  if (negative)
    value = 0u - value;
  return true;
}

bool skip(std::string_view& text, std::string_view expected) {
  if (text.substr(0, expected.size()) != expected)
    return false;
  text.remove_prefix(expected.size());
  return true;
}

void trim_carriage_returns(std::string_view& line) {
  while (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
}

template <typename... T>
std::string format_line(const char* format, T... values) {
  // snprintf returns the full length even when it cuts, so every line must fit in 95 characters;
  // the longest, a report with two 11-character numbers, takes 68.
  char line[96];
  const int n = std::snprintf(line, sizeof line, format, values...);
  return n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string format_message(int32_t number) {
  return format_line(message_format, static_cast<int>(number));
}

std::string format_report_line(int32_t burst, int32_t total) {
  return format_line(report_line_format, static_cast<int>(burst), static_cast<int>(total));
}

std::string format_pause_line(int32_t iterations, int32_t seconds) {
  return format_line(pause_line_format, static_cast<int>(iterations), static_cast<int>(seconds));
}

bool parse_report_line(std::string_view line, uint32_t& burst, uint32_t& total) {
  trim_carriage_returns(line);
  return read_int32_prefix(line, burst) && skip(line, " messages sent in burst, total ") &&
         read_int32_prefix(line, total) && line == " messages sent";
}

bool parse_pause_line(std::string_view line, int32_t& iterations, int32_t& seconds) {
  trim_carriage_returns(line);
  // Read into locals first, so a line that fails partway leaves the caller's values unchanged.
  uint32_t i = 0;
  uint32_t s = 0;
  if (!read_int32_prefix(line, i) || !skip(line, " iteration(s) remain; sleeping ") ||
      !read_int32_prefix(line, s) || line != " sec.") {
    return false;
  }
  iterations = static_cast<int32_t>(i);
  seconds = static_cast<int32_t>(s);
  return true;
}

bool parse_pause_line(std::string_view line) {
  int32_t iterations = 0;
  int32_t seconds = 0;
  return parse_pause_line(line, iterations, seconds);
}

// Written out rather than calling strtoul: its unsigned long is 64 bits on
// Linux and 32 on Windows, and the result must not depend on which.
int32_t convert_number(const char* text) {
  const char* p = text;
  while (is_space(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  unsigned base = 10;
  // Without a hex digit after it, "0x" is no prefix: "0xg" goes to octal, reads the 0 and stops at
  // the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t magnitude = 0;
  bool saturated = false;
  for (unsigned d = digit_value(*p); d < base; d = digit_value(*++p)) {
    magnitude = magnitude * base + d;
    // Clamping at each step keeps the next multiplication within 64 bits, however many digits
    // follow.
    if (magnitude > UINT32_MAX) {
      saturated = true;
      magnitude = UINT32_MAX;
    }
  }
  uint32_t value = static_cast<uint32_t>(magnitude);
  // A saturated value is not negated: "-4294967295" gives 1, but "-4294967296" gives -1.
  if (negative && !saturated)
    value = 0u - value;
  return static_cast<int32_t>(value);
}
