#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/priority_names.h"
#include "cli/run_settings.h"

namespace {

bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Digit value in bases up to 16, or 16 for anything else.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

}  // namespace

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
    if (magnitude > UINT32_MAX) {
      saturated = true;
      magnitude = UINT32_MAX;
    }
  }
  uint32_t value = static_cast<uint32_t>(magnitude);
  if (negative && !saturated)
    value = 0u - value;
  return static_cast<int32_t>(value);
}

void print_usage() {
  std::fputs(
      "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] "
      "[-n iterations]\n",
      stderr);
  std::exit(1);
}

run_settings read_options(int argc, char** argv) {
  run_settings settings;
  int option;
  while ((option = getopt(argc, argv, "p:t:b:s:i:n:")) != -1) {
    switch (option) {
      case 'p':
        settings.pri = encode_priority(optarg);
        break;
      case 't':
        settings.tag = optarg;
        break;
      case 'b':
        settings.burst_time = convert_number(optarg);
        break;
      case 's':
        settings.sleep_time = convert_number(optarg);
        break;
      case 'i':
        settings.max_identical = convert_number(optarg);
        break;
      case 'n':
        settings.iterations = convert_number(optarg);
        break;
      default:
        print_usage();
    }
  }
  return settings;
}
