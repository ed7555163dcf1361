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
  // Whole runs sent, and the messages of the run that was cut off (0 if none).
  uint64_t whole_runs = 0;
  uint64_t partial = 0;
  // A ramp's step (burst_plan's ramp): its rate and the wall clock when
  // its first message was meant to go out, from its step line.
  millirate rate = 0;
  int64_t start_us = 0;
  // The step's line says INT or TERM cut it.
  bool cut = false;
};

struct burst_plan {
  // Runs grow up to this many copies: max_identical + 1, at least 1.
  uint64_t run_cycle = 1;
  std::vector<planned_burst> bursts;
  // The running total the last report line gave.
  uint32_t last_total = 0;
  // A pause line follows the last report line: the run went on to a burst
  // it did not report (stopped during it or during the pause).
  bool continues = false;
  // The report is a ramp's (syslog-burst-ramp): each burst a step of the
  // ramp, its messages paced (check/count/ramp_plan.h).
  bool ramp = false;
};

// A report read a line at a time, as it grows: what was wrong with it, and
// whether its last line was a report line. The tool's report lines and a
// ramp's step lines are both read into a plan with it
// (check/count/report_reading.h).
struct report_reader {
  uint64_t lines = 0;
  bool consistent = true;
  // What read_report gives as the reason once the report is bad.
  std::string error;
  // The last line read was a report line (not a pause line, nor any other).
  bool ends_in_burst = false;
};

// An empty plan for runs of up to max_identical + 1 copies.
burst_plan make_plan(int32_t max_identical);

// The same bursts as plan's sent with another -i value: what a run of the
// same report lines would have sent with max_identical.
burst_plan plan_with_identical(const burst_plan& plan, int32_t max_identical);

// The -i values from 0 up whose plan of plan's bursts ends at end (one past
// its highest number, plan_end), the lowest first, at most most of them:
// what a log that holds every number up to end - 1 may have been sent with.
std::vector<int32_t> identicals_ending_at(const burst_plan& plan, uint64_t end, size_t most);

// Whether no burst of the plan starts its runs again (each sends no more
// runs than a cycle holds, a cut one counted): a plan of the same bursts
// with any higher -i sends the same.
bool runs_never_restart(const burst_plan& plan);

// Adds the next burst. False when its total does not follow from the last.
bool add_burst(burst_plan& plan, uint32_t burst, uint32_t total);

// Copies of number that burst index b of the plan sent.
uint64_t expected_copies(const burst_plan& plan, size_t b, uint64_t number);

// Copies of the numbers first .. end - 1 that burst index b sent, in closed
// form: the cost does not grow with the span.
uint64_t expected_copies_between(const burst_plan& plan, size_t b, uint64_t first, uint64_t end);

// Copies in the first runs runs of the pattern 1, 2, ..., cycle, 1, 2, ...;
// UINT64_MAX where that does not fit.
uint64_t run_pattern_sum(uint64_t runs, uint64_t cycle);

// The number a burst after the plan's last one starts with: the next, or
// the last one again when the last burst cut its run.
uint64_t next_burst_first(const burst_plan& plan);

// One past the highest number the plan sent.
uint64_t plan_end(const burst_plan& plan);

// The index of the last burst that begins at or below number: 0 below
// every burst (the plan has one at least).
size_t burst_at_or_below(const burst_plan& plan, uint64_t number);

// Which burst sent a given copy of number, counting its copies in log
// order from 0: the bursts that sent number (a burst that cut its run and
// the one after it, which begins with the same number) share its copies in
// their order, each as many as it sent; copies past them all are the last
// one's, the unreported final burst (bursts.size()) when the plan
// continues. left is how many copies from this one on are that burst's
// (UINT64_MAX for the last).
struct copy_share {
  size_t burst = 0;
  uint64_t left = 0;
};
copy_share burst_of_copy(const burst_plan& plan, uint64_t number, uint64_t copy);

// One past the last number burst b sent: its first and its runs, the cut
// one too.
uint64_t burst_end(const planned_burst& b);

// All messages the plan sent.
uint64_t plan_total(const burst_plan& plan);

#endif  // SYSLOG_BURST_CHECK_COUNT_BURST_PLAN_H_
