// The number that ends a message, "test message N" as the tool writes N
// with "%d": read once here for the general parser (log_line.cpp) and the
// matcher's paths that do not read it word by word (line_matcher.cpp), so
// that they accept exactly the same numbers. Only the bytes from begin to
// end are read.
#ifndef SYSLOG_BURST_CHECK_LINE_TRAILING_NUMBER_H_
#define SYSLOG_BURST_CHECK_LINE_TRAILING_NUMBER_H_

#include <cstdint>

#include "check/line/word_at_a_time.h"

// Whether the text from begin to end ends in a number as "%d" writes an
// int32 (no leading zero, no "-0", nothing out of range): then number is
// set, and start to where the number begins, at its sign if it has one.
// Two words are read at once where the text holds 16 bytes, so that a
// number of ten digits costs what one of one digit does.
[[gnu::always_inline]] inline bool take_trailing_number(const char* begin, const char* end,
                                                        int32_t& number, const char*& start) {
  uint64_t value = 0;
  const int count = trailing_digits(begin, end, value);
  const char* const digits = end - count;
  const bool negative = digits > begin && digits[-1] == '-';
  if (!int32_digits(digits, count, value, negative, number))
    return false;
  start = digits - negative;
  return true;
}

#endif  // SYSLOG_BURST_CHECK_LINE_TRAILING_NUMBER_H_
