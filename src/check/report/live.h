// What a follower prints while the logs are still being written. Once a
// burst settles it prints a line for it, as text or as one JSON object,
// with the counts the summary's burst line shows and the burst's lag.
// Meanwhile a terminal shows a status line.
#ifndef SYSLOG_BURST_CHECK_REPORT_LIVE_H_
#define SYSLOG_BURST_CHECK_REPORT_LIVE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/count/tally.h"
#include "check/line/line_time.h"

struct settled_burst {
  // The sender, for the several-sender form. Empty for a run of one
  // sender.
  std::string_view host;
  std::string_view tag;
  // The burst's index in its plan, and its counts as they stood.
  size_t index = 0;
  burst_tally counts;
  // The time from the burst's report line to the burst's last message in
  // the log, in the log's resolution. The resolution is none when the lag
  // is not known.
  int64_t lag = 0;
  time_resolution resolution = time_resolution::none;
};

// Returns "burst N: sent S, received R, missing M, duplicated D" and, when
// the lag is known, "burst N lag: L". For a sender of several, each line
// starts with "sender HOST IDENT: ". Each line ends in a newline.
std::string format_settled_burst(const settled_burst& burst);

// Returns the same as one JSON object and a newline: "burst" (from 1), the
// counts, "lag" in seconds or null, and "host" and "tag" for a sender of
// several.
std::string format_settled_burst_json(const settled_burst& burst);

// What the status line shows.
struct follow_progress {
  // The burst being received (from 1), 0 before any.
  uint64_t burst = 0;
  // Its report line is not in yet, so what it sent is not known.
  bool in_progress = false;
  uint64_t received = 0;
  // How many of the messages the reports say were sent are missing so far.
  uint64_t missing = 0;
  uint64_t sent = 0;
  bool has_report = false;
  // Messages received a second, lately.
  uint64_t rate = 0;
};

// Returns the status line, without a newline. Once burst N's report line
// is in, it is "burst N: received R, missing M of S sent, X msg/s".
// Before that, it is "burst N in progress: received R, missing M of S sent
// so far, X msg/s", where S counts the bursts before it, and the missing
// part is left out before any report line. With no report, it is
// "received R, X msg/s".
std::string format_follow_status(const follow_progress& progress);

#endif  // SYSLOG_BURST_CHECK_REPORT_LIVE_H_
