// The ramp's verdicts: their lines and JSON objects as printed, the rule
// that stops a run, the knee line, a ramp's report with them still read by
// the checker as its steps, and a run whose hook judges each step.
#include "ramp/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/count/ramp_plan.h"
#include "fake_pacing.h"
#include "ramp/run_ramp.h"

namespace {

// A step at 500/s of 1500 messages, all received, latency measured.
step_verdict held_step() {
  step_verdict v;
  v.step = 1;
  v.rate = 500000;
  v.sent = v.received = 1500;
  v.gap = latency_gap::none;
  v.measured = 1500;
  v.p50_us = 61;
  v.p90_us = 83;
  v.p99_us = 140;
  v.p999_us = 305;
  v.max_us = 1412;
  return v;
}

// The second step, at 4000/s, half of it lost.
step_verdict lossy_step() {
  step_verdict v = held_step();
  v.step = 2;
  v.rate = 4000000;
  v.sent = 12000;
  v.received = 6000;
  v.missing = 6000;
  v.by_notices = 6000;
  v.judgement = step_judgement::lost;
  return v;
}

constexpr char held_latency[] =
    "latency p50 0.061 ms, p90 0.083 ms, p99 0.140 ms, p99.9 0.305 ms, max 1.412 ms";

struct line_case {
  const char* name;
  step_verdict verdict;
  latency_bound bound;
  std::string want;
};

TEST(Verdict, Lines) {
  step_verdict partly = lossy_step();
  partly.by_notices = 4000;
  partly.has_statistics = true;
  partly.by_statistics = 1000;
  partly.has_kernel = true;
  partly.by_kernel = 0;
  partly.count_never_came = true;
  step_verdict unknown = lossy_step();
  unknown.accounted_known = false;
  unknown.by_notices = 0;
  step_verdict slow = held_step();
  slow.judgement = step_judgement::slow;
  step_verdict nothing = lossy_step();
  nothing.received = 0;
  nothing.missing = 12000;
  nothing.by_notices = 0;
  nothing.gap = latency_gap::none_received;
  step_verdict whole = held_step();
  whole.gap = latency_gap::whole_seconds;
  step_verdict untimed = held_step();
  untimed.gap = latency_gap::untimed;
  step_verdict negative = held_step();
  negative.gap = latency_gap::all_negative;
  step_verdict fraction = held_step();
  fraction.rate = 2500;
  const std::string step1 =
      "verdict step 1: rate 500/s, sent 1500, received 1500, missing 0 (0 accounted for by "
      "notices), ";
  const line_case cases[] = {
      {"held", held_step(), {}, step1 + held_latency + ", held\n"},
      {"lost, all accounted for",
       lossy_step(),
       {},
       "verdict step 2: rate 4000/s, sent 12000, received 6000, missing 6000 (6000 accounted for "
       "by notices), " +
           std::string(held_latency) + ", failed: messages lost\n"},
      {"lost, partly accounted for, the count never came",
       partly,
       {},
       "verdict step 2: rate 4000/s, sent 12000, received 6000, missing 6000 (4000 accounted for "
       "by notices, 1000 by the daemon's statistics, 0 by kernel drops, 1000 not accounted for; "
       "the daemon began to drop and wrote no count by the verdict), " +
           std::string(held_latency) + ", failed: messages lost\n"},
      {"lost, notices of unknown senders",
       unknown,
       {},
       "verdict step 2: rate 4000/s, sent 12000, received 6000, missing 6000 (accounted for by "
       "notices: unknown, notices of unknown senders may hold it), " +
           std::string(held_latency) + ", failed: messages lost\n"},
      {"p99 over the bound",
       slow,
       {true, 100},
       step1 + held_latency + ", failed: p99 over 0.100 ms\n"},
      {"none received",
       nothing,
       {},
       "verdict step 2: rate 4000/s, sent 12000, received 0, missing 12000 (0 accounted for by "
       "notices, 12000 not accounted for), latency not measurable: none received, failed: "
       "messages lost\n"},
      {"whole seconds",
       whole,
       {},
       step1 + "latency not measurable: the log's times are whole seconds (rsyslog's "
               "RSYSLOG_FileFormat, or journalctl -o json, has microseconds), held\n"},
      {"untimed",
       untimed,
       {},
       step1 + "latency not measurable: its lines carry no time with a zone that the checker "
               "reads, held\n"},
      {"all negative",
       negative,
       {},
       step1 + "latency not measurable: every latency measured is negative (a clock or a zone is "
               "wrong), held\n"},
      {"a rate with decimals",
       fraction,
       {},
       "verdict step 1: rate 2.5/s, sent 1500, received 1500, missing 0 (0 accounted for by "
       "notices), " +
           std::string(held_latency) + ", held\n"},
  };
  for (const line_case& c : cases)
    EXPECT_EQ(c.want, format_verdict_line(c.verdict, c.bound)) << c.name;
}

// With --daemon, the watched processes' cost comes before the verdict.
TEST(Verdict, LinesWithTheDaemonsCost) {
  daemon_cost cost;
  cost.cpu_percent = 37.46;
  cost.has_per_message = true;
  cost.cpu_us_per_message = 28.0626;
  cost.rss_bytes = 12345678;
  daemon_cost none_sent = cost;
  none_sent.has_per_message = false;
  daemon_cost gone;
  gone.gone = true;
  const std::string head =
      "verdict step 1: rate 500/s, sent 1500, received 1500, missing 0 (0 accounted for by "
      "notices), " +
      std::string(held_latency);
  const struct {
    const char* name;
    daemon_cost cost;
    std::string want;
  } cases[] = {
      {"measured", cost,
       head + ", daemon 37.5% of a CPU, 28.063 us a message sent, RSS 12.3 MB, held\n"},
      {"no message sent", none_sent, head + ", daemon 37.5% of a CPU, RSS 12.3 MB, held\n"},
      {"gone", gone, head + ", daemon gone, held\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, format_verdict_line(held_step(), {}, &c.cost)) << c.name;
}

TEST(Verdict, JsonObjects) {
  step_verdict partly = lossy_step();
  partly.accounted_known = false;
  partly.has_kernel = true;
  partly.by_kernel = 7;
  partly.count_never_came = true;
  partly.gap = latency_gap::whole_seconds;
  step_verdict slow = held_step();
  slow.judgement = step_judgement::slow;
  const struct {
    const char* name;
    step_verdict verdict;
    std::string want;
  } cases[] = {
      {"held", held_step(),
       "{\"step\":1,\"rate\":500,\"sent\":1500,\"received\":1500,\"missing\":0,"
       "\"accounted_by_notices\":0,\"latency\":{\"p50\":0.000061,\"p90\":0.000083,\"p99\":0.000140,"
       "\"p999\":0.000305,\"max\":0.001412},\"accounted_by_statistics\":null,"
       "\"accounted_by_kernel\":null,\"count_never_came\":false,\"latency_measured\":1500,"
       "\"latency_gap\":null,\"held\":true,\"failed\":null}\n"},
      {"lost, not known, unmeasured", partly,
       "{\"step\":2,\"rate\":4000,\"sent\":12000,\"received\":6000,\"missing\":6000,"
       "\"accounted_by_notices\":null,\"latency\":null,\"accounted_by_statistics\":null,"
       "\"accounted_by_kernel\":7,\"count_never_came\":true,\"latency_measured\":1500,"
       "\"latency_gap\":\"whole_seconds\",\"held\":false,\"failed\":\"loss\"}\n"},
      {"slow", slow,
       "{\"step\":1,\"rate\":500,\"sent\":1500,\"received\":1500,\"missing\":0,"
       "\"accounted_by_notices\":0,\"latency\":{\"p50\":0.000061,\"p90\":0.000083,\"p99\":0.000140,"
       "\"p999\":0.000305,\"max\":0.001412},\"accounted_by_statistics\":null,"
       "\"accounted_by_kernel\":null,\"count_never_came\":false,\"latency_measured\":1500,"
       "\"latency_gap\":null,\"held\":false,\"failed\":\"p99\"}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, format_verdict_json(c.verdict)) << c.name;
}

TEST(Verdict, StopRule) {
  step_verdict lost_and_slow = lossy_step();
  lost_and_slow.judgement = step_judgement::held;
  step_verdict unmeasured = held_step();
  unmeasured.gap = latency_gap::whole_seconds;
  unmeasured.p99_us = 0;
  step_verdict late = held_step();
  late.p99_us = 5000000;
  const struct {
    const char* name;
    step_verdict verdict;
    latency_bound bound;
    step_judgement want;
  } cases[] = {
      {"nothing lost, no bound", held_step(), {}, step_judgement::held},
      {"nothing lost, p99 within the bound", held_step(), {true, 141}, step_judgement::held},
      {"nothing lost, p99 at the bound", held_step(), {true, 140}, step_judgement::held},
      {"nothing lost, p99 past the bound", held_step(), {true, 139}, step_judgement::slow},
      {"a p99 of seconds, no bound", late, {}, step_judgement::held},
      {"loss comes before the bound", lost_and_slow, {true, 1}, step_judgement::lost},
      {"loss, no bound", lost_and_slow, {}, step_judgement::lost},
      {"latency not measured passes no bound", unmeasured, {true, 1}, step_judgement::held},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, judge_step(c.verdict, c.bound)) << c.name;
}

TEST(Verdict, KneeLines) {
  step_verdict low = held_step();
  low.rate = 200000;
  step_verdict mid = held_step();
  mid.step = 2;
  step_verdict slow = held_step();
  slow.judgement = step_judgement::slow;
  step_verdict unmeasured = mid;
  unmeasured.gap = latency_gap::untimed;
  const std::vector<millirate> rates = {200000, 500000, 4000000};
  const struct {
    const char* name;
    std::vector<step_verdict> verdicts;
    latency_bound bound;
    std::string want;
  } cases[] = {
      {"every rate held", {low, mid}, {}, "knee: every rate held, up to 500/s (p99 0.140 ms)\n"},
      {"failed for its loss",
       {low, mid, lossy_step()},
       {},
       "knee: capacity 500/s (p99 0.140 ms), failed at 4000/s: missing 6000 of 12000 (6000 "
       "accounted for by notices)\n"},
      {"none held, p99 over the bound",
       {slow},
       {true, 100},
       "knee: capacity none, failed at 500/s: p99 0.140 ms, over the bound of 0.100 ms\n"},
      {"the highest that held had no latency",
       {low, unmeasured, lossy_step()},
       {},
       "knee: capacity 500/s (p99 not measurable), failed at 4000/s: missing 6000 of 12000 "
       "(6000 accounted for by notices)\n"},
      {"stopped before a rate failed",
       {low},
       {},
       "knee: capacity 200/s (p99 0.140 ms), stopped before 500/s was judged\n"},
      {"stopped before any verdict",
       {},
       {},
       "knee: capacity none, stopped before 200/s was judged\n"},
  };
  for (const auto& c : cases) {
    const ramp_knee knee = find_knee(c.verdicts, c.name == std::string("every rate held") ? 2 : 3);
    EXPECT_EQ(c.want, format_knee_line(c.verdicts, knee, rates, c.bound)) << c.name;
  }
}

TEST(Verdict, KneeIsTheHighestRateHeld) {
  step_verdict high = held_step();
  high.rate = 8000000;
  step_verdict low = held_step();
  low.step = 2;
  low.rate = 1000000;
  step_verdict failed = lossy_step();
  failed.step = 3;
  const ramp_knee knee = find_knee({high, low, failed}, 4);
  EXPECT_TRUE(knee.any_held);
  EXPECT_EQ(0u, knee.capacity);
  EXPECT_TRUE(knee.failed);
  EXPECT_EQ(2u, knee.failed_at);
  EXPECT_FALSE(knee.all_held);
  EXPECT_FALSE(find_knee({high, low}, 3).all_held) << "a step not judged did not hold";
  EXPECT_TRUE(find_knee({high, low}, 2).all_held);
}

// A ramp's report with the verdict lines, the knee line and the JSON
// objects, as the ramp prints them, is the same plan to the checker.
TEST(Verdict, CheckerSkipsTheVerdicts) {
  ramp_step_line s1;
  s1.step = 1;
  s1.rate = 500000;
  s1.start_us = 1798969800000000;
  s1.first = 1;
  s1.last = 1500;
  s1.sent = 1500;
  ramp_step_line s2 = s1;
  s2.step = 2;
  s2.rate = 4000000;
  s2.first = 1501;
  s2.last = 13500;
  s2.sent = 12000;
  const std::vector<step_verdict> verdicts = {held_step(), lossy_step()};
  const std::string text =
      format_ramp_step_line(s1) + format_verdict_line(held_step(), {}) +
      format_verdict_json(held_step()) + format_ramp_pause_line(2000, 2) +
      format_ramp_step_line(s2) + format_verdict_line(lossy_step(), {}) +
      format_verdict_json(lossy_step()) +
      format_knee_line(verdicts, find_knee(verdicts, 2), {500000, 4000000}, {});
  burst_plan plan = make_plan(0);
  report_reader reader;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    const std::string_view line(text.data() + from, end - from);
    EXPECT_TRUE(read_ramp_report_line(reader, plan, line)) << line;
    from = end + 1;
  }
  ASSERT_TRUE(reader.consistent) << reader.error;
  ASSERT_EQ(2u, plan.bursts.size());
  EXPECT_EQ(1500u, plan.bursts[0].sent);
  EXPECT_EQ(1501u, plan.bursts[1].first);
  EXPECT_EQ(12000u, plan.bursts[1].sent);
}

ramp_settings judged_settings(std::vector<millirate> rates) {
  ramp_settings settings;
  settings.rates = std::move(rates);
  settings.step_us = 1000000;
  settings.pause_ms = 500;
  settings.tag = "ramp";
  settings.has_log = true;
  return settings;
}

// A hook that judges each step as the verdicts say, in turn.
step_hook judging(std::vector<step_verdict> verdicts, int64_t takes_ns = 0) {
  return [verdicts, takes_ns](step_record& record) {
    pacer.now_ns += takes_ns;
    record.verdict = verdicts.at(record.line.step - 1);
    record.verdict.step = record.line.step;
    record.verdict.rate = record.line.rate;
    record.judged = true;
    return record.verdict.judgement == step_judgement::held;
  };
}

std::string step_line(uint32_t step, const char* rate, const char* start, const char* numbers,
                      uint32_t sent) {
  return "step " + std::to_string(step) + ": rate " + rate + "/s, start " + start + ", numbers " +
         numbers + ", sent " + std::to_string(sent) +
         ", behind 0.000000 s at worst, blocked 0.000000 s in all\n";
}

TEST(Verdict, RunStopsAtTheFirstStepThatFails) {
  pacer = fake_pacer{};
  step_verdict lost = lossy_step();
  lost.sent = 4;
  lost.received = 2;
  lost.missing = lost.by_notices = 2;
  step_verdict one = held_step();
  one.sent = one.received = 2;
  const ramp_settings settings = judged_settings({2000, 4000, 8000});
  testing::internal::CaptureStdout();
  const ramp_outcome outcome = run_ramp(settings, {}, judging({one, lost, held_step()}));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(step_line(1, "2", "1767225601.000000", "1 to 2", 2) +
                "verdict step 1: rate 2/s, sent 2, received 2, missing 0 (0 accounted for by "
                "notices), " +
                held_latency + ", held\npause 0.500 s before step 2\n" +
                step_line(2, "4", "1767225602.500000", "3 to 6", 4) +
                "verdict step 2: rate 4/s, sent 4, received 2, missing 2 (2 accounted for by "
                "notices), " +
                held_latency +
                ", failed: messages lost\nknee: capacity 2/s (p99 0.140 ms), failed at 4/s: "
                "missing 2 of 4 (2 accounted for by notices)\n",
            out);
  EXPECT_EQ(2u, outcome.steps.size()) << "the third step was sent";
  EXPECT_EQ(6u, pacer.calls.size());
  EXPECT_EQ(ramp_failed, ramp_status(outcome));
}

TEST(Verdict, RunOfRatesThatAllHold) {
  pacer = fake_pacer{};
  ramp_settings settings = judged_settings({2000, 3000});
  settings.json = true;
  step_verdict one = held_step();
  one.sent = one.received = 2;
  step_verdict two = held_step();
  two.sent = two.received = 3;
  testing::internal::CaptureStdout();
  const ramp_outcome outcome = run_ramp(settings, {}, judging({one, two}));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ramp_ok, ramp_status(outcome));
  // The verdicts as JSON after their steps, and no knee line: the run's
  // object says where it is.
  const std::string verdict2 =
      "{\"step\":2,\"rate\":3,\"sent\":3,\"received\":3,\"missing\":0,\"accounted_by_notices\":0,"
      "\"latency\":{\"p50\":0.000061,\"p90\":0.000083,\"p99\":0.000140,\"p999\":0.000305,"
      "\"max\":0.001412},\"accounted_by_statistics\":null,\"accounted_by_kernel\":null,"
      "\"count_never_came\":false,\"latency_measured\":1500,\"latency_gap\":null,\"held\":true,"
      "\"failed\":null}\n";
  const std::string run =
      "{\"steps\":[{\"step\":1,\"rate\":2,\"start\":1767225601.000000,\"first\":1,\"last\":2,"
      "\"sent\":2,\"behind_max\":0.000000,\"blocked\":0.000000,\"cut\":false,\"received\":2,"
      "\"missing\":0,\"accounted_by_notices\":0,\"latency\":{\"p50\":0.000061,\"p90\":0.000083,"
      "\"p99\":0.000140,\"p999\":0.000305,\"max\":0.001412}},{\"step\":2,\"rate\":3,\"start\":"
      "1767225602.500000,\"first\":3,\"last\":5,\"sent\":3,\"behind_max\":0.000000,\"blocked\":"
      "0.000000,\"cut\":false,\"received\":3,\"missing\":0,\"accounted_by_notices\":0,\"latency\":"
      "{\"p50\":0.000061,\"p90\":0.000083,\"p99\":0.000140,\"p999\":0.000305,\"max\":0.001412}}],"
      "\"capacity\":3,\"failed_at\":null}\n";
  const size_t at = out.find(verdict2);
  ASSERT_NE(std::string::npos, at) << out;
  EXPECT_EQ(verdict2 + run, out.substr(at));
  EXPECT_EQ(
      0u, out.find(step_line(1, "2", "1767225601.000000", "1 to 2", 2) + "{\"step\":1,\"rate\":2,"))
      << out;
}

// A verdict that takes longer than the pause holds the next step back to
// when it came, rather than sending it behind its schedule.
TEST(Verdict, SlowVerdictHoldsTheNextStepBack) {
  pacer = fake_pacer{};
  step_verdict one = held_step();
  testing::internal::CaptureStdout();
  const ramp_outcome outcome =
      run_ramp(judged_settings({2000, 2000}), {}, judging({one, one}, 3000000000));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(2u, outcome.steps.size());
  EXPECT_EQ(outcome.steps[0].end_ns + 3000000000, outcome.steps[1].start_ns);
  EXPECT_EQ(0, outcome.steps[1].line.behind_us);
}

// The statuses in order: a line not written, then a stop, then a rate that
// failed.
TEST(Verdict, ExitStatuses) {
  ramp_outcome failed;
  failed.judged = true;
  failed.knee.failed = true;
  ramp_outcome held = failed;
  held.knee = ramp_knee{};
  held.knee.all_held = true;
  ramp_outcome failed_and_stopped = failed;
  failed_and_stopped.stop_signal = 2;
  ramp_outcome failed_unwritten = failed_and_stopped;
  failed_unwritten.write_error = 28;
  ramp_outcome no_log;
  const struct {
    const char* name;
    ramp_outcome outcome;
    int want;
  } cases[] = {
      {"every rate held", held, 0},        {"a rate failed", failed, 1},
      {"a stop", failed_and_stopped, 130}, {"a line not written", failed_unwritten, 2},
      {"no log read", no_log, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, ramp_status(c.outcome)) << c.name;
}

}  // namespace
