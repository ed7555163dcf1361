// What syslog-burst sent, rebuilt from its report lines and its -i value.
//
// Each burst starts its run pattern afresh (runs of 1, 2, ..., M+1 copies)
// while the numbers go on, so the report lines and M fix the exact sequence.
// Numbers here are unwrapped: 64-bit positions counted from 1, whose low 32
// bits are what the messages show.
#ifndef SYSLOG_BURST_CHECK_COUNT_BURST_PLAN_H_
#define SYSLOG_BURST_CHECK_COUNT_BURST_PLAN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/wire.h"

struct planned_burst {
  // Messages the burst sent, from its report line.
  uint64_t sent = 0;
  // The number its first message carried.
  uint64_t first = 0;
  // The whole runs sent, and the messages of the run that was cut off (0
  // if none).
  uint64_t whole_runs = 0;
  uint64_t partial = 0;
  // For a ramp's step (burst_plan's ramp): its rate, and the wall clock
  // time its first message was meant to go out, both from its step line.
  millirate rate = 0;
  int64_t start_us = 0;
  // The step's line says INT or TERM cut the step short.
  bool cut = false;
};

struct burst_plan {
  // Runs grow up to this many copies: max_identical + 1, and at least 1.
  uint64_t run_cycle = 1;
  std::vector<planned_burst> bursts;
  // The running total the last report line gave.
  uint32_t last_total = 0;
  // A pause line follows the last report line. The run went on to a burst
  // it did not report, because it stopped during that burst or during the
  // pause.
  bool continues = false;
  // The report is a ramp's (syslog-burst-ramp). Each burst is a step of
  // the ramp, and its messages are paced (check/count/ramp_plan.h).
  bool ramp = false;
};

// The state of reading a report a line at a time, as it grows: what was
// wrong with it, and whether its last line was a report line. Both the
// tool's report lines and a ramp's step lines are read into a plan with
// it (check/count/report_reading.h).
struct report_reader {
  uint64_t lines = 0;
  bool consistent = true;
  // The reason read_report gives once the report is bad.
  std::string error;
  // Whether the last line read was a report line (not a pause line or any
  // other).
  bool ends_in_burst = false;
};

// Returns an empty plan for runs of up to max_identical + 1 copies.
burst_plan make_plan(int32_t max_identical);

// Returns the plan the same report lines would give with another -i
// value, max_identical.
burst_plan plan_with_identical(const burst_plan& plan, int32_t max_identical);

// Returns the -i values, lowest first and at most most of them, with which
// plan's bursts would end at end (one past the highest number, as
// plan_end gives it). A log that holds every number up to end - 1 may
// have been sent with any of them.
std::vector<int32_t> identicals_ending_at(const burst_plan& plan, uint64_t end, size_t most);

// Returns whether no burst of the plan starts its runs again, that is,
// each burst sends no more runs than one cycle holds (a cut run counted).
// The same bursts with any higher -i then send the same messages.
bool runs_never_restart(const burst_plan& plan);

// Adds the next burst. Returns false when its total does not follow from
// the last one.
bool add_burst(burst_plan& plan, uint32_t burst, uint32_t total);

// Returns how many copies of number burst b of the plan sent.
uint64_t expected_copies(const burst_plan& plan, size_t b, uint64_t number);

// Returns how many copies of the numbers first .. end - 1 burst b sent.
// It uses a closed form, so the cost does not grow with the span.
uint64_t expected_copies_between(const burst_plan& plan, size_t b, uint64_t first, uint64_t end);

// Returns how many copies the first runs runs of the pattern 1, 2, ...,
// cycle, 1, 2, ... hold, or UINT64_MAX when that does not fit.
uint64_t run_pattern_sum(uint64_t runs, uint64_t cycle);

// Returns the number a burst after the plan's last one starts with: the
// next number, or the last one again when the last burst cut its run.
uint64_t next_burst_first(const burst_plan& plan);

// Returns one past the highest number the plan sent.
uint64_t plan_end(const burst_plan& plan);

// Returns the index of the last burst that begins at or below number, or
// 0 when number is below every burst. The plan must hold a burst.
size_t burst_at_or_below(const burst_plan& plan, uint64_t number);

// burst_of_copy returns which burst sent a given copy of number; copy
// counts number's copies in log order from 0. Several bursts can send the same number: a burst that
// cut its run, and the next one, which begins with that number. They
// share its copies in their order, each as many as it sent. Copies past
// them all belong to the last one, or to the unreported final burst
// (bursts.size()) when the plan continues. left is how many copies from
// this one on belong to that burst (UINT64_MAX for the last).
struct copy_share {
  size_t burst = 0;
  uint64_t left = 0;
};
copy_share burst_of_copy(const burst_plan& plan, uint64_t number, uint64_t copy);

// Returns one past the last number burst sent, counting its cut run.
uint64_t burst_end(const planned_burst& b);

// Returns how many messages the plan sent in all.
uint64_t plan_total(const burst_plan& plan);

#endif  // SYSLOG_BURST_CHECK_COUNT_BURST_PLAN_H_
