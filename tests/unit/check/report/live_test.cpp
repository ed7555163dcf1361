// The follower's status line: what it says of the burst being received
// before its report line is in (received so far, never "of 0 sent"), and
// once it is; and the lines of a burst that settled, as text and as JSON,
// of one sender and of one of several, with its lag known or not.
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

struct settled_case {
  const char* name;
  settled_burst burst;
  const char* text;
  const char* json;
};

settled_burst settled(std::string_view host, std::string_view tag, size_t index, uint64_t sent,
                      uint64_t received, uint64_t missing, uint64_t duplicated, int64_t lag,
                      time_resolution resolution) {
  settled_burst b;
  b.host = host;
  b.tag = tag;
  b.index = index;
  b.counts.expected = sent;
  b.counts.received = received;
  b.counts.missing = missing;
  b.counts.duplicated = duplicated;
  b.lag = lag;
  b.resolution = resolution;
  return b;
}

TEST(SettledBurst, Table) {
  using r = time_resolution;
  const settled_case cases[] = {
      {"one sender, the lag not known: no lag line, a null lag",
       settled("", "", 0, 100, 98, 3, 1, 0, r::none),
       "burst 1: sent 100, received 98, missing 3, duplicated 1\n",
       "{\"burst\":1,\"sent\":100,\"received\":98,\"missing\":3,\"duplicated\":1,\"lag\":null}\n"},
      {"one sender, a lag to the microsecond",
       settled("", "", 1, 100, 100, 0, 0, 842, r::microsecond),
       "burst 2: sent 100, received 100, missing 0, duplicated 0\nburst 2 lag: 0.000842 s\n",
       "{\"burst\":2,\"sent\":100,\"received\":100,\"missing\":0,\"duplicated\":0,"
       "\"lag\":0.000842}\n"},
      {"a lag in whole seconds, cut toward zero",
       settled("", "", 2, 5, 5, 0, 0, 2999999, r::second),
       "burst 3: sent 5, received 5, missing 0, duplicated 0\nburst 3 lag: 2 s\n",
       "{\"burst\":3,\"sent\":5,\"received\":5,\"missing\":0,\"duplicated\":0,\"lag\":2}\n"},
      {"a negative lag: the log's last message before the report line",
       settled("", "", 0, 1, 1, 0, 0, -500, r::microsecond),
       "burst 1: sent 1, received 1, missing 0, duplicated 0\nburst 1 lag: -0.000500 s\n",
       "{\"burst\":1,\"sent\":1,\"received\":1,\"missing\":0,\"duplicated\":0,"
       "\"lag\":-0.000500}\n"},
      {"a sender of several: each line named, host and tag in the JSON",
       settled("web1", "load", 0, 10, 9, 1, 0, 1000000, r::second),
       "sender web1 load: burst 1: sent 10, received 9, missing 1, duplicated 0\n"
       "sender web1 load: burst 1 lag: 1 s\n",
       "{\"host\":\"web1\",\"tag\":\"load\",\"burst\":1,\"sent\":10,\"received\":9,"
       "\"missing\":1,\"duplicated\":0,\"lag\":1}\n"},
      {"a sender of several, any host: its \"-\" as given, a quote escaped",
       settled("-", "a\"b", 0, 1, 0, 1, 0, 0, r::none),
       "sender - a\"b: burst 1: sent 1, received 0, missing 1, duplicated 0\n",
       "{\"host\":\"-\",\"tag\":\"a\\\"b\",\"burst\":1,\"sent\":1,\"received\":0,"
       "\"missing\":1,\"duplicated\":0,\"lag\":null}\n"},
      {"the counts at their limits",
       settled("", "", 4294967295u, UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX, 0, r::none),
       "burst 4294967296: sent 18446744073709551615, received 18446744073709551615, missing "
       "18446744073709551615, duplicated 18446744073709551615\n",
       "{\"burst\":4294967296,\"sent\":18446744073709551615,\"received\":18446744073709551615,"
       "\"missing\":18446744073709551615,\"duplicated\":18446744073709551615,\"lag\":null}\n"},
  };
  for (const settled_case& c : cases) {
    EXPECT_EQ(c.text, format_settled_burst(c.burst)) << c.name;
    EXPECT_EQ(c.json, format_settled_burst_json(c.burst)) << c.name;
  }
}

}  // namespace
