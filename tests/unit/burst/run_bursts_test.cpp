// The burst loop, driven by a scripted clock and a recording client.
#include "burst/run_bursts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "burst/fake_client.h"
#include "child_process.h"

namespace {

// Some wall-clock time in 2022, in FILETIME ticks.
constexpr file_time t0 = 133000000000000000u;
constexpr int64_t second = ticks_per_second;

// Runs every burst with stdout captured; a run_stopped from the fake pause
// ends it like a signal would.
std::string run_captured(run_settings settings) {
  testing::internal::CaptureStdout();
  try {
    run_all_bursts(settings);
  } catch (const run_stopped&) {
  }
  return testing::internal::GetCapturedStdout();
}

std::vector<int64_t> sleeps() {
  std::vector<int64_t> ms;
  for (const recorded_call& call : fake.calls) {
    if (call.kind == call_kind::sleep)
      ms.push_back(call.value);
  }
  return ms;
}

void use_readings(std::vector<file_time> readings) {
  fake.clock = [readings](int reading) { return readings.at(static_cast<size_t>(reading)); };
}

TEST(RunBursts, DefaultRunIsOneBurstOfWholeBatches) {
  reset_fake(t0, 4 * second / 10);
  const std::string out = run_captured(run_settings{});

  EXPECT_EQ("300 messages sent in burst, total 300 messages sent\n", out);
  ASSERT_GE(fake.calls.size(), 2u);
  const recorded_call& open = fake.calls.front();
  EXPECT_EQ(call_kind::openlog, open.kind);
  EXPECT_EQ("test", open.text);
  EXPECT_EQ(0, open.value);
  EXPECT_EQ(0, open.extra);
  EXPECT_EQ(call_kind::closelog, fake.calls.back().kind);
  EXPECT_EQ(std::vector<int>({100, 100, 100}), batch_lengths());
  EXPECT_TRUE(sleeps().empty());

  std::vector<int32_t> expected;
  for (int32_t n = 1; n <= 300; ++n)
    expected.push_back(n);
  EXPECT_EQ(expected, sent_numbers());
  for (const recorded_call& call : fake.calls) {
    if (call.kind != call_kind::syslog)
      continue;
    EXPECT_EQ(5, call.value);
    EXPECT_EQ("test message %d", call.text);
  }
}

struct ident_case {
  const char* tag;
  int32_t pri;
  const char* ident;
};

TEST(RunBursts, OpensUnderTheIdentAndSendsThePriorityUnchanged) {
  const ident_case cases[] = {
      {nullptr, 5, "test"},
      {"load", 159, "load"},
      {"", 14, ""},
      {"test", INT32_MIN, "test"},
  };
  for (const ident_case& c : cases) {
    reset_fake(t0, 0);
    run_settings settings;
    settings.tag = c.tag;
    settings.pri = c.pri;
    settings.burst_time = 0;
    run_captured(settings);
    const std::string row = std::string("ident: \"") + c.ident + "\"";
    ASSERT_FALSE(fake.calls.empty()) << row;
    EXPECT_EQ(c.ident, fake.calls.front().text) << row;
    int sent = 0;
    for (const recorded_call& call : fake.calls) {
      if (call.kind != call_kind::syslog)
        continue;
      ++sent;
      EXPECT_EQ(c.pri, call.value) << row;
    }
    EXPECT_EQ(batch_size, sent) << row;
  }
}

struct deadline_case {
  const char* name;
  int32_t burst_time;
  std::vector<file_time> readings;
  std::vector<int> batches;
};

TEST(RunBursts, DeadlineIsCheckedBetweenBatchesOnTheWallClock) {
  const uint64_t max_burst = static_cast<uint64_t>(INT32_MAX) * second;
  const deadline_case cases[] = {
      {"zero length, frozen clock", 0, {t0, t0}, {100}},
      {"negative length", -5, {t0, t0 + second}, {100}},
      {"most negative length", INT32_MIN, {t0, t0}, {100}},
      {"reading equal to the deadline ends it", 1, {t0, t0 + second}, {100}},
      {"one tick early goes on", 1, {t0, t0 + second - 1, t0 + second}, {100, 100}},
      {"clock set back lengthens",
       2,
       {t0, t0 + 15 * second / 10, t0 - 100 * second, t0 + 19 * second / 10, t0 + 2 * second},
       {100, 100, 100, 100}},
      {"clock set forward shortens", 10, {t0, t0 + 3600 * second}, {100}},
      {"longest burst needs 64-bit ticks",
       INT32_MAX,
       {t0, t0 + max_burst - 1, t0 + max_burst},
       {100, 100}},
  };
  for (const deadline_case& c : cases) {
    reset_fake(t0, 0);
    use_readings(c.readings);
    run_settings settings;
    settings.burst_time = c.burst_time;
    run_captured(settings);
    EXPECT_EQ(c.batches, batch_lengths()) << c.name;
    EXPECT_EQ(static_cast<int>(c.readings.size()), fake.readings) << c.name;
  }
}

struct numbering_case {
  int32_t max_identical;
  std::vector<int32_t> first_numbers;
};

TEST(RunBursts, IdenticalRunsGrowUpToMaxIdenticalPlusOne) {
  const numbering_case cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {-1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {INT32_MIN, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, {1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8}},
      {2, {1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 6, 6}},
      {INT32_MAX, {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5}},
  };
  for (const numbering_case& c : cases) {
    reset_fake(t0, 0);
    run_settings settings;
    settings.burst_time = 0;
    settings.max_identical = c.max_identical;
    run_captured(settings);
    const std::vector<int32_t> numbers = sent_numbers();
    ASSERT_EQ(100u, numbers.size()) << "max_identical " << c.max_identical;
    EXPECT_EQ(c.first_numbers, std::vector<int32_t>(numbers.begin(), numbers.begin() + 12))
        << "max_identical " << c.max_identical;
  }
}

TEST(RunBursts, RunPatternRestartsAtEachBurstWhileNumbersGoOn) {
  reset_fake(t0, 0);
  run_settings settings;
  settings.burst_time = 0;
  settings.max_identical = 2;
  settings.iterations = 2;
  settings.sleep_time = 0;
  run_captured(settings);
  const std::vector<int32_t> numbers = sent_numbers();
  ASSERT_EQ(200u, numbers.size());
  // 96 messages are 16 whole cycles of runs 1, 2, 3 (numbers 1..48); the
  // burst ends after the first of three copies of 51.
  EXPECT_EQ(std::vector<int32_t>({49, 50, 50, 51}),
            std::vector<int32_t>(numbers.begin() + 96, numbers.begin() + 100));
  EXPECT_EQ(std::vector<int32_t>({51, 52, 52, 53, 53, 53, 54}),
            std::vector<int32_t>(numbers.begin() + 100, numbers.begin() + 107));
}

struct countdown_case {
  const char* name;
  int32_t iterations;
  int32_t sleep_time;
  int sleeps_allowed;
  std::string out;
  std::vector<int64_t> sleeps;
  bool closed;
};

TEST(RunBursts, CountdownReportsAndPauses) {
  // clang-format off
  // name, iterations, sleep_time, pauses before the run is stopped (-1: none),
  //   stdout, pauses in milliseconds, closelog called
  const countdown_case cases[] = {
      {"one burst", 1, 7, -1,
       "100 messages sent in burst, total 100 messages sent\n",
       {}, true},
      {"three bursts", 3, 2, -1,
       "100 messages sent in burst, total 100 messages sent\n"
       "2 iteration(s) remain; sleeping 2 sec.\n"
       "100 messages sent in burst, total 200 messages sent\n"
       "1 iteration(s) remain; sleeping 2 sec.\n"
       "100 messages sent in burst, total 300 messages sent\n",
       {2000, 2000}, true},
      {"zero passes zero", 0, 0, 3,
       "100 messages sent in burst, total 100 messages sent\n"
       "-1 iteration(s) remain; sleeping 0 sec.\n"
       "100 messages sent in burst, total 200 messages sent\n"
       "-2 iteration(s) remain; sleeping 0 sec.\n"
       "100 messages sent in burst, total 300 messages sent\n"
       "-3 iteration(s) remain; sleeping 0 sec.\n"
       "100 messages sent in burst, total 400 messages sent\n"
       "-4 iteration(s) remain; sleeping 0 sec.\n",
       {0, 0, 0}, false},
      {"most negative wraps", INT32_MIN, 1, 0,
       "100 messages sent in burst, total 100 messages sent\n"
       "2147483647 iteration(s) remain; sleeping 1 sec.\n",
       {}, false},
      {"negative pause wraps", 2, -1, -1,
       "100 messages sent in burst, total 100 messages sent\n"
       "1 iteration(s) remain; sleeping -1 sec.\n"
       "100 messages sent in burst, total 200 messages sent\n",
       {4294966296}, true},
      {"pause product taken modulo 2^32", 2, 4294968, -1,
       "100 messages sent in burst, total 100 messages sent\n"
       "1 iteration(s) remain; sleeping 4294968 sec.\n"
       "100 messages sent in burst, total 200 messages sent\n",
       {704}, true},
  };
  // clang-format on
  for (const countdown_case& c : cases) {
    reset_fake(t0, 0);
    fake.sleeps_allowed = c.sleeps_allowed;
    run_settings settings;
    settings.burst_time = 0;
    settings.iterations = c.iterations;
    settings.sleep_time = c.sleep_time;
    EXPECT_EQ(c.out, run_captured(settings)) << c.name;
    EXPECT_EQ(c.sleeps, sleeps()) << c.name;
    EXPECT_EQ(c.closed, fake.calls.back().kind == call_kind::closelog) << c.name;
    int opened = 0;
    for (const recorded_call& call : fake.calls)
      opened += call.kind == call_kind::openlog;
    EXPECT_EQ(1, opened) << c.name;
  }
}

struct wrap_case {
  const char* name;
  burst_state start;
  std::vector<int32_t> first_numbers;
  std::string report;
};

TEST(SendBatch, CountersWrapAsTwosComplement) {
  const wrap_case cases[] = {
      {"number passes INT32_MAX",
       {static_cast<uint32_t>(INT32_MAX) - 1, 0, 0, 0, 0},
       {INT32_MAX - 1, INT32_MAX, INT32_MIN, INT32_MIN + 1},
       "100 messages sent in burst, total 100 messages sent\n"},
      {"number passes -1",
       {UINT32_MAX - 1, 0, 0, 0, 0},
       {-2, -1, 0, 1},
       "100 messages sent in burst, total 100 messages sent\n"},
      {"totals pass INT32_MAX",
       {1, static_cast<uint32_t>(INT32_MAX) - 50, 0, 0, 0},
       {1, 2, 3, 4},
       "100 messages sent in burst, total -2147483599 messages sent\n"},
      {"totals pass -1",
       {1, UINT32_MAX - 99, static_cast<uint32_t>(INT32_MAX) - 99, 0, 0},
       {1, 2, 3, 4},
       "-2147483648 messages sent in burst, total 0 messages sent\n"},
      {"a run in progress goes on",
       {7, 0, 0, 2, 1},
       {7, 7, 8, 9},
       "100 messages sent in burst, total 100 messages sent\n"},
  };
  for (const wrap_case& c : cases) {
    reset_fake(t0, 0);
    burst_state state = c.start;
    run_settings settings;
    settings.max_identical = 2;
    if (c.start.repeat_target == 0)
      settings.max_identical = 0;
    send_batch(settings, state);
    const std::vector<int32_t> numbers = sent_numbers();
    ASSERT_EQ(100u, numbers.size()) << c.name;
    EXPECT_EQ(c.first_numbers, std::vector<int32_t>(numbers.begin(), numbers.begin() + 4))
        << c.name;
    testing::internal::CaptureStdout();
    write_burst_report(state);
    EXPECT_EQ(c.report, testing::internal::GetCapturedStdout()) << c.name;
  }
}

TEST(StartBurst, ResetsOnlyThePerBurstCounters) {
  burst_state state{42, 1000, 300, 2, 1};
  start_burst(state);
  EXPECT_EQ(42u, state.message_number);
  EXPECT_EQ(1000u, state.total_sent);
  EXPECT_EQ(0u, state.burst_sent);
  EXPECT_EQ(0, state.repeat_target);
  EXPECT_EQ(0, state.repeat_done);
}

}  // namespace

namespace {

// Standard output on a full disk, in the child run_in_child makes.
void stdout_on_full_disk() {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0 || dup2(full, STDOUT_FILENO) < 0)
    std::exit(98);
  close(full);
}

TEST(RunBursts, UnwrittenReportLinesEndTheRunInFailureAfterEveryBurst) {
  // name, iterations: every burst is still sent and the client closed, and
  // the run returns the first error, printing nothing of its own.
  const struct {
    const char* name;
    int32_t iterations;
  } cases[] = {{"one burst", 1}, {"three bursts with pauses", 3}};
  for (const auto& c : cases) {
    const child_result result = run_in_child([&] {
      stdout_on_full_disk();
      reset_fake(t0, 0);
      run_settings settings;
      settings.burst_time = 0;
      settings.sleep_time = 0;
      settings.iterations = c.iterations;
      const int error = run_all_bursts(settings);
      // What the loop did, where the parent can read it.
      std::fprintf(stderr, "sent %zu closed %d error %s\n", sent_numbers().size(),
                   fake.calls.back().kind == call_kind::closelog ? 1 : 0,
                   error == ENOSPC ? "ENOSPC" : std::to_string(error).c_str());
    });
    EXPECT_EQ("", result.out) << c.name;
    EXPECT_EQ("sent " + std::to_string(100 * c.iterations) + " closed 1 error ENOSPC\n", result.err)
        << c.name;
  }
}

TEST(RunBursts, WrittenReportLinesEndTheRunWithoutAnError) {
  const child_result result = run_in_child([] {
    reset_fake(t0, 0);
    run_settings settings;
    settings.burst_time = 0;
    const int error = run_all_bursts(settings);
    std::fprintf(stderr, "error %d\n", error);
  });
  EXPECT_EQ("100 messages sent in burst, total 100 messages sent\n", result.out);
  EXPECT_EQ("error 0\n", result.err);
}

}  // namespace
