// The pacing of a step against a scripted clock: every message at its
// intended time and none before it, no drift over a million messages, a
// stall caught up without skipping a number, and a stop that cuts the step.
#include "ramp/pace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fake_pacing.h"

namespace {

void reset_pacer() {
  pacer = fake_pacer{};
}

step_plan plan_of(millirate rate, uint32_t messages) {
  step_plan plan;
  plan.rate = rate;
  plan.messages = messages;
  plan.first_number = 1;
  plan.pri = 13;
  plan.start_ns = pacer.now_ns;
  return plan;
}

// Every call's lateness against its intended time; fails the test, at the
// first such call, on one made before its time or a number out of order.
std::vector<int64_t> lateness(const step_plan& plan) {
  std::vector<int64_t> late;
  for (size_t k = 0; k < pacer.calls.size(); ++k) {
    const int64_t intended = plan.start_ns + send_offset_ns(k, plan.rate);
    if (pacer.calls[k].at_ns < intended) {
      ADD_FAILURE() << "message " << k << " went out " << intended - pacer.calls[k].at_ns
                    << " ns ahead";
      break;
    }
    if (pacer.calls[k].number != static_cast<int32_t>(plan.first_number + k)) {
      ADD_FAILURE() << "message " << k << " has number " << pacer.calls[k].number;
      break;
    }
    late.push_back(pacer.calls[k].at_ns - intended);
  }
  return late;
}

struct exact_case {
  const char* name;
  millirate rate;
  uint32_t messages;
  int64_t call_ns;
};

// A client faster than the schedule: every message at its very time, the
// last of a million as exactly as the first.
TEST(Pace, OnScheduleWithoutDrift) {
  const exact_case cases[] = {
      {"a million at 100000/s, calls of 3 us", 100000000, 1000000, 3000},
      {"a million at 333.333/s, free calls", 333333, 1000000, 0},
      {"a thousand at 0.5/s", 500, 1000, 1000},
      {"a million at 10000000/s, free calls", max_millirate, 1000000, 0},
  };
  for (const exact_case& c : cases) {
    reset_pacer();
    pacer.call_cost = [&c](uint64_t) { return c.call_ns; };
    const step_plan plan = plan_of(c.rate, c.messages);
    const step_outcome outcome = send_step(plan);
    ASSERT_EQ(c.messages, outcome.sent) << c.name;
    ASSERT_EQ(c.messages, pacer.calls.size()) << c.name;
    const std::vector<int64_t> late = lateness(plan);
    for (size_t k = 0; k < late.size(); ++k)
      ASSERT_EQ(0, late[k]) << c.name << ", message " << k;
    EXPECT_EQ(0, outcome.behind_ns) << c.name;
    EXPECT_EQ(0, outcome.blocked_ns) << c.name;
    EXPECT_FALSE(outcome.cut) << c.name;
    EXPECT_EQ(plan.start_ns + send_offset_ns(c.messages - 1, c.rate) + c.call_ns, outcome.end_ns)
        << c.name;
  }
}

// Wake-ups late by up to 40 us and calls of up to 5 us: no message is late
// by more than one of each, at the millionth message as at the first.
TEST(Pace, LateWakeUpsDoNotAddUp) {
  reset_pacer();
  std::mt19937_64 random(3);
  pacer.oversleep = [&random](uint64_t) { return static_cast<int64_t>(random() % 40001); };
  pacer.call_cost = [&random](uint64_t) { return static_cast<int64_t>(random() % 5001); };
  const step_plan plan = plan_of(20000000, 1000000);  // 20000/s: 50 us apart
  const step_outcome outcome = send_step(plan);
  ASSERT_EQ(1000000u, outcome.sent);
  const std::vector<int64_t> late = lateness(plan);
  int64_t worst = 0;
  for (size_t k = 0; k < late.size(); ++k) {
    ASSERT_LE(late[k], 45000) << "message " << k;
    worst = std::max(worst, late[k]);
  }
  EXPECT_EQ(worst, outcome.behind_ns);
  // The step ends when its schedule does, give or take one late message.
  EXPECT_LE(outcome.end_ns - (plan.start_ns + send_offset_ns(999999, plan.rate)), 45000);
}

// A call that blocks for 50 ms at 10000/s: the 500 messages meant for that
// time go out at once, one after another, every number among them, and the
// rest on schedule again.
TEST(Pace, CatchesUpWithoutSkipping) {
  reset_pacer();
  const int64_t stall_ns = 50000000;
  pacer.call_cost = [stall_ns](uint64_t call) { return call == 1000 ? stall_ns : 2000; };
  const step_plan plan = plan_of(10000000, 5000);  // 10000/s: 100 us apart
  const step_outcome outcome = send_step(plan);
  ASSERT_EQ(5000u, outcome.sent);
  const std::vector<int64_t> late = lateness(plan);
  ASSERT_EQ(5000u, late.size());
  EXPECT_EQ(0, late[1000]);
  // Message 1001 was meant 100 us after 1000 and went when the stall ended.
  EXPECT_EQ(stall_ns - 100000, late[1001]);
  EXPECT_EQ(stall_ns - 100000, outcome.behind_ns);
  // Back-to-back until the schedule is reached again: 2 us gained a message.
  for (size_t k = 1002; k < 1500; ++k)
    EXPECT_EQ(pacer.calls[k - 1].at_ns + 2000, pacer.calls[k].at_ns) << "message " << k;
  size_t caught_up = 0;
  for (size_t k = 1001; k < late.size() && caught_up == 0; ++k)
    caught_up = late[k] == 0 ? k : 0;
  EXPECT_GT(caught_up, 1500u);
  for (size_t k = caught_up; k < late.size(); ++k)
    EXPECT_EQ(0, late[k]) << "message " << k;
  EXPECT_EQ(stall_ns, outcome.blocked_ns);
}

struct blocked_case {
  const char* name;
  int64_t call_ns;
  int64_t blocked_ns;
};

// Calls shorter than the threshold are not blocked, however many; those at
// or above it count whole.
TEST(Pace, BlockedCounts) {
  const blocked_case cases[] = {
      {"every call just short", blocked_call_ns - 1, 0},
      {"every call at the threshold", blocked_call_ns, 100 * blocked_call_ns},
      {"every call 1 ms", 1000000, 100 * 1000000},
  };
  for (const blocked_case& c : cases) {
    reset_pacer();
    pacer.call_cost = [&c](uint64_t) { return c.call_ns; };
    const step_outcome outcome = send_step(plan_of(1000000, 100));  // 1000/s
    EXPECT_EQ(100u, outcome.sent) << c.name;
    EXPECT_EQ(c.blocked_ns, outcome.blocked_ns) << c.name;
  }
}

// A stop after 250 calls, or before any: the step ends there, cut.
TEST(Pace, StopCutsTheStep) {
  const int64_t stops[] = {250, 0};
  for (const int64_t after : stops) {
    reset_pacer();
    pacer.stop_after_calls = after;
    if (after == 0)
      pacer.stop = 15;
    const step_outcome outcome = send_step(plan_of(1000000, 1000));
    EXPECT_TRUE(outcome.cut) << "stop after " << after;
    EXPECT_EQ(static_cast<uint32_t>(after), outcome.sent) << "stop after " << after;
    EXPECT_EQ(static_cast<size_t>(after), pacer.calls.size()) << "stop after " << after;
  }
}

// The numbers go on from first_number and wrap at 2^32.
TEST(Pace, NumbersWrap) {
  reset_pacer();
  step_plan plan = plan_of(1000000, 4);
  plan.first_number = 0x7FFFFFFEu;
  send_step(plan);
  ASSERT_EQ(4u, pacer.calls.size());
  const int32_t expected[] = {INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(expected[k], pacer.calls[k].number) << "message " << k;
    EXPECT_EQ(13, pacer.calls[k].pri) << "message " << k;
  }
}

}  // namespace
