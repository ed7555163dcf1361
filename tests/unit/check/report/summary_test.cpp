// The summary's account of a loss: what the daemon's notices, its
// statistics and the kernel drops take of the missing messages, in that
// order; when what is left is unknown, and why; and the result word. Each
// row's tally is made by hand, as the counting floor would leave it.
#include "check/report/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "check/report/hints.h"

namespace {

struct loss_case {
  const char* name;
  // The tally's counts.
  uint64_t missing = 0;
  uint64_t drop_notices = 0;
  uint64_t dropped_reported = 0;
  uint64_t hostless_notices = 0;
  uint64_t counters_left_out = 0;
  uint64_t open_windows = 0;
  // -k and --daemon-drops; -1: not given.
  int64_t kernel_drops = -1;
  int64_t daemon_drops = -1;
  // The summary's loss line, without its newline ("" for none), the JSON's
  // "unaccounted" value, and the result word.
  const char* line;
  const char* unaccounted;
  const char* result;
};

// A tally of numbers alone, its counts set as the row has them.
void fill_tally(check_tally& t, const loss_case& c) {
  tally_start(t, nullptr, 1);
  t.received = 100 - c.missing;
  t.missing = c.missing;
  t.drop_notices = c.drop_notices;
  t.dropped_reported = c.dropped_reported;
  t.hostless_notices = c.hostless_notices;
  t.counters_left_out = c.counters_left_out;
  t.open_windows = c.open_windows;
}

loss_given given_of(const loss_case& c) {
  loss_given given;
  given.has_kernel_drops = c.kernel_drops >= 0;
  given.kernel_drops = c.kernel_drops >= 0 ? static_cast<uint64_t>(c.kernel_drops) : 0;
  given.has_daemon_drops = c.daemon_drops >= 0;
  given.daemon_drops = c.daemon_drops >= 0 ? static_cast<uint64_t>(c.daemon_drops) : 0;
  return given;
}

// The line of text that starts with prefix, without its newline; "" when
// there is none.
std::string line_starting(const std::string& text, const std::string& prefix) {
  size_t at = text.starts_with(prefix) ? 0 : text.find("\n" + prefix);
  if (at == std::string::npos)
    return "";
  at += text[at] == '\n' ? 1 : 0;
  return text.substr(at, text.find('\n', at) - at);
}

TEST(SummaryLoss, Table) {
  const loss_case cases[] = {
      {.name = "a loss nothing accounts for",
       .missing = 10,
       .line = "missing 10, accounted for by daemon notices: 0, not accounted for: 10",
       .unaccounted = "10",
       .result = "loss"},
      {.name = "notices account for part",
       .missing = 10,
       .drop_notices = 1,
       .dropped_reported = 4,
       .line = "missing 10, accounted for by daemon notices: 4, not accounted for: 6",
       .unaccounted = "6",
       .result = "loss"},
      {.name = "notices that give more than is missing",
       .missing = 3,
       .drop_notices = 1,
       .dropped_reported = 5,
       .line = "missing 3, accounted for by daemon notices: 3, not accounted for: 0 (the notices "
               "give 2 more)",
       .unaccounted = "0",
       .result = "loss"},
      {.name = "a drop notice with nothing missing is still a loss",
       .drop_notices = 1,
       .dropped_reported = 2,
       .line = "missing 0, accounted for by daemon notices: 0, not accounted for: 0 (the notices "
               "give 2 more)",
       .unaccounted = "0",
       .result = "loss"},
      {.name = "kernel drops given",
       .missing = 10,
       .kernel_drops = 2,
       .line = "missing 10, accounted for by daemon notices: 0, by kernel drops: 2, not accounted "
               "for: 8",
       .unaccounted = "8",
       .result = "loss"},
      {.name = "notices, then statistics, then kernel drops take what is left",
       .missing = 10,
       .drop_notices = 1,
       .dropped_reported = 1,
       .kernel_drops = 5,
       .daemon_drops = 7,
       .line = "missing 10, accounted for by daemon notices: 1, by daemon statistics: 7, by kernel "
               "drops: 2, not accounted for: 0",
       .unaccounted = "0",
       .result = "loss"},
      {.name = "notices not settled leave the rest unknown",
       .missing = 10,
       .hostless_notices = 1,
       .line = "missing 10, accounted for by daemon notices: 0, not accounted for: unknown (at "
               "most 10: drop notices not settled)",
       .unaccounted = "null",
       .result = "loss"},
      {.name = "statistics left out leave the rest unknown",
       .missing = 10,
       .counters_left_out = 1,
       .line = "missing 10, accounted for by daemon notices: 0, not accounted for: unknown (at "
               "most 10: daemon statistics not read)",
       .unaccounted = "null",
       .result = "loss"},
      {.name = "both",
       .missing = 10,
       .hostless_notices = 1,
       .counters_left_out = 1,
       .line = "missing 10, accounted for by daemon notices: 0, not accounted for: unknown (at "
               "most 10: drop notices not settled, daemon statistics not read)",
       .unaccounted = "null",
       .result = "loss"},
      {.name = "all accounted for: unsettled notices leave nothing unknown",
       .missing = 4,
       .drop_notices = 1,
       .dropped_reported = 4,
       .hostless_notices = 1,
       .line = "missing 4, accounted for by daemon notices: 4, not accounted for: 0",
       .unaccounted = "0",
       .result = "loss"},
      {.name = "a rate limit's last window, its count never written",
       .missing = 10,
       .open_windows = 1,
       .line = "missing 10, accounted for by daemon notices: 0, not accounted for: 10, put down to "
               "rsyslog's rate limit, size unknown",
       .unaccounted = "10",
       .result = "loss"},
      {.name = "no loss, kernel drops given: the line, all zero",
       .kernel_drops = 3,
       .line = "missing 0, accounted for by daemon notices: 0, by kernel drops: 0, not accounted "
               "for: 0",
       .unaccounted = "0",
       .result = "ok"},
      {.name = "no loss, nothing given: no line", .line = "", .unaccounted = "0", .result = "ok"},
  };
  for (const loss_case& c : cases) {
    check_tally t;
    fill_tally(t, c);
    const loss_given given = given_of(c);
    sender_checked checked;
    checked.loss = &given;
    const std::string summary = format_summary(t, 100, checked, run_hints{});
    EXPECT_EQ(c.line, line_starting(summary, "missing " + std::to_string(c.missing) + ", "))
        << c.name;
    EXPECT_EQ(std::string("result: ") + c.result, line_starting(summary, "result: ")) << c.name;
    const std::string json = format_json(t, 100, checked, run_hints{});
    EXPECT_NE(std::string::npos, json.find(std::string(",\"unaccounted\":") + c.unaccounted + ","))
        << c.name << ": " << json;
    EXPECT_NE(std::string::npos, json.find(std::string(",\"result\":\"") + c.result + "\"}"))
        << c.name;
  }
}

}  // namespace
