// A step's verdict from the checker's counts, as the ramp's reading of the
// log gives it while the log is still being read: what is missing, what
// rsyslog's rate-limit notices account for of it (and -k of the rest),
// a window whose count had not come, the latency, and the ramp's own
// message after the step left out of every count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "ramp/log_reading.h"
#include "temp_file.h"

namespace {

// Step 1: four messages at 1000/s; step 2: six at 2000/s, from 09:50:02.
const std::string report =
    "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 4, sent 4, behind 0.000000 s at "
    "worst, blocked 0.000000 s in all\npause 2.000 s before step 2\nstep 2: rate 2000/s, start "
    "1798969802.000000, numbers 5 to 10, sent 6, behind 0.000000 s at worst, blocked 0.000000 s "
    "in all\n";

// Each message written 100 µs after its intended time; of step 2 the first
// three alone.
const std::string messages =
    "2027-01-03T09:50:00.000100+00:00 vm knee: test message 1\n"
    "2027-01-03T09:50:00.001100+00:00 vm knee: test message 2\n"
    "2027-01-03T09:50:00.002100+00:00 vm knee: test message 3\n"
    "2027-01-03T09:50:00.003100+00:00 vm knee: test message 4\n"
    "2027-01-03T09:50:02.000100+00:00 vm knee: test message 5\n"
    "2027-01-03T09:50:02.000600+00:00 vm knee: test message 6\n"
    "2027-01-03T09:50:02.001100+00:00 vm knee: test message 7\n";
const std::string begins =
    "2027-01-03T09:50:02.001200+00:00 vm rsyslogd: imuxsock[pid: 4242, name: "
    "/usr/bin/syslog-burst-ramp] from <vm:knee>: begin to drop messages due to rate-limiting\n";
const std::string nudge =
    "2027-01-03T09:50:03.002000+00:00 vm knee: syslog-burst-ramp: step 2 sent\n";

std::string lost(int count) {
  return "2027-01-03T09:50:03.002100+00:00 vm rsyslogd: imuxsock[pid: 4242, name: "
         "/usr/bin/syslog-burst-ramp]: " +
         std::to_string(count) +
         " messages lost due to rate-limiting (2000 allowed within 1 seconds)\n";
}

struct judged {
  step_verdict verdict;
  uint64_t unexpected = 0;
};

// The verdict of step b once log has been read, the report whole.
judged judge(const std::string& log, size_t b, const ramp_settings& settings) {
  burst_plan plan;
  std::string error;
  std::FILE* in = file_with(report);
  EXPECT_TRUE(read_report(in, 0, plan, error)) << error;
  std::fclose(in);
  check_settings check;
  check.tag = "knee";
  check.report = "the ramp's step lines";
  check.loss.has_kernel_drops = settings.has_kernel_drops;
  check.loss.kernel_drops = settings.kernel_drops;
  check_run run;
  start_check(run, check, {plan});
  in = file_with(log);
  EXPECT_TRUE(read_log(in, run));
  std::fclose(in);
  const check_tally& tally = run.senders.front()->tally;
  judged out;
  out.verdict = verdict_of(run, b, tally_burst_so_far(tally, b), settings);
  out.unexpected = tally.unexpected;
  return out;
}

TEST(VerdictOf, StepsFromTheLog) {
  ramp_settings plain;
  ramp_settings kernel;
  kernel.has_kernel_drops = true;
  kernel.kernel_drops = 5;
  ramp_settings bounded;
  bounded.has_max_p99 = true;
  bounded.max_p99_us = 99;
  const struct {
    const char* name;
    std::string log;
    size_t step;
    ramp_settings settings;
    uint64_t received, missing, by_notices, by_kernel;
    bool count_never_came;
    step_judgement judgement;
  } cases[] = {
      {"held", messages, 0, plain, 4, 0, 0, 0, false, step_judgement::held},
      {"p99 past the bound", messages, 0, bounded, 4, 0, 0, 0, false, step_judgement::slow},
      {"the count came, the ramp's own message dropped too", messages + begins + nudge + lost(4), 1,
       plain, 3, 3, 3, 0, false, step_judgement::lost},
      {"the window begun, its count not come", messages + begins + nudge, 1, plain, 3, 3, 0, 0,
       true, step_judgement::lost},
      {"the count short, the kernel's drops for the rest", messages + begins + lost(2), 1, kernel,
       3, 3, 2, 1, false, step_judgement::lost},
  };
  for (const auto& c : cases) {
    const judged j = judge(c.log, c.step, c.settings);
    const step_verdict& v = j.verdict;
    EXPECT_EQ(c.step + 1, v.step) << c.name;
    EXPECT_EQ(c.received, v.received) << c.name;
    EXPECT_EQ(c.missing, v.missing) << c.name;
    EXPECT_TRUE(v.accounted_known) << c.name;
    EXPECT_EQ(c.by_notices, v.by_notices) << c.name;
    EXPECT_EQ(c.settings.has_kernel_drops, v.has_kernel) << c.name;
    EXPECT_EQ(c.by_kernel, v.by_kernel) << c.name;
    EXPECT_EQ(c.count_never_came, v.count_never_came) << c.name;
    EXPECT_EQ(c.judgement, v.judgement) << c.name;
    EXPECT_EQ(0u, j.unexpected) << c.name << ": the ramp's own message was counted";
    // Every message received was written 100 µs after its time.
    EXPECT_EQ(latency_gap::none, v.gap) << c.name;
    EXPECT_EQ(c.received, v.measured) << c.name;
    EXPECT_EQ(100, v.p50_us) << c.name;
    EXPECT_EQ(100, v.p99_us) << c.name;
    EXPECT_EQ(100, v.max_us) << c.name;
  }
}

// A log of whole seconds measures no latency, and says why.
TEST(VerdictOf, WholeSecondsMeasureNothing) {
  const std::string log =
      "Jan  3 09:50:00 vm knee: test message 1\nJan  3 09:50:00 vm knee: test message 2\n"
      "Jan  3 09:50:00 vm knee: test message 3\nJan  3 09:50:00 vm knee: test message 4\n";
  const step_verdict v = judge(log, 0, ramp_settings{}).verdict;
  EXPECT_EQ(4u, v.received);
  EXPECT_EQ(latency_gap::whole_seconds, v.gap);
  EXPECT_EQ(step_judgement::held, v.judgement);
}

}  // namespace
