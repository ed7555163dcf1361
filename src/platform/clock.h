// The wall clock and the pause: the only platform services the burst loop
// needs besides the syslog client.
//
// Times are FILETIME ticks: 100-nanosecond units of wall-clock (UTC) time
// since 1601-01-01, so that a clock that is set back or forward moves them
// too. One implementation is linked per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_CLOCK_H_
#define SYSLOG_BURST_PLATFORM_CLOCK_H_

#include <cstdint>

// A point in wall-clock time, in 100-nanosecond ticks since 1601.
using file_time = uint64_t;

// Ticks in one second.
constexpr int64_t ticks_per_second = 10000000;

// Returns the current system time.
file_time current_file_time();

// Returns a negative number when a is earlier than b, 0 when they are
// equal, and a positive number when a is later.
int compare_file_time(file_time a, file_time b);

// Suspends the calling thread for milliseconds; 0 only yields the processor.
void sleep_milliseconds(uint32_t milliseconds);

#endif  // SYSLOG_BURST_PLATFORM_CLOCK_H_
