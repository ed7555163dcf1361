// Writes a ramp's steps into the summary and the JSON object. For each
// step it gives what was sent and what arrived, the loss the daemon's
// notices account for, the rate received, and the latency percentiles
// (count/step_latency.h).
//
// A step's share of the notices is told only where the run's accounting
// fixes it: when one step lost messages (the unreported one after the last
// step counting as one), that step's share is all of it; when none of the
// loss, or all of it, is accounted for, each step's share is none, or its
// own loss. Otherwise it is unknown (JSON null), since a notice says how
// many it dropped but not which. The received rate is the messages
// received over the step's length as sent (sent / rate). Everything here
// reads the tally and never changes it.
#ifndef SYSLOG_BURST_CHECK_REPORT_STEPS_H_
#define SYSLOG_BURST_CHECK_REPORT_STEPS_H_

#include <cstdint>
#include <string>

#include "check/count/tally.h"
#include "check/report/summary.h"

// The percentiles given of each step: their names and rank, in 100000ths.
struct latency_quantile {
  const char* text;
  const char* json;
  uint64_t per_100k;
};
inline constexpr latency_quantile latency_quantiles[] = {
    {"p50", "p50", 50000},    {"p90", "p90", 90000}, {"p99", "p99", 99000},
    {"p99.9", "p999", 99900}, {nullptr, nullptr, 0},
};

// Sets the loss of step b that notices account for. Returns false when it
// is unknown.
bool step_accounted(const check_tally& tally, const sender_checked& checked, size_t b,
                    uint64_t& accounted);

// Returns the summary lines for a ramp's steps: "step N: ..." and "step N
// latency: ...", plus "step N latency to the read: ..." under --follow.
// Each line ends in a newline.
std::string format_step_lines(const check_tally& tally, const sender_checked& checked);

// Returns the JSON "steps" array of a ramp's plan with its key:
// "\"steps\":[...]".
std::string format_steps_json(const check_tally& tally, const sender_checked& checked);

#endif  // SYSLOG_BURST_CHECK_REPORT_STEPS_H_
