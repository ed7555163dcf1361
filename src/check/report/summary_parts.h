// The pieces that the text summary (summary.cpp), the JSON object
// (summary_json.cpp) and the loss accounting (loss_account.cpp) share.
// summary.h is their contract; nothing here is for other callers.
#ifndef SYSLOG_BURST_CHECK_REPORT_SUMMARY_PARTS_H_
#define SYSLOG_BURST_CHECK_REPORT_SUMMARY_PARTS_H_

#include <cstdint>
#include <span>

#include "check/count/log_runs.h"
#include "check/count/saturated.h"
#include "check/count/tally.h"
#include "check/report/summary.h"

// Returns whether the tally's burst times belong to one run: times were
// read, and the run is not mixed with others. A drain measured across runs
// means nothing, so both forms leave it out then.
inline bool times_of_one_run(const check_tally& t) {
  return t.times.active && t.times.started && !runs_mixed(t.runs);
}

// Returns how many messages all the senders missed together, saturating.
inline uint64_t total_missing(std::span<const sender_result> senders) {
  uint64_t missing = 0;
  for (const sender_result& s : senders)
    missing = saturated_sum(missing, s.tally->missing);
  return missing;
}

#endif  // SYSLOG_BURST_CHECK_REPORT_SUMMARY_PARTS_H_
