// Reads a ramp's report (syslog-burst-ramp's standard output) into a plan.
//
// A report is a ramp's from its first step line on; wire/wire.h has the
// line forms. Each step becomes a burst of the plan that sent its numbers
// once each, first to last. The step's rate and start are kept for the
// latency. A pause line, which comes before the next step, says that the
// run went on past the last step reported, as the tool's pause line does.
// The ramp's own verdict lines ("verdict ...", "knee: ...", and with -j
// "{...}") are skipped, like any line of neither kind. The steps must be
// numbered 1, 2, ... and their message numbers must go on from 1, one step
// after the other. A ramp sends no identical runs. So a ramp's report is
// bad when it is read with an -i above 0, when it mixes the tool's report
// lines with step lines, or when a step follows one that INT or TERM cut
// short (that step belongs to another run).
#ifndef SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_
#define SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_

#include <string_view>

#include "check/count/burst_plan.h"
#include "wire/wire.h"

// Reads line (without its newline) into plan when it is a ramp's step or
// pause line, or a tool's report line inside a ramp's report, and returns
// true. When the report is bad it also sets reader.consistent to false and
// reader.error. Returns false for any other line, which the tool's report
// reading then handles.
bool read_ramp_report_line(report_reader& reader, burst_plan& plan, std::string_view line);

// Returns when message k of a ramp's step was meant to go out, in wall
// clock microseconds since 1970. k counts from 0 and is below the
// step's sent. The time is the step's start + k/rate, rounded up to the
// microsecond.
inline int64_t ramp_intended_us(const planned_burst& step, uint64_t k) {
  // k < 2^32, so k * 10^9 fits in 64 bits. rate is in thousandths.
  const uint64_t rate = static_cast<uint64_t>(step.rate);
  return step.start_us + static_cast<int64_t>((k * 1000000000u + rate - 1) / rate);
}

#endif  // SYSLOG_BURST_CHECK_COUNT_RAMP_PLAN_H_
