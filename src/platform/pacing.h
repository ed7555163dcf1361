// The clocks, the sleep and the stop request a paced sender needs.
//
// A schedule is kept on the monotonic clock, in nanoseconds from an
// unspecified origin, so that setting the wall clock back or forward does
// not move it. The wall clock (microseconds since 1970, UTC) is read only
// to say when a step started. A sleep runs to an absolute monotonic time,
// so sleeps do not add up to drift. INT and TERM (on Windows, Ctrl-C,
// Ctrl-Break and the console closing) do not end the process. They are
// kept as a stop request, which cuts a sleep short, and the sender ends
// its step. A second INT, or a second TERM, ends the process at once. One
// implementation is linked per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_PACING_H_
#define SYSLOG_BURST_PLATFORM_PACING_H_

#include <cstdint>

// Returns the monotonic clock, in nanoseconds.
int64_t monotonic_ns();

// Returns the wall clock, in microseconds since 1970-01-01 UTC.
int64_t wall_clock_us();

// Sleeps until monotonic_ns() reaches deadline or a stop request comes. It
// returns at once when deadline has passed. It may return early, so
// callers read the clock again.
void sleep_until_ns(int64_t deadline);

// Turns INT and TERM into a stop request from now on, and asks the system
// for the finest timer it gives this process.
void prepare_pacing();

// Returns the signal of the first stop request (2 for INT, 15 for TERM),
// or 0 when there was none.
int stop_signal();

#endif  // SYSLOG_BURST_PLATFORM_PACING_H_
