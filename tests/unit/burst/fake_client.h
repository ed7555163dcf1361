// A recording syslog client and a scripted clock, linked in place of the real
// ones so that the burst loop can be watched call by call.
#ifndef SYSLOG_BURST_TESTS_FAKE_CLIENT_H_
#define SYSLOG_BURST_TESTS_FAKE_CLIENT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

// What the loop did, in order.
enum class call_kind { openlog, syslog, clock, sleep, closelog };

struct recorded_call {
  call_kind kind;
  // openlog: ident; syslog: the format.
  std::string text;
  // openlog: option flags; syslog: priority; sleep: milliseconds (low 32 bits).
  int64_t value = 0;
  // openlog: facility; syslog: the message number.
  int32_t extra = 0;
};

// Thrown by the fake pause once fake.sleeps_allowed pauses have been taken,
// to end a run that would otherwise go on for 2^32 bursts.
struct run_stopped {};

struct fake_client {
  std::vector<recorded_call> calls;
  // Returns the time for each clock reading, given how many came before.
  std::function<file_time(int reading)> clock;
  int readings = 0;
  // Pauses taken before the next one throws run_stopped; negative: no limit.
  int sleeps_allowed = -1;
};

// The one fake the linked functions talk to. Reset it in each test.
extern fake_client fake;

// Resets the fake: no calls, and a clock that advances by step ticks per reading.
void reset_fake(file_time start, int64_t step);

// The message numbers of the recorded syslog calls, in order.
std::vector<int32_t> sent_numbers();

// How many syslog calls came between consecutive clock readings.
std::vector<int> batch_lengths();

#endif  // SYSLOG_BURST_TESTS_FAKE_CLIENT_H_
