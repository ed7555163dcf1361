// The checker's JSON: strings escaped so that any tag or path gives valid
// JSON, and the per-burst out-of-order and unexpected counts it shows.
#include "check/report/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/engine.h"

namespace {

// The json of a row is the whole literal with its quotes, or the bare word null for a null text,
// which keeps "no string" apart from the empty string's pair of quotes.
struct escape_case {
  const char* name;
  const char* text;
  const char* json;
};

TEST(JsonString, Table) {
  const escape_case cases[] = {
      {"no string", nullptr, "null"},
      {"empty", "", "\"\""},
      {"plain", "load", "\"load\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control bytes", "\x01\t\n\x1f", "\"\\u0001\\u0009\\u000a\\u001f\""},
      {"DEL and slash as they are", "\x7f/", "\"\x7f/\""},
      {"two-byte sequence", "\xc3\xa9", "\"\xc3\xa9\""},
      {"three-byte sequence", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
      {"four-byte sequence, the highest", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"lone continuation byte", "\x80", "\"\\u0080\""},
      {"byte never in UTF-8", "\xff", "\"\\u00ff\""},
      {"overlong two bytes", "\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"overlong three bytes", "\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},
      {"overlong four bytes", "\xf0\x80\x80\xaf", "\"\\u00f0\\u0080\\u0080\\u00af\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"cut at the end", "a\xe2\x82", "\"a\\u00e2\\u0082\""},
      {"cut before ASCII", "\xc3z", "\"\\u00c3z\""},
  };
  for (const escape_case& c : cases) {
    // The string starts non-empty, so a function that cleared or assigned out instead of appending
    // to it would fail each row.
    std::string out = "x";
    append_json_string(out, c.text);
    EXPECT_EQ(std::string("x") + c.json, out) << c.name;
  }
}

// One message or a repeat line's copies, in log order; number
// unreadable_count stands for a repeat line whose count cannot be read.
struct arrival {
  int32_t number;
  uint64_t copies;
};
// The loop below sends this number to tally_unreadable, so a row cannot use INT32_MIN as a real
// message number.
constexpr int32_t unreadable_count = INT32_MIN;

struct burst_count {
  uint64_t out_of_order;
  uint64_t unexpected;
};

// The total is the sum over the bursts and the unreported part, except for an unreadable count:
// that is 1 unexpected in the total and belongs to no burst.
struct per_burst_case {
  const char* name;
  // The counts are laid end to end over the message numbers: {3, 3} gives 1 to 3 to the first
  // burst and 4 to 6 to the second.
  std::vector<uint32_t> bursts;  // each burst's report count, -i 0
  bool continues;                // the report ends in a pause line
  std::vector<arrival> log;
  std::vector<burst_count> want;  // per burst
  burst_count unreported;
  burst_count total;
};

// A late arrival is charged to the burst that owns its number, not to the burst the log had
// reached: 3 after 6 counts in burst 1. Copies count one by one, so number 4 arriving three times
// after 6 adds 3 to burst 2. A number past the plan goes to the last burst when the plan is
// complete, and to the unreported part when it continues.
TEST(PerBurstCounts, Table) {
  const per_burst_case cases[] = {
      {"in order",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
       {{0, 0}, {0, 0}},
       {0, 0},
       {0, 0}},
      {"one late in each burst",
       {3, 3},
       false,
       {{1, 1}, {3, 1}, {2, 1}, {4, 1}, {6, 1}, {5, 1}},
       {{1, 0}, {1, 0}},
       {0, 0},
       {2, 0}},
      {"copies of a repeat line out of order",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 1}, {4, 3}},
       {{0, 0}, {3, 0}},
       {0, 0},
       {3, 0}},
      {"just past the plan: the last burst's",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {9, 2}},
       {{0, 0}, {0, 2}},
       {0, 0},
       {0, 2}},
      {"far past the plan: the last burst's",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {1 << 30, 1}},
       {{0, 0}, {0, 1}},
       {0, 0},
       {0, 1}},
      {"number 0: the first burst's",
       {3, 3},
       false,
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
       {{0, 1}, {0, 0}},
       {0, 0},
       {0, 1}},
      {"an unreadable count: no burst's",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {3, 1}, {unreadable_count, 1}, {4, 1}, {5, 1}, {6, 1}},
       {{0, 0}, {0, 0}},
       {0, 0},
       {0, 1}},
      {"past a plan that continues: the unreported burst's",
       {3, 3},
       true,
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {8, 1}, {7, 1}, {1 << 30, 1}},
       {{0, 0}, {0, 0}},
       {1, 1},
       {1, 1}},
      {"behind into an earlier burst",
       {3, 3},
       false,
       {{1, 1}, {2, 1}, {4, 1}, {5, 1}, {6, 1}, {3, 1}},
       {{1, 0}, {0, 0}},
       {0, 0},
       {1, 0}},
  };
  for (const per_burst_case& c : cases) {
    burst_plan plan = make_plan(0);
    uint32_t total = 0;
    for (const uint32_t sent : c.bursts) {
      // add_burst takes the burst's own count and the running total, so {3, 3} is passed as 3, 3
      // and then 3, 6.
      total += sent;
      ASSERT_TRUE(add_burst(plan, sent, total)) << c.name;
    }
    plan.continues = c.continues;
    check_tally t;
    // The tally gets the plan's address, so the plan must be complete here, continues included,
    // and must outlive the tally.
    tally_start(t, &plan, plan.run_cycle, 64);
    for (const arrival& a : c.log) {
      if (a.number == unreadable_count)
        tally_unreadable(t);
      else
        tally_message(t, a.number, a.copies);
    }
    tally_finish(t);
    // A wrong number of bursts ends the test here, before the loop below indexes t.bursts by the
    // size of want.
    ASSERT_EQ(c.want.size(), t.bursts.size()) << c.name;
    for (size_t b = 0; b < c.want.size(); ++b) {
      EXPECT_EQ(c.want[b].out_of_order, t.bursts[b].out_of_order) << c.name << ", burst " << b + 1;
      EXPECT_EQ(c.want[b].unexpected, t.bursts[b].unexpected) << c.name << ", burst " << b + 1;
    }
    EXPECT_EQ(c.unreported.out_of_order, t.unreported.out_of_order) << c.name << ", unreported";
    EXPECT_EQ(c.unreported.unexpected, t.unreported.unexpected) << c.name << ", unreported";
    EXPECT_EQ(c.total.out_of_order, t.out_of_order) << c.name << ", total";
    EXPECT_EQ(c.total.unexpected, t.unexpected) << c.name << ", total";
  }
}

}  // namespace
