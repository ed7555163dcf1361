// The pacing of one step: messages at a constant rate through the syslog
// client, on the monotonic clock of platform/pacing.h.
//
// Message k of a step is meant to go out at the step's start plus
// send_offset_ns(k, rate) (wire/wire.h), computed from k each time, so
// that no error adds up over a step. The sender sleeps to that absolute time
// when it is ahead and never sends before it; when it is behind (a slow or
// blocked client, a late wake-up) it sends at once, message after message,
// without skipping one, until it has caught up: a late message keeps its
// intended time. The clock is read once after each syslog() call, and once
// after each sleep. A stop request (INT, TERM) ends the step before its next
// message. Numbers go up by one a message and wrap at 2^32.
#ifndef SYSLOG_BURST_RAMP_PACE_H_
#define SYSLOG_BURST_RAMP_PACE_H_

#include <cstdint>
#include <functional>

#include "wire/wire.h"

// A syslog() call that takes this long or longer, in nanoseconds, counts as
// blocked: a call that does not wait takes a few microseconds; one that
// waits for room in a full socket queue (a stalled daemon), or for the
// processor, takes longer.
constexpr int64_t blocked_call_ns = 100000;

// What one step is to send.
struct step_plan {
  // Thousandths of a message a second.
  millirate rate = 0;
  // How many messages, numbered first_number on.
  uint32_t messages = 0;
  uint32_t first_number = 1;
  // The priority of every message.
  int32_t pri = 5;
  // When message 0 is meant to go out, on the monotonic clock.
  int64_t start_ns = 0;
  // Called with the messages sent so far and the clock, after a call, at
  // most once every progress_every_ns; none by default.
  std::function<void(uint32_t sent, int64_t now_ns)> progress;
  int64_t progress_every_ns = 200000000;
};

// What it did.
struct step_outcome {
  // Messages sent, numbered first_number on.
  uint32_t sent = 0;
  // The largest time between a message's intended time and the clock
  // reading just before its syslog() call, in nanoseconds.
  int64_t behind_ns = 0;
  // The summed time of the syslog() calls that each took blocked_call_ns
  // or longer, in nanoseconds.
  int64_t blocked_ns = 0;
  // Whether a stop request ended the step before all its messages.
  bool cut = false;
  // The monotonic clock after the last call (or at the stop).
  int64_t end_ns = 0;
};

// Sends the step of plan, its first message at plan.start_ns or later.
step_outcome send_step(const step_plan& plan);

// Sleeps until deadline on the monotonic clock. False when a stop request
// came first.
bool wait_until(int64_t deadline);

#endif  // SYSLOG_BURST_RAMP_PACE_H_
