// Counts that stop at their limit instead of wrapping. A hostile log can
// drive any count of the checker up, and a count that wrapped to a small
// number would pass for a clean result.
#ifndef SYSLOG_BURST_CHECK_COUNT_SATURATED_H_
#define SYSLOG_BURST_CHECK_COUNT_SATURATED_H_

#include <cstdint>

// Returns a + b, or UINT64_MAX when the sum does not fit.
inline uint64_t saturated_sum(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < a ? UINT64_MAX : sum;
}

#endif  // SYSLOG_BURST_CHECK_COUNT_SATURATED_H_
