// The reading of a daemon's process files, and its cost over a step: the
// name that holds spaces and parentheses, a missing VmRSS, and a process
// that went away or was replaced, which is gone and never read as 0.
#include "ramp/daemon_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// Fields 3 to 22 of a real rsyslogd's stat, utime 1234 and stime 56,
// start time 987654.
const char stat_tail[] =
    " S 1 530 530 0 -1 4194624 1405 0 0 0 1234 56 0 0 20 0 4 0 987654 226246656 1361 "
    "18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0\n";

TEST(DaemonWatch, StatRead) {
  const char* const names[] = {"(rsyslogd)", "(a b)", "(x) (y))", "()"};
  for (const char* name : names) {
    uint64_t cpu = 0;
    uint64_t start = 0;
    const std::string text = std::string("530 ") + name + stat_tail;
    ASSERT_TRUE(parse_proc_stat(text, cpu, start)) << name;
    EXPECT_EQ(1290u, cpu) << name;
    EXPECT_EQ(987654u, start) << name;
  }
  const char* const refused[] = {
      "",
      "530 rsyslogd S 1",
      "530 (rsyslogd) S 1 530 530 0 -1 4194624 1405 0 0 0 1234\n",
      "530 (rsyslogd) S 1 530 530 0 -1 4194624 1405 0 0 0 x 56 0 0 20 0 4 0 987654 2\n",
      "530 (rsyslogd)S 1 530 530 0 -1 4194624 1405 0 0 0 1234 56 0 0 20 0 4 0 987654 2\n",
  };
  for (const char* text : refused) {
    uint64_t cpu = 0;
    uint64_t start = 0;
    EXPECT_FALSE(parse_proc_stat(text, cpu, start)) << '"' << text << '"';
  }
}

TEST(DaemonWatch, StatusRss) {
  uint64_t rss = 7;
  ASSERT_TRUE(
      parse_proc_status_rss("Name:\trsyslogd\nVmPeak:\t  9999 kB\nVmRSS:\t    5224 kB\n"
                            "RssAnon:\t 1000 kB\n",
                            rss));
  EXPECT_EQ(5224u * 1024, rss);
  ASSERT_TRUE(parse_proc_status_rss("Name:\tkthreadd\nState:\tS (sleeping)\n", rss));
  EXPECT_EQ(0u, rss) << "a kernel thread has no VmRSS line";
  EXPECT_FALSE(parse_proc_status_rss("VmRSS:\t5224 MB\n", rss));
  EXPECT_FALSE(parse_proc_status_rss("VmRSS:\t kB\n", rss));
}

struct cost_case {
  const char* name;
  process_sample start;
  process_sample end;
  uint32_t sent;
  bool gone;
  double cpu_percent;
  double us_per_message;
};

TEST(DaemonWatch, CostOverAStep) {
  const watched_process process{530, "rsyslogd", 987654};
  const cost_case cases[] = {
      // 50 ticks of 1/100 s over 2 s: a quarter of one CPU; 0.5 s over 1000 messages.
      {"busy", {true, 100, 4096, 0}, {true, 150, 8192, 2000000000}, 1000, false, 25, 500},
      {"idle", {true, 100, 4096, 0}, {true, 100, 4096, 1000000000}, 10, false, 0, 0},
      {"gone at the end", {true, 100, 4096, 0}, {false, 0, 0, 1000000000}, 10, true, 0, 0},
      {"gone at the start", {false, 0, 0, 0}, {true, 100, 0, 1000000000}, 10, true, 0, 0},
      {"another with less CPU", {true, 100, 4096, 0}, {true, 5, 4096, 1000000000}, 10, true, 0, 0},
  };
  for (const cost_case& c : cases) {
    const daemon_cost cost = cost_between(process, c.start, c.end, c.sent, 100);
    EXPECT_EQ(c.gone, cost.gone) << c.name;
    EXPECT_EQ(530, cost.pid) << c.name;
    if (c.gone)
      continue;
    EXPECT_DOUBLE_EQ(c.cpu_percent, cost.cpu_percent) << c.name;
    EXPECT_TRUE(cost.has_per_message) << c.name;
    EXPECT_DOUBLE_EQ(c.us_per_message, cost.cpu_us_per_message) << c.name;
    EXPECT_EQ(c.end.rss_bytes, cost.rss_bytes) << c.name;
  }
  const daemon_cost none = cost_between(process, {true, 1, 1, 0}, {true, 1, 1, 1000}, 0, 100);
  EXPECT_FALSE(none.has_per_message) << "a step that sent nothing has no cost a message";
}

TEST(DaemonWatch, TotalIsGoneWhenOneIs) {
  daemon_cost a;
  a.pid = 1;
  a.cpu_percent = 10;
  a.has_per_message = true;
  a.cpu_us_per_message = 2;
  a.rss_bytes = 100;
  daemon_cost b = a;
  b.pid = 2;
  const daemon_cost both = total_cost({a, b});
  EXPECT_FALSE(both.gone);
  EXPECT_DOUBLE_EQ(20, both.cpu_percent);
  EXPECT_DOUBLE_EQ(4, both.cpu_us_per_message);
  EXPECT_EQ(200u, both.rss_bytes);
  b.gone = true;
  EXPECT_TRUE(total_cost({a, b}).gone);
}

// The test's own process, by pid and by name, and a pid that is not there.
TEST(DaemonWatch, FindsProcesses) {
  std::vector<watched_process> found;
  std::string error;
  ASSERT_TRUE(find_daemons({std::to_string(getpid())}, found, error)) << error;
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(getpid(), found[0].pid);
  const process_sample sample = sample_process(found[0], 0);
  EXPECT_TRUE(sample.present);
  EXPECT_GT(sample.rss_bytes, 0u);
  // By name: this process among those of its name (CTest runs several).
  const std::string name = found[0].name;
  ASSERT_TRUE(find_daemons({name}, found, error)) << error;
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const watched_process& p) {
    return p.pid == getpid();
  })) << name;
  ASSERT_TRUE(find_daemons({std::to_string(getpid()), std::to_string(getpid())}, found, error))
      << error;
  EXPECT_EQ(1u, found.size()) << "a process named twice is watched once";
  watched_process replaced = found[0];
  ++replaced.start_time;
  EXPECT_FALSE(sample_process(replaced, 0).present) << "another start time is another process";
  EXPECT_FALSE(find_daemons({"999999999"}, found, error));
  EXPECT_EQ("--daemon: no process 999999999", error);
  EXPECT_FALSE(find_daemons({"no-such-daemon-name"}, found, error));
  EXPECT_EQ(
      "--daemon: no process named no-such-daemon-name (a name in /proc/PID/comm is at most 15 "
      "characters)",
      error);
}

}  // namespace
