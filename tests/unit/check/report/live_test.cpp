// The follower's status line: what it says of the burst being received
// before its report line is in (received so far, never "of 0 sent"), and
// once it is.
#include "check/report/live.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct status_case {
  const char* name;
  follow_progress progress;
  const char* line;
};

follow_progress progress(uint64_t burst, bool in_progress, uint64_t received, uint64_t missing,
                         uint64_t sent, bool has_report, uint64_t rate) {
  follow_progress p;
  p.burst = burst;
  p.in_progress = in_progress;
  p.received = received;
  p.missing = missing;
  p.sent = sent;
  p.has_report = has_report;
  p.rate = rate;
  return p;
}

TEST(FollowStatus, Table) {
  const status_case cases[] = {
      {"before any report line: the burst in progress, what was received",
       progress(1, true, 354129, 0, 0, true, 52000),
       "burst 1 in progress: received 354129, 52000 msg/s"},
      {"a later burst before its report line: what the bursts before it sent",
       progress(2, true, 150, 3, 100, true, 10),
       "burst 2 in progress: received 150, missing 3 of 100 sent so far, 10 msg/s"},
      {"its report line in", progress(2, false, 180, 20, 200, true, 0),
       "burst 2: received 180, missing 20 of 200 sent, 0 msg/s"},
      {"no report", progress(0, false, 42, 0, 0, false, 7), "received 42, 7 msg/s"},
      {"the counts at their limits",
       progress(UINT64_MAX, true, UINT64_MAX, UINT64_MAX, UINT64_MAX, true, UINT64_MAX),
       "burst 18446744073709551615 in progress: received 18446744073709551615, missing "
       "18446744073709551615 of 18446744073709551615 sent so far, 18446744073709551615 msg/s"},
  };
  for (const status_case& c : cases)
    EXPECT_EQ(c.line, format_follow_status(c.progress)) << c.name;
}

}  // namespace
