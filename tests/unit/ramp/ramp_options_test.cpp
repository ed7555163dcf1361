// syslog-burst-ramp's command line: what each option sets, the --ramp
// sequences, --start-at's forms, and every refusal with its message.
#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ramp/options.h"

namespace {

// 2027-01-03T10:00:00Z.
constexpr int64_t now_us = 1798970400000000;

ramp_command read(std::vector<std::string> args) {
  args.insert(args.begin(), "syslog-burst-ramp");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  optind = 0;  // glibc: start over, as for a new process
  opterr = 0;
  return read_ramp_command(static_cast<int>(args.size()), argv.data(), now_us);
}

TEST(RampOptions, Defaults) {
  const ramp_command command = read({"--rates=1000"});
  ASSERT_EQ(ramp_action::run, command.action) << command.error;
  const ramp_settings& s = command.settings;
  EXPECT_EQ((std::vector<millirate>{1000000}), s.rates);
  EXPECT_EQ(10000000, s.step_us);
  EXPECT_EQ(2000, s.pause_ms);
  EXPECT_EQ(5, s.pri);
  EXPECT_EQ("test", s.tag);
  EXPECT_FALSE(s.json);
  EXPECT_TRUE(s.daemons.empty());
  EXPECT_FALSE(s.has_start_at);
  EXPECT_TRUE(s.progress);
}

TEST(RampOptions, EveryOption) {
  const ramp_command command = read(
      {"--rates=1000,2500.5,0.4", "--step=2.5", "--pause", "0.25", "-t", "load", "-p", "local3.err",
       "-j", "--daemon=rsyslogd", "--daemon", "42", "--start-at=1798970460.25", "--no-progress"});
  ASSERT_EQ(ramp_action::run, command.action) << command.error;
  const ramp_settings& s = command.settings;
  EXPECT_EQ((std::vector<millirate>{1000000, 2500500, 400}), s.rates);
  EXPECT_EQ(2500000, s.step_us);
  EXPECT_EQ(250, s.pause_ms);
  EXPECT_EQ(19 * 8 + 3, s.pri);
  EXPECT_EQ("load", s.tag);
  EXPECT_TRUE(s.json);
  EXPECT_EQ((std::vector<std::string>{"rsyslogd", "42"}), s.daemons);
  EXPECT_TRUE(s.has_start_at);
  EXPECT_EQ(1798970460250000, s.start_at_us);
  EXPECT_FALSE(s.progress);
}

TEST(RampOptions, LogOptions) {
  const ramp_command command =
      read({"--rates=1000", "--log=/var/log/syslog", "--max-p99=2.5", "--settle=0.75", "-k", "12",
            "--daemon-drops=18446744073709551615", "-N", "imuxsock", "--notices-of=load.service",
            "--notices-from=-", "--notices-from", "/var/log/journal.txt"});
  ASSERT_EQ(ramp_action::run, command.action) << command.error;
  const ramp_settings& s = command.settings;
  EXPECT_TRUE(s.has_log);
  EXPECT_EQ("/var/log/syslog", s.log);
  EXPECT_TRUE(s.has_max_p99);
  EXPECT_EQ(2500, s.max_p99_us);
  EXPECT_EQ(750, s.settle_ms);
  EXPECT_TRUE(s.has_kernel_drops);
  EXPECT_EQ(12u, s.kernel_drops);
  EXPECT_TRUE(s.has_daemon_drops);
  EXPECT_EQ(UINT64_MAX, s.daemon_drops);
  EXPECT_EQ((std::vector<std::string>{"imuxsock", "load.service"}), s.notices_of);
  EXPECT_EQ((std::vector<std::string>{"-", "/var/log/journal.txt"}), s.notices_from);

  const ramp_command plain = read({"--rates=1000", "--log=-"});
  ASSERT_EQ(ramp_action::run, plain.action) << plain.error;
  EXPECT_EQ("-", plain.settings.log);
  EXPECT_FALSE(plain.settings.has_max_p99);
  EXPECT_EQ(2000, plain.settings.settle_ms);
  EXPECT_FALSE(plain.settings.has_kernel_drops);
  EXPECT_FALSE(plain.settings.has_daemon_drops);
  EXPECT_FALSE(read({"--rates=1000"}).settings.has_log);
}

TEST(RampOptions, HelpAndVersion) {
  EXPECT_EQ(ramp_action::help, read({"--help"}).action);
  EXPECT_EQ(ramp_action::version, read({"--version", "--rates=x"}).action);
  EXPECT_EQ("syslog-burst-ramp " SYSLOG_BURST_VERSION "\n", std::string(ramp_version));
}

struct ramp_case {
  const char* text;
  std::vector<millirate> rates;
};

TEST(RampOptions, RampSequences) {
  const ramp_case cases[] = {
      {"1000:64000:2", {1000000, 2000000, 4000000, 8000000, 16000000, 32000000, 64000000}},
      {"1000:50000:2", {1000000, 2000000, 4000000, 8000000, 16000000, 32000000, 50000000}},
      {"1000:5000:1.5", {1000000, 1500000, 2250000, 3375000, 5000000}},
      {"0.5:10:3", {500, 1500, 4500, 10000}},
      {"7:7:2", {7000}},
      {"100:101:1.01", {100000, 101000}},
      // 1.1^k rounded to the thousandth: 1.21, 1.331, 1.4641 -> 1.464.
      {"1:1.5:1.1", {1000, 1100, 1210, 1331, 1464, 1500}},
  };
  for (const ramp_case& c : cases) {
    std::vector<millirate> rates;
    std::string error;
    ASSERT_TRUE(parse_ramp(c.text, rates, error)) << c.text << ": " << error;
    EXPECT_EQ(c.rates, rates) << c.text;
  }
}

struct start_case {
  const char* text;
  int64_t us;
};

TEST(RampOptions, StartTimes) {
  const start_case cases[] = {
      {"1798970460", 1798970460000000},
      {"1798970460.000001", 1798970460000001},
      {"2027-01-03T10:01:00Z", 1798970460000000},
      {"2027-01-03t10:01:00.5z", 1798970460500000},
      {"2027-01-03 11:01:00.123456+01:00", 1798970460123456},
      {"2027-01-03T09:31:00-00:30", 1798970460000000},
      {"2028-02-29T00:00:00Z", 1835395200000000},
      {"1970-01-01T00:00:00Z", 0},
  };
  for (const start_case& c : cases) {
    int64_t us = -1;
    ASSERT_TRUE(parse_start_at(c.text, us)) << c.text;
    EXPECT_EQ(c.us, us) << c.text;
  }
  const char* const refused[] = {
      "",
      "soon",
      "-1",
      "1798970460.0000001",
      "2027-01-03T10:01:00",
      "2027-01-03T10:01Z",
      "2027-13-03T10:01:00Z",
      "2027-02-29T10:01:00Z",
      "2027-01-03T24:00:00Z",
      "2027-01-03T10:01:00.Z",
      "2027-01-03T10:01:00+0100",
      "2027-01-03T10:01:00Z ",
      "27-01-03T10:01:00Z",
  };
  for (const char* text : refused) {
    int64_t us = -1;
    EXPECT_FALSE(parse_start_at(text, us)) << '"' << text << '"';
  }
}

struct error_case {
  std::vector<std::string> args;
  const char* error;
};

TEST(RampOptions, Refused) {
  const error_case cases[] = {
      {{}, "give the steps' rates: --rates=LIST or --ramp=FROM:TO:FACTOR"},
      {{"--step=1"}, "give the steps' rates: --rates=LIST or --ramp=FROM:TO:FACTOR"},
      {{"--rates=1000", "--ramp=1:2:2"}, "give the steps' rates once: --rates or --ramp"},
      {{"--rates=1000,,2000"},
       "--rates: '' is not a rate: messages a second, above 0 and at most 10000000, with at most "
       "three decimals"},
      {{"--rates=1000,"},
       "--rates: '' is not a rate: messages a second, above 0 and at most 10000000, with at most "
       "three decimals"},
      {{"--rates=0"},
       "--rates: '0' is not a rate: messages a second, above 0 and at most 10000000, with at most "
       "three decimals"},
      {{"--rates=1e3"},
       "--rates: '1e3' is not a rate: messages a second, above 0 and at most 10000000, with at "
       "most three decimals"},
      {{"--rates=10000001"},
       "--rates: '10000001' is not a rate: messages a second, above 0 and at most 10000000, with "
       "at most three decimals"},
      {{"--rates= 1000"},
       "--rates: ' 1000' is not a rate: messages a second, above 0 and at most 10000000, with at "
       "most three decimals"},
      {{"--ramp=1000:2000"}, "--ramp takes FROM:TO:FACTOR, such as 1000:64000:2, not '1000:2000'"},
      {{"--ramp=1:2:3:4"}, "--ramp takes FROM:TO:FACTOR, such as 1000:64000:2, not '1:2:3:4'"},
      {{"--ramp=2000:1000:2"}, "--ramp: FROM is above TO in '2000:1000:2'"},
      {{"--ramp=0:1000:2"},
       "--ramp: FROM and TO are messages a second, above 0 and at most 10000000, with at most "
       "three decimals, not '0:1000:2'"},
      {{"--ramp=1:1000:1"},
       "--ramp: FACTOR is a number above 1 with at most six decimals, not '1'"},
      {{"--ramp=1:1000:0.5"},
       "--ramp: FACTOR is a number above 1 with at most six decimals, not '0.5'"},
      {{"--ramp=1:10000000:1.000001"}, "--ramp: '1:10000000:1.000001' makes more than 1000 steps"},
      {{"--rates=1", "--step=0"},
       "--step takes seconds above 0, at most 86400, to the microsecond, not '0'"},
      {{"--rates=1", "--step=86400.000001"},
       "--step takes seconds above 0, at most 86400, to the microsecond, not '86400.000001'"},
      {{"--rates=1", "--step=-1"},
       "--step takes seconds above 0, at most 86400, to the microsecond, not '-1'"},
      {{"--rates=1", "--pause=x"},
       "--pause takes seconds, at most 86400, to the millisecond, not 'x'"},
      {{"--rates=1", "--pause=0.0001"},
       "--pause takes seconds, at most 86400, to the millisecond, not '0.0001'"},
      {{"--rates=1", "--pause=86400.001"},
       "--pause takes seconds, at most 86400, to the millisecond, not '86400.001'"},
      {{"--rates=1", "-p", "nosuch.err"}, "-p: unknown facility name: nosuch"},
      {{"--rates=1", "-p", "user.nosuch"}, "-p: unknown priority name: user.nosuch"},
      {{"--rates=1", "--daemon="}, "--daemon takes a process id or a process name, not ''"},
      {{"--rates=1", "--start-at=noon"},
       "--start-at takes seconds since 1970 or an RFC 3339 time (2027-01-03T10:00:00Z), not "
       "'noon'"},
      {{"--rates=1", "--start-at=2027-01-03T10:00:00Z"},
       "--start-at: 2027-01-03T10:00:00Z has passed"},
      {{"--rates=1", "--start-at=2027-01-04T10:00:00.000001Z"},
       "--start-at: 2027-01-04T10:00:00.000001Z is more than a day ahead"},
      {{"--rates=0.001", "--step=10"},
       "a step of 10 s at 0.001/s sends no message: take a longer --step"},
      {{"--rates=10000000", "--step=430"},
       "a step of 430 s at 10000000/s sends more than 4294967295 messages: take a shorter --step"},
      {{"--rates=1", "extra"}, "no operands are taken, not 'extra'"},
      {{"--rates=1", "--max-p99=5"}, "'--max-p99' reads the log: give --log=FILE too"},
      {{"--rates=1", "-N", "1", "-k", "2"}, "'-N' reads the log: give --log=FILE too"},
      {{"--rates=1", "--notices-from=x"}, "'--notices-from' reads the log: give --log=FILE too"},
      {{"--rates=1", "--log=-", "--notices-from=-"},
       "standard input is read for one stream only: --log=- or --notices-from=-"},
      {{"--rates=1", "--log=x", "--max-p99=-1"},
       "--max-p99 takes milliseconds, at most a day, to the microsecond, not '-1'"},
      {{"--rates=1", "--log=x", "--max-p99=86400000.001"},
       "--max-p99 takes milliseconds, at most a day, to the microsecond, not '86400000.001'"},
      {{"--rates=1", "--log=x", "--settle=0.0001"},
       "--settle takes seconds, at most 86400, to the millisecond, not '0.0001'"},
      {{"--rates=1", "--log=x", "--daemon-drops="},
       "--daemon-drops takes a count of messages, not ''"},
      {{"--rates=1", "--log=x", "-k", "+5"}, "-k takes a count of messages, not '+5'"},
      {{"--rates=1", "-x"}, ""},
      {{"--rates"}, ""},
  };
  for (const error_case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args)
      line += arg + " ";
    const ramp_command command = read(c.args);
    EXPECT_EQ(ramp_action::bad_command_line, command.action) << line;
    EXPECT_EQ(c.error, command.error) << line;
  }
}

}  // namespace
