// Several senders checked in one read: the senders' lines, the host
// table, and a collector's log told apart by host and ident.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "check/options.h"
#include "check/read/read_ahead.h"
#include "temp_file.h"

namespace {

struct sender_case {
  const char* text;
  const char* host;
  bool any_host;
  const char* tag;
  bool any_tag;
  const char* report;
  bool has_report;
  int32_t max_identical;
};

TEST(ParseSender, Read) {
  const sender_case cases[] = {
      {"vm1 load r.txt", "vm1", false, "load", false, "r.txt", true, 0},
      {"vm1 load r.txt 3", "vm1", false, "load", false, "r.txt", true, 3},
      {"  vm1\tload   r.txt\t2 ", "vm1", false, "load", false, "r.txt", true, 2},
      {"- load r.txt", "", true, "load", false, "r.txt", true, 0},
      {"vm1 - -", "vm1", false, "", true, "", false, 0},
      {"vm1 load - -1", "vm1", false, "load", false, "", false, -1},
  };
  for (const sender_case& c : cases) {
    check_sender s;
    std::string error;
    ASSERT_TRUE(parse_sender(c.text, s, error)) << c.text << ": " << error;
    EXPECT_EQ(c.host, s.host) << c.text;
    EXPECT_EQ(c.any_host, s.any_host) << c.text;
    EXPECT_EQ(c.tag, s.tag) << c.text;
    EXPECT_EQ(c.any_tag, s.any_tag) << c.text;
    EXPECT_EQ(c.report, s.report) << c.text;
    EXPECT_EQ(c.has_report, s.has_report) << c.text;
    EXPECT_EQ(c.max_identical, s.max_identical) << c.text;
  }
}

TEST(ParseSender, Rejected) {
  const char* texts[] = {"", "vm1", "vm1 load", "vm1 load r 3 4", "   "};
  for (const char* text : texts) {
    check_sender s;
    std::string error;
    EXPECT_FALSE(parse_sender(text, s, error)) << '"' << text << '"';
    EXPECT_EQ("a sender is HOST IDENT REPORT [MAX-IDENTICAL]", error) << '"' << text << '"';
  }
}

TEST(ReadSenders, LinesCommentsAndErrors) {
  std::FILE* in = file_with("# fleet\nvm1 load r1\n\n  \nvm2 load r2 1\r\n  # indented\nvm3 x -");
  std::vector<check_sender> senders;
  std::string error;
  ASSERT_TRUE(read_senders(in, senders, error)) << error;
  std::fclose(in);
  ASSERT_EQ(3u, senders.size());
  EXPECT_EQ("vm1", senders[0].host);
  EXPECT_EQ("r2", senders[1].report);
  EXPECT_EQ(1, senders[1].max_identical);
  EXPECT_EQ("x", senders[2].tag);
  EXPECT_FALSE(senders[2].has_report);

  in = file_with("vm1 load r1\nvm2 load\n");
  senders.clear();
  EXPECT_FALSE(read_senders(in, senders, error));
  std::fclose(in);
  EXPECT_EQ("line 2: a sender is HOST IDENT REPORT [MAX-IDENTICAL]", error);

  // A NUL byte would cut the sender short wherever its words are used.
  in = file_with(std::string("vm1 load r1\nvm2 lo\0ad r2\n", 24));
  senders.clear();
  EXPECT_FALSE(read_senders(in, senders, error));
  std::fclose(in);
  EXPECT_EQ("line 2: a NUL byte", error);
}

check_settings fleet_of(const std::vector<std::string>& senders) {
  check_settings settings;
  for (const std::string& line : senders) {
    check_sender s;
    std::string error;
    EXPECT_TRUE(parse_sender(line, s, error)) << line;
    settings.senders.push_back(s);
  }
  return settings;
}

// The plans of the senders' reports, as main reads them.
std::vector<burst_plan> plans_of(const check_settings& settings) {
  std::vector<burst_plan> plans;
  for (const check_sender& s : senders_of(settings)) {
    plans.emplace_back();
    if (!s.has_report)
      continue;
    std::FILE* in = std::fopen(s.report.c_str(), "rb");
    std::string error;
    EXPECT_TRUE(in != nullptr && read_report(in, s.max_identical, plans.back(), error))
        << s.report << ": " << error;
    if (in != nullptr)
      std::fclose(in);
  }
  return plans;
}

// Checks log for the senders of settings, as the command line would.
void check_log(check_run& run, const check_settings& settings, const std::string& log) {
  start_check(run, settings, plans_of(settings));
  std::FILE* in = file_with(log);
  ASSERT_NE(nullptr, in);
  EXPECT_TRUE(read_log(in, run));
  std::fclose(in);
  finish_check(run);
}

// A lookup finds a host's members, in the order given, then those of any
// host, whatever the hosts' hashes do in the table.
TEST(Fleet, HostTable) {
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i)
    lines.push_back("host" + std::to_string(i) + " load -");
  lines.push_back("host7 other -");
  lines.push_back("- load -");
  check_run f;
  start_check(f, fleet_of(lines), {});
  for (uint32_t i = 0; i < 64; ++i) {
    const std::string host = "host" + std::to_string(i);
    const std::vector<uint32_t> want =
        i == 7 ? std::vector<uint32_t>{7, 64, 65} : std::vector<uint32_t>{i, 65};
    EXPECT_EQ(want, senders_of_host(f, host)) << host;
  }
  EXPECT_EQ(std::vector<uint32_t>{65}, senders_of_host(f, "host64"));
  EXPECT_EQ(std::vector<uint32_t>{65}, senders_of_host(f, ""));
}

// The host table points at the run's message finders and its senders'
// hosts rather than copying them: a run moved once set up (as start_check's
// caller may move it) still finds each sender, a long host confirmed in
// full against one with the same key, and the second sender of a host
// through the chain.
TEST(Fleet, HostTableAfterTheRunMoves) {
  // The same first 8 and last 7 bytes: one key, told apart by the whole host.
  const std::string east = "collector-east-01.example";
  const std::string west = "collector-west-01.example";
  check_run set_up;
  start_check(set_up, fleet_of({east + " load -", west + " load -", west + " other -"}), {});
  check_run f = std::move(set_up);
  const auto line = [](const std::string& host, const char* ident, int n) {
    return "2026-12-22T10:00:00.000001+00:00 " + host + " " + ident + ": test message " +
           std::to_string(n) + "\n";
  };
  std::string log = line(east, "load", 1) + line(west, "load", 1) + line(west, "other", 1) +
                    line(east, "load", 2) + line(west, "load", 2) + line(east, "load", 3) +
                    line("collector-north-1.example", "load", 1);
  std::FILE* in = file_with(log);
  ASSERT_NE(nullptr, in);
  EXPECT_TRUE(read_log(in, f));
  std::fclose(in);
  finish_check(f);
  const struct {
    const char* name;
    uint64_t received;
  } wants[] = {{"east load", 3}, {"west load", 2}, {"west other", 1}};
  ASSERT_EQ(std::size(wants), f.senders.size());
  for (size_t i = 0; i < std::size(wants); ++i)
    EXPECT_EQ(wants[i].received, f.senders[i]->tally.received) << wants[i].name;
  EXPECT_EQ(1u, f.counts.other_traffic);
}

struct member_want {
  uint64_t received, missing, duplicated, drop_notices, other_notices;
  const char* result;
};

// A collector's log of three hosts, two with the same ident, in the forms
// a collector writes; a host no sender has, and an ident of a sender's
// host that is no sender's.
TEST(Fleet, CollectorLogToldApartByHostAndIdent) {
  const std::string log =
      "2026-12-22T10:00:00.000001+00:00 vm1 load: test message 1\n"
      "2026-12-22T10:00:00.000002+00:00 vm2 load: test message 1\n"
      "2026-12-22T10:00:00.000003+00:00 vm1 load: test message 2\n"
      "Dec 22 10:00:00 vm2 load[42]: test message 2\n"
      "<134>1 2026-12-22T10:00:00.000005+00:00 vm3 app - - - test message 1\n"
      "{\"MESSAGE\":\"test message 2\",\"SYSLOG_IDENTIFIER\":\"app\",\"_HOSTNAME\":\"vm3\"}\n"
      "2026-12-22T10:00:00.000006+00:00 vm1 load: test message 3\n"
      "2026-12-22T10:00:00.000007+00:00 vm4 load: test message 3\n"
      "2026-12-22T10:00:00.000008+00:00 vm1 cron: test message 9\n"
      "2026-12-22T10:00:00.000009+00:00 vm2 rsyslogd: imuxsock[pid: 42, name: /x]: 5 messages "
      "lost due to rate-limiting\n"
      "2026-12-22T10:00:00.000010+00:00 vm1 rsyslogd: imuxsock[pid: 42, name: /x]: 7 messages "
      "lost due to rate-limiting\n"
      "2026-12-22T10:00:00.000011+00:00 vm1 rsyslogd: started\n";
  const std::string report = "3 messages sent in burst, total 3 messages sent\n";
  const named_file r(report);
  ASSERT_FALSE(r.path.empty());
  check_run f;
  check_settings settings =
      fleet_of({"vm1 load " + r.path, "vm2 load " + r.path, "vm3 app " + r.path});
  check_log(f, settings, log);
  EXPECT_EQ(12u, f.counts.lines);
  // vm4's message and vm1's cron.
  EXPECT_EQ(2u, f.counts.other_traffic);
  const member_want want[] = {
      {3, 0, 0, 0, 1, "ok"},    // vm1: pid 42 is not its run's
      {2, 1, 0, 1, 0, "loss"},  // vm2: its messages carry pid 42
      {2, 1, 0, 0, 0, "loss"},  // vm3
  };
  for (size_t i = 0; i < 3; ++i) {
    const check_tally& t = f.senders[i]->tally;
    EXPECT_EQ(want[i].received, t.received) << "sender " << i;
    EXPECT_EQ(want[i].missing, t.missing) << "sender " << i;
    EXPECT_EQ(want[i].duplicated, t.duplicated) << "sender " << i;
    EXPECT_EQ(want[i].drop_notices, t.drop_notices) << "sender " << i;
    EXPECT_EQ(want[i].other_notices, t.other_drop_notices) << "sender " << i;
    EXPECT_STREQ(want[i].result, check_result(t)) << "sender " << i;
  }
  EXPECT_EQ(check_outcome::loss, run_outcome(f));
  const std::string summary = run_summary(f);
  EXPECT_EQ(0u, summary.find("lines read: 12\nother traffic: 2 messages of no sender\nsender vm1 "
                             "load:\nreceived: 3 messages"))
      << summary;
  EXPECT_NE(std::string::npos, summary.find("\nsender vm2 load:\nreceived: 2 messages")) << summary;
  EXPECT_NE(std::string::npos,
            // vm2's notice accounts for vm2's loss, never for vm3's.
            summary.find("\nall senders: missing 2, accounted for by daemon notices: 1, not "
                         "accounted for: 1\noverall result: loss\n"))
      << summary;
  settings.json = true;
  check_run j;
  check_log(j, settings, log);
  const std::string json = run_summary(j);
  EXPECT_EQ(0u, json.find("{\"format\":1,\"lines\":12,\"cut_lines\":0,\"other_traffic\":2,"
                          "\"senders\":[{\"format\":1,"))
      << json;
  EXPECT_NE(std::string::npos, json.find("\"settings\":{\"tag\":\"app\",\"host\":\"vm3\"")) << json;
  EXPECT_NE(std::string::npos,
            json.find("],\"missing\":2,\"accounted_by_notices\":1,\"accounted_by_statistics\":null,"
                      "\"accounted_by_kernel\":null,"
                      "\"unaccounted\":1,\"kernel_drops\":null,\"result\":\"loss\"}\n"))
      << json;
}

TEST(Fleet, OutcomeIsTheWorstOfTheSenders) {
  const struct {
    const char* name;
    std::string log;
    const char* result;
  } cases[] = {
      {"all ok",
       "2026-12-22T10:00:00Z a x: test message 1\n2026-12-22T10:00:00Z b x: test message 1\n",
       "ok"},
      {"one sender silent", "2026-12-22T10:00:00Z a x: test message 1\n", "nothing received"},
      {"a duplicate",
       "2026-12-22T10:00:00Z a x: test message 1\n2026-12-22T10:00:00Z a x: test "
       "message 1\n2026-12-22T10:00:00Z b x: test message 1\n",
       "mismatch"},
      {"a loss beats a duplicate",
       "2026-12-22T10:00:00Z a x: test message 1\n2026-12-22T10:00:00Z a x: test message "
       "1\n2026-12-22T10:00:00Z b x: test message 1\n2026-12-22T10:00:00Z b x: test message 3\n",
       "loss"},
  };
  for (const auto& c : cases) {
    check_run f;
    check_log(f, fleet_of({"a x -", "b x -"}), c.log);
    const std::string summary = run_summary(f);
    EXPECT_NE(std::string::npos, summary.find(std::string("\noverall result: ") + c.result + "\n"))
        << c.name << "\n"
        << summary;
  }
}

// Many senders whose lines take turns, as a collector writes them: message
// i of sender h at second i, microsecond 7h + 13i, in two bursts of 15;
// sender h's message 2 + h % 27 never arrives.
struct turn_taking_fleet {
  static constexpr int per = 30;
  int senders;
  named_file report{
      "15 messages sent in burst, total 15 messages sent\n1 iteration(s) remain; sleeping 1 "
      "sec.\n15 messages sent in burst, total 30 messages sent\n"};

  static int64_t micros(int h, int i) { return int64_t{i} * 1000000 + 7 * h + 13 * i; }
  static int gap(int h) { return 2 + h % 27; }

  check_settings settings() const {
    std::vector<std::string> fleet;
    for (int h = 0; h < senders; ++h)
      fleet.push_back("host" + std::to_string(h) + " host" + std::to_string(h) + " " + report.path);
    return fleet_of(fleet);
  }

  // The log's lines, without their newlines.
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    char text[128];
    for (int i = 1; i <= per; ++i) {
      for (int h = 0; h < senders; ++h) {
        if (i == gap(h))
          continue;
        const int64_t m = micros(h, i);
        std::snprintf(text, sizeof text,
                      "2026-12-22T10:00:%02d.%06d+00:00 host%d host%d: test message %d",
                      static_cast<int>(m / 1000000), static_cast<int>(m % 1000000), h, h, i);
        all.push_back(text);
      }
    }
    return all;
  }

  // Each sender's bursts and its gap timed by its own lines; a burst's
  // edge may be the missing message, the first always arrives.
  void expect_times(const check_run& f) const {
    for (int h = 0; h < senders; ++h) {
      const check_tally& t = f.senders[h]->tally;
      ASSERT_EQ(uint64_t{per - 1}, t.received) << "host" << h;
      const burst_times& times = t.times;
      ASSERT_TRUE(times.active && times.started) << "host" << h;
      ASSERT_EQ(3u, times.bursts.size()) << "host" << h;
      const int64_t origin = times.bursts[0].first - micros(h, 1);
      EXPECT_EQ(micros(h, gap(h) == 15 ? 14 : 15), times.bursts[0].last - origin) << "host" << h;
      EXPECT_EQ(micros(h, gap(h) == 16 ? 17 : 16), times.bursts[1].first - origin) << "host" << h;
      EXPECT_EQ(micros(h, 30), times.bursts[1].last - origin) << "host" << h;
      ASSERT_EQ(1u, times.gaps.size()) << "host" << h;
      EXPECT_EQ(micros(h, gap(h) - 1), times.gaps[0].before - origin) << "host" << h;
      EXPECT_EQ(micros(h, gap(h) + 1), times.gaps[0].after - origin) << "host" << h;
    }
  }
};

// Over several of the reader's chunks: each sender's times are those of
// its own lines, whichever of them a chunk ended with, however many
// senders had lines in each chunk (the cursor's line of each is read
// before the chunk's memory is reused, in its fraction's digits where the
// memo reads it), and each sender's missing message is placed between the
// right two.
TEST(Fleet, TimesOfManySendersAcrossChunks) {
  const turn_taking_fleet fleet{3000};  // about 6 MiB of lines
  ASSERT_FALSE(fleet.report.path.empty());
  std::string log;
  for (const std::string& line : fleet.lines())
    log += line + "\n";
  ASSERT_GT(log.size(), 2 * chunk_size);
  check_run f;
  check_log(f, fleet.settings(), log);
  fleet.expect_times(f);
}

// The same through the engine's reading a line at a time, as a follower
// reads: the memory of the lines given so far is overwritten each time
// log_lines_moved says it moves, so that a sender whose lines were not held
// would read what took their place.
TEST(Fleet, LinesHeldBeforeTheirMemoryMoves) {
  const turn_taking_fleet fleet{200};
  ASSERT_FALSE(fleet.report.path.empty());
  const std::vector<std::string> lines = fleet.lines();
  const check_settings settings = fleet.settings();
  check_run f;
  start_check(f, settings, plans_of(settings));
  // Batches of 1 to 97 lines, each in the memory the one before had.
  std::vector<char> memory;
  size_t next = 0;
  for (size_t batch = 1; next < lines.size(); batch = batch % 97 + 1) {
    memory.assign(128 * batch, 'x');
    for (size_t k = 0; k < batch && next < lines.size(); ++k, ++next) {
      std::memcpy(memory.data() + 128 * k, lines[next].data(), lines[next].size());
      const std::string_view line(memory.data() + 128 * k, lines[next].size());
      count_log_line(f, line, classify_log_line(f, line));
    }
    log_lines_moved(f);
    std::fill(memory.begin(), memory.end(), '#');
  }
  finish_check(f);
  fleet.expect_times(f);
}

// One notice, booked to every sender of its host, explains at most what
// it gives once in the total; a sender of a host is tried before one of
// any host, the shortcut of the one of any host not taking its lines.
TEST(Fleet, ANoticeCountsOnceForAllSenders) {
  const named_file r("4 messages sent in burst, total 4 messages sent\n");
  ASSERT_FALSE(r.path.empty());
  const std::string log =
      "Dec 22 10:00:00 vm load: test message 1\n"
      "Dec 22 10:00:00 vm other: test message 1\n"
      "Dec 22 10:00:01 vm rsyslogd-2177: imuxsock lost 3 messages due to rate-limiting\n";
  check_run f;
  check_log(f, fleet_of({"vm load " + r.path, "vm other " + r.path}), log);
  EXPECT_EQ(3u, f.senders[0]->tally.dropped_reported);
  EXPECT_EQ(3u, f.senders[1]->tally.dropped_reported);
  const std::string summary = run_summary(f);
  EXPECT_NE(std::string::npos,
            summary.find("\nall senders: missing 6, accounted for by daemon notices: 3, not "
                         "accounted for: 3\n"))
      << summary;

  check_run g;
  check_log(g, fleet_of({"vm load " + r.path, "- - -"}),
            "Dec 22 10:00:00 vm load[42]: test message 1\nDec 22 10:00:00 vm load[42]: test "
            "message 2\n");
  EXPECT_EQ(2u, g.senders[0]->tally.received);
  EXPECT_EQ(0u, g.senders[1]->tally.received);
}

}  // namespace
