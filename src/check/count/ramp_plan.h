// A ramp's report (syslog-burst-ramp's standard output) read as a plan.
//
// A report is a ramp's from its first step line on (wire/wire.h has the
// forms): each step becomes a burst of the plan that sent its numbers
// once each, first to last, with its rate and its start kept for the
// latency; a pause line (before the next step, as it says) tells that the
// run went on past the last step reported, as the tool's pause line does.
// The ramp's own verdict lines ("verdict ...", "knee: ...", and with -j
// "{...}") are skipped, as any line that is neither kind's. The steps must
// be numbered 1, 2, ... and their numbers go on from 1, one step after the
// other; a ramp sends no identical runs, so that a ramp's report read with
// an -i above 0, one that mixes the tool's report lines with a ramp's step
// lines, or a step after one that INT or TERM cut (another run's) is a bad
// report.
#ifndef SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_
#define SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_

#include <string_view>

#include "check/count/burst_plan.h"
#include "wire/wire.h"

// Reads line (without its newline) into plan when it is a ramp's step or
// pause line, or the tool's report line in a ramp's report: true then,
// with reader.consistent false and reader.error set when the report is
// bad. False for any other line, which the tool's report reading decides.
bool read_ramp_report_line(report_reader& reader, burst_plan& plan, std::string_view line);

// The wall clock, in microseconds since 1970, when message k of step b of
// a ramp's plan was meant to go out (k from 0, below the step's sent):
// its start + k/rate, rounded up to the microsecond.
inline int64_t ramp_intended_us(const planned_burst& step, uint64_t k) {
  // k < 2^32, so that k * 10^9 fits; rate is in thousandths.
  const uint64_t rate = static_cast<uint64_t>(step.rate);
  return step.start_us + static_cast<int64_t>((k * 1000000000u + rate - 1) / rate);
}

#endif  // SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_
