// The whole paced run against the scripted clock: its step and pause lines
// as printed, when each step starts, the numbers going on, a stop, the
// hook, --start-at and the JSON line.
#include "ramp/run_ramp.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_pacing.h"

namespace {

ramp_settings settings_of(std::vector<millirate> rates, int64_t step_us, int64_t pause_ms) {
  ramp_settings settings;
  settings.rates = std::move(rates);
  settings.step_us = step_us;
  settings.pause_ms = pause_ms;
  settings.tag = "ramp";
  return settings;
}

std::string run_captured(const ramp_settings& settings, ramp_outcome& outcome,
                         const step_hook& hook = step_hook()) {
  testing::internal::CaptureStdout();
  outcome = run_ramp(settings, {}, hook);
  return testing::internal::GetCapturedStdout();
}

TEST(RunRamp, StepsAndPauses) {
  pacer = fake_pacer{};
  ramp_outcome outcome;
  const std::string out = run_captured(settings_of({1500, 3000}, 1000000, 500), outcome);
  EXPECT_EQ(
      "step 1: rate 1.5/s, start 1767225601.000000, numbers 1 to 2, sent 2, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all\npause 0.500 s before step 2\nstep 2: rate 3/s, start "
      "1767225602.500000, numbers 3 to 5, sent 3, behind 0.000000 s at worst, blocked 0.000000 s "
      "in all\n",
      out);
  EXPECT_EQ(ramp_ok, ramp_status(outcome));
  EXPECT_EQ("ramp", pacer.ident);
  EXPECT_FALSE(pacer.open) << "closelog was not called";
  ASSERT_EQ(5u, pacer.calls.size());
  // 1.5/s: 0 and 2/3 s after the first start; 3/s: 0, 1/3 and 2/3 s after the second.
  const int64_t at[] = {1000000000, 1666666667, 2500000000, 2833333334, 3166666667};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(at[k], pacer.calls[k].at_ns) << "message " << k;
    EXPECT_EQ(static_cast<int32_t>(k + 1), pacer.calls[k].number) << "message " << k;
    EXPECT_EQ(5, pacer.calls[k].pri) << "message " << k;
  }
}

// A client slower than the schedule: 1000 messages of 2 ms in a 1 s step
// take 2 s, and the next step starts a pause after the last of them.
TEST(RunRamp, LateStepPushesTheNextBack) {
  pacer = fake_pacer{};
  pacer.call_cost = [](uint64_t) { return 2000000; };
  ramp_outcome outcome;
  const std::string out = run_captured(settings_of({1000000, 1000}, 1000000, 1000), outcome);
  EXPECT_EQ(
      "step 1: rate 1000/s, start 1767225601.000000, numbers 1 to 1000, sent 1000, behind 0.999000 "
      "s at worst, blocked 2.000000 s in all\npause 1.000 s before step 2\nstep 2: rate 1/s, start "
      "1767225604.000000, numbers 1001 to 1001, sent 1, behind 0.000000 s at worst, blocked "
      "0.002000 s in all\n",
      out);
  ASSERT_EQ(2u, outcome.steps.size());
  EXPECT_EQ(outcome.steps[0].end_ns + 1000000000, outcome.steps[1].start_ns);
}

// A stop in the second step: it is cut, the third is not sent, the status
// says which signal, and the JSON line still comes.
TEST(RunRamp, StopEndsTheRun) {
  pacer = fake_pacer{};
  pacer.stop_after_calls = 3;
  pacer.stop_with = 2;
  ramp_settings settings = settings_of({2000, 2000, 2000}, 1000000, 0);
  settings.json = true;
  ramp_outcome outcome;
  const std::string out = run_captured(settings, outcome);
  EXPECT_EQ(
      "step 1: rate 2/s, start 1767225601.000000, numbers 1 to 2, sent 2, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all\npause 0.000 s before step 2\nstep 2: rate 2/s, start "
      "1767225602.000000, numbers 3 to 3, sent 1, behind 0.000000 s at worst, blocked 0.000000 s "
      "in all, "
      "cut\n{\"steps\":[{\"step\":1,\"rate\":2,\"start\":1767225601.000000,\"first\":1,\"last\":2,"
      "\"sent\":2,\"behind_max\":0.000000,\"blocked\":0.000000,\"cut\":false,\"received\":null,"
      "\"missing\":null,\"accounted_by_notices\":null,\"latency\":null},{\"step\":2,\"rate\":2,"
      "\"start\":1767225602.000000,\"first\":3,\"last\":3,\"sent\":1,\"behind_max\":0.000000,"
      "\"blocked\":0.000000,\"cut\":true,\"received\":null,\"missing\":null,\"accounted_by_"
      "notices\":null,\"latency\":null}],\"capacity\":null,\"failed_at\":null}\n",
      out);
  EXPECT_EQ(130, ramp_status(outcome));
  EXPECT_EQ(3u, pacer.calls.size());
}

// A stop before the first step starts: the step is cut with nothing sent.
TEST(RunRamp, StopBeforeTheStart) {
  pacer = fake_pacer{};
  pacer.stop = 15;
  ramp_outcome outcome;
  const std::string out = run_captured(settings_of({1000}, 2000000, 0), outcome);
  EXPECT_EQ(
      "step 1: rate 1/s, start 1767225601.000000, numbers none, sent 0, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all, cut\n",
      out);
  EXPECT_EQ(143, ramp_status(outcome));
  EXPECT_TRUE(pacer.calls.empty());
}

// The hook sees each step's record after its line, and can end the run.
TEST(RunRamp, HookEndsTheRun) {
  pacer = fake_pacer{};
  std::vector<uint32_t> seen;
  ramp_outcome outcome;
  const std::string out = run_captured(settings_of({1000, 2000, 3000}, 1000000, 1000), outcome,
                                       [&seen](const step_record& record) {
                                         seen.push_back(record.line.sent);
                                         return record.line.step < 2;
                                       });
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), seen);
  EXPECT_EQ(2u, outcome.steps.size());
  EXPECT_EQ(
      "step 1: rate 1/s, start 1767225601.000000, numbers 1 to 1, sent 1, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all\npause 1.000 s before step 2\nstep 2: rate 2/s, start "
      "1767225603.000000, numbers 2 to 3, sent 2, behind 0.000000 s at worst, blocked 0.000000 s "
      "in all\n",
      out);
  EXPECT_EQ(ramp_ok, ramp_status(outcome));
}

// --start-at: the first message waits for the wall-clock time given.
TEST(RunRamp, StartsAtTheTimeGiven) {
  pacer = fake_pacer{};
  ramp_settings settings = settings_of({1000}, 1000000, 0);
  settings.has_start_at = true;
  settings.start_at_us = pacer.wall_at_zero_us + 1000000 + 4500000;
  ramp_outcome outcome;
  const std::string out = run_captured(settings, outcome);
  ASSERT_EQ(1u, pacer.calls.size());
  EXPECT_EQ(1000000000 + 4500000000, pacer.calls[0].at_ns);
  EXPECT_EQ(
      "step 1: rate 1/s, start 1767225605.500000, numbers 1 to 1, sent 1, behind 0.000000 s at "
      "worst, blocked 0.000000 s in all\n",
      out);
}

// The status line: drawn after the first message and then every 200 ms
// of the fake clock, taken away before each step line.
TEST(RunRamp, StatusLine) {
  pacer = fake_pacer{};
  pacer.call_cost = [](uint64_t) { return 1000000; };  // 1 ms a message, at 500/s
  std::vector<std::string> drawn;
  ramp_outcome outcome;
  testing::internal::CaptureStdout();
  outcome = run_ramp(settings_of({500000, 1000}, 1000000, 0), {}, step_hook(),
                     [&drawn](const std::string& text) { drawn.push_back(text); });
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> expected = {
      "step 1 of 2: 500/s offered, 1000/s sent, 1 of 500 sent",
      // Message 100 goes out at 198 ms, its call ends at 199 ms: the next
      // after 200 ms is message 101, ended at 201 ms.
      "step 1 of 2: 500/s offered, 502/s sent, 101 of 500 sent",
      "step 1 of 2: 500/s offered, 501/s sent, 201 of 500 sent",
      "step 1 of 2: 500/s offered, 501/s sent, 301 of 500 sent",
      "step 1 of 2: 500/s offered, 501/s sent, 401 of 500 sent",
      "",
      "step 2 of 2: 1/s offered, 1000/s sent, 1 of 1 sent",
      "",
  };
  EXPECT_EQ(expected, drawn);
}

}  // namespace
