// The verdict on a tally: which of ok, loss, mismatch and nothing received
// each kind of fault comes to (a loss before any other fault, several runs
// counted together never ok), how several senders' verdicts combine, and
// the words and exit status of each.
#include "check/report/outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "check/count/burst_plan.h"

namespace {

// A plan of one burst that sent sent messages.
burst_plan plan_of(uint32_t sent) {
  burst_plan plan = make_plan(0);
  add_burst(plan, sent, sent);
  return plan;
}

const burst_plan sent_100 = plan_of(100);
const burst_plan sent_none = plan_of(0);

// What a row changes of a tally that received the 100 messages sent_100
// sent, each once and in order.
struct tally_change {
  const burst_plan* plan = &sent_100;
  uint64_t received = 100;
  uint64_t missing = 0;
  uint64_t duplicated = 0;
  uint64_t unexpected = 0;
  uint64_t out_of_order = 0;
  uint64_t drop_notices = 0;
  uint64_t runs = 1;
  int64_t chosen = every_run;
};

check_tally tally_of(const tally_change& c) {
  check_tally t;
  t.plan = c.plan;
  t.received = c.received;
  t.missing = c.missing;
  t.duplicated = c.duplicated;
  t.unexpected = c.unexpected;
  t.out_of_order = c.out_of_order;
  t.drop_notices = c.drop_notices;
  t.runs.count = c.runs;
  t.runs.chosen = c.chosen;
  return t;
}

struct outcome_case {
  const char* name;
  tally_change change;
  check_outcome outcome;
};

TEST(CheckOutcomeOf, Table) {
  const outcome_case cases[] = {
      {"all arrived", {}, check_outcome::ok},
      {"no plan, numbers alone, all fine", {.plan = nullptr}, check_outcome::ok},
      {"nothing received, no plan",
       {.plan = nullptr, .received = 0},
       check_outcome::nothing_received},
      {"nothing received of a plan that sent none",
       {.plan = &sent_none, .received = 0},
       check_outcome::nothing_received},
      {"nothing received of 100 sent: all lost",
       {.received = 0, .missing = 100},
       check_outcome::loss},
      {"one missing", {.received = 99, .missing = 1}, check_outcome::loss},
      {"a drop notice, nothing missing", {.drop_notices = 1}, check_outcome::loss},
      {"missing and duplicated: the loss is told",
       {.received = 99, .missing = 2, .duplicated = 1},
       check_outcome::loss},
      {"missing in several runs counted together: the loss is told",
       {.received = 99, .missing = 1, .runs = 2},
       check_outcome::loss},
      {"one duplicated", {.received = 101, .duplicated = 1}, check_outcome::mismatch},
      {"one never sent", {.received = 101, .unexpected = 1}, check_outcome::mismatch},
      {"one out of order", {.out_of_order = 1}, check_outcome::mismatch},
      {"two runs counted together", {.runs = 2}, check_outcome::mismatch},
      {"the last of two runs counted", {.runs = 2, .chosen = last_run}, check_outcome::ok},
      {"the first of two runs counted", {.runs = 2, .chosen = 1}, check_outcome::ok},
  };
  for (const outcome_case& c : cases)
    EXPECT_EQ(c.outcome, check_outcome_of(tally_of(c.change))) << c.name;
}

struct words_case {
  check_outcome outcome;
  const char* text;
  const char* token;
  int status;
};

TEST(OutcomeWords, TextTokenAndExitStatusOfEach) {
  const words_case cases[] = {
      {check_outcome::ok, "ok", "ok", 0},
      {check_outcome::loss, "loss", "loss", 1},
      {check_outcome::mismatch, "mismatch", "mismatch", 1},
      {check_outcome::nothing_received, "nothing received", "nothing_received", 1},
  };
  for (const words_case& c : cases) {
    EXPECT_STREQ(c.text, outcome_text(c.outcome)) << c.text;
    EXPECT_STREQ(c.token, outcome_token(c.outcome)) << c.text;
    EXPECT_EQ(c.status, outcome_exit_status(c.outcome)) << c.text;
  }
}

TEST(CheckResult, IsTheTextOfTheTallysOutcome) {
  EXPECT_STREQ("loss", check_result(tally_of({.received = 99, .missing = 1})));
  EXPECT_STREQ("nothing received", check_result(tally_of({.plan = nullptr, .received = 0})));
}

struct worse_case {
  check_outcome a;
  check_outcome b;
  check_outcome worse;
};

TEST(WorseOutcome, LossThenMismatchThenNothingReceivedThenOk) {
  using o = check_outcome;
  const worse_case cases[] = {
      {o::ok, o::ok, o::ok},
      {o::ok, o::nothing_received, o::nothing_received},
      {o::nothing_received, o::ok, o::nothing_received},
      {o::nothing_received, o::mismatch, o::mismatch},
      {o::mismatch, o::nothing_received, o::mismatch},
      {o::mismatch, o::loss, o::loss},
      {o::loss, o::mismatch, o::loss},
      {o::loss, o::ok, o::loss},
      {o::ok, o::loss, o::loss},
      {o::nothing_received, o::loss, o::loss},
  };
  for (const worse_case& c : cases) {
    EXPECT_EQ(c.worse, worse_outcome(c.a, c.b))
        << outcome_token(c.a) << " with " << outcome_token(c.b);
  }
}

}  // namespace
