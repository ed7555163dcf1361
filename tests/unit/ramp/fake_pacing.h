// A scripted monotonic clock and a recording syslog client for the paced
// sender, linked in place of platform/pacing.h's and the system's.
//
// The clock moves only when the sender sleeps (to the deadline, plus a
// scripted oversleep) or calls syslog() (by a scripted cost), so that every
// send time is known exactly.
#ifndef SYSLOG_BURST_TESTS_UNIT_RAMP_FAKE_PACING_H_
#define SYSLOG_BURST_TESTS_UNIT_RAMP_FAKE_PACING_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One syslog() call: when it started on the fake clock, and what it sent.
struct paced_call {
  int64_t at_ns;
  int32_t pri;
  int32_t number;
};

struct fake_pacer {
  // The monotonic clock now.
  int64_t now_ns = 1000000000;
  // The wall clock at monotonic 0, in microseconds since 1970.
  int64_t wall_at_zero_us = 1767225600000000;
  // How long syslog() call number i (from 0) takes.
  std::function<int64_t(uint64_t call)> call_cost = [](uint64_t) { return 0; };
  // How much later than its deadline sleep number i (from 0) wakes.
  std::function<int64_t(uint64_t sleep)> oversleep = [](uint64_t) { return 0; };
  // The stop request comes when this many syslog() calls have been made
  // (negative: never), as signal stop_with.
  int64_t stop_after_calls = -1;
  int stop_with = 15;
  int stop = 0;
  std::vector<paced_call> calls;
  uint64_t sleeps = 0;
  int64_t clock_readings = 0;
  std::string ident;
  bool open = false;
};

// The one fake the linked functions talk to. Reset it in each test.
extern fake_pacer pacer;

#endif  // SYSLOG_BURST_TESTS_UNIT_RAMP_FAKE_PACING_H_
