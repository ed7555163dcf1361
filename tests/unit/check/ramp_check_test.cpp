// The checker over a ramp's report: per-step accounting and latency from
// each message's intended time to its line's stamp, in every form of time
// that measures one (RFC 3339 with an offset or Z, RFC 5424, the journal's
// __REALTIME_TIMESTAMP), and the sentence that says why where the log's
// times cannot (whole seconds, no zone). The logs are made here with known
// stamps, so that every latency is known exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/count/report_reading.h"
#include "check/engine.h"
#include "temp_file.h"

namespace {

// 2027-01-03T09:50:00Z.
constexpr int64_t start_s = 1798969800;
constexpr int64_t start_us = start_s * 1000000;

const std::string ramp_report =
    "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 100, sent 100, behind 0.000000 s "
    "at worst, blocked 0.000000 s in all\npause 2.000 s before step 2\nverdict step 1: not the "
    "checker's to read\nstep 2: rate 2000/s, start 1798969802.100000, numbers 101 to 150, sent 50, "
    "behind 0.000000 s at worst, blocked 0.000000 s in all\nknee: not the checker's either\n";

// When the daemon wrote message n: step 1's message k (number k + 1) at
// (k + 1) * 10 µs after its intended time; step 2's 2 ms after, but 120
// 1 ms before it (a clock gone back); 149 and 150 lost.
bool written_at(int n, int64_t& us) {
  if (n <= 100) {
    us = start_us + int64_t{n - 1} * 1000 + int64_t{n} * 10;
    return true;
  }
  if (n >= 149)
    return false;
  const int64_t intended = start_us + 2100000 + int64_t{n - 101} * 500;
  us = n == 120 ? intended - 1000 : intended + 2000;
  return true;
}

// A UTC civil date from days since 1970 (Howard Hinnant's days_from_civil
// inverted), so that the test needs no time zone database.
void civil(int64_t days, int& y, int& m, int& d) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

enum class form {
  rfc3339,
  rfc3339_east,
  rfc5424,
  journal,
  classic,
  whole_seconds,
  no_zone,
  // Local time an hour west of UTC, written as UTC: every stamp an hour early.
  wrong_zone,
};

// The line of message n written at us, in form f.
std::string line_of(form f, int n, int64_t us) {
  // East of UTC by an hour: the same instant an hour later on the clock.
  const int64_t shown = f == form::rfc3339_east ? us + 3600000000
                        : f == form::wrong_zone ? us - 3600000000
                                                : us;
  const int64_t seconds = shown / 1000000;
  int y = 0, mo = 0, d = 0;
  civil(seconds / 86400, y, mo, d);
  const int64_t in_day = seconds % 86400;
  const int h = static_cast<int>(in_day / 3600), mi = static_cast<int>(in_day / 60 % 60),
            s = static_cast<int>(in_day % 60);
  const int fraction = static_cast<int>(shown % 1000000);
  char text[512];
  switch (f) {
    case form::rfc3339:
    case form::wrong_zone:
    case form::rfc3339_east:
      std::snprintf(text, sizeof text,
                    "%04d-%02d-%02dT%02d:%02d:%02d.%06d%s vm ramp: test message %d", y, mo, d, h,
                    mi, s, fraction, f == form::rfc3339_east ? "+01:00" : "+00:00", n);
      break;
    case form::rfc5424:
      std::snprintf(text, sizeof text,
                    "<13>1 %04d-%02d-%02dT%02d:%02d:%02d.%06dZ vm ramp - - -  test message %d", y,
                    mo, d, h, mi, s, fraction, n);
      break;
    case form::journal:
      std::snprintf(text, sizeof text,
                    "{\"__REALTIME_TIMESTAMP\":\"%lld\",\"_HOSTNAME\":\"vm\",\"SYSLOG_IDENTIFIER\":"
                    "\"ramp\",\"_PID\":\"77\",\"MESSAGE\":\"test message %d\"}",
                    static_cast<long long>(us), n);
      break;
    case form::classic:
      std::snprintf(text, sizeof text, "Jan %2d %02d:%02d:%02d vm ramp: test message %d", d, h, mi,
                    s, n);
      break;
    case form::whole_seconds:
      std::snprintf(text, sizeof text,
                    "%04d-%02d-%02dT%02d:%02d:%02d+00:00 vm ramp: test message %d", y, mo, d, h, mi,
                    s, n);
      break;
    case form::no_zone:
      std::snprintf(text, sizeof text,
                    "%04d-%02d-%02dT%02d:%02d:%02d.%06d vm ramp: test message %d", y, mo, d, h, mi,
                    s, fraction, n);
      break;
  }
  return std::string(text) + "\n";
}

std::string log_of(form f) {
  std::string log;
  for (int n = 1; n <= 150; ++n) {
    int64_t us = 0;
    if (written_at(n, us))
      log += line_of(f, n, us);
  }
  return log;
}

// The checker's summary (or JSON) of log against the ramp's report, as the
// command line -t ramp -r REPORT gives it; senders: as --sender "vm ramp
// REPORT 0" and --sender "- - -".
std::string check(const std::string& log, bool json = false, bool senders = false) {
  check_settings settings;
  settings.tag = "ramp";
  settings.report = "ramp.txt";
  settings.json = json;
  if (senders) {
    check_sender s;
    s.host = "vm";
    s.tag = "ramp";
    s.report = "ramp.txt";
    s.has_report = true;
    check_sender any;
    any.any_host = any.any_tag = true;
    settings.senders = {s, any};
  }
  std::FILE* report = file_with(ramp_report);
  burst_plan plan;
  std::string error;
  EXPECT_TRUE(read_report(report, 0, plan, error)) << error;
  std::fclose(report);
  check_run run;
  start_check(run, settings, {plan});
  std::FILE* in = file_with(log);
  EXPECT_TRUE(read_log(in, run));
  std::fclose(in);
  finish_check(run);
  return run_summary(run);
}

const std::string measured_steps =
    "step 1: rate 1000/s, sent 100, received 100, missing 0, duplicated 0, accounted for by "
    "notices 0, received rate 1000/s\nstep 1 latency: p50 0.000500 s, p90 0.000900 s, p99 0.000990 "
    "s, p99.9 0.001000 s, max 0.001000 s (100 messages)\nstep 2: rate 2000/s, sent 50, received "
    "48, missing 2, duplicated 0, accounted for by notices 0, received rate 1920/s\nstep 2 "
    "latency: p50 0.002000 s, p90 0.002000 s, p99 0.002000 s, p99.9 0.002000 s, max 0.002000 s (47 "
    "messages); negative: 1, down to -0.001000 s, left out (a clock or a time zone is wrong)\n";

// What the summary says of the steps: its lines from the first step line
// to the result.
std::string step_lines(const std::string& summary) {
  const size_t from = summary.find("step 1: ");
  const size_t to = summary.find("missing 149-150 in step 2");
  if (from == std::string::npos || to == std::string::npos)
    return summary;
  return summary.substr(from, to - from);
}

TEST(RampCheck, LatencyInEveryFormThatMeasuresIt) {
  struct form_case {
    const char* name;
    form f;
  };
  const form_case cases[] = {
      {"RFC 3339, +00:00", form::rfc3339},
      {"RFC 3339, +01:00", form::rfc3339_east},
      {"RFC 5424, Z", form::rfc5424},
      {"journal JSON", form::journal},
      {nullptr, form::rfc3339},
  };
  for (const form_case* c = cases; c->name != nullptr; ++c) {
    const std::string summary = check(log_of(c->f));
    EXPECT_EQ(measured_steps, step_lines(summary)) << c->name << "\n" << summary;
    EXPECT_NE(std::string::npos, summary.find("sent: 150 messages in 2 steps\n")) << c->name;
    EXPECT_NE(std::string::npos, summary.find("\nresult: loss\n")) << c->name;
  }
}

TEST(RampCheck, SeveralSendersEachTheirSteps) {
  // The run's lines among another host's: the fleet form has the same
  // step lines in the run's block.
  std::string log = log_of(form::rfc3339);
  log += "2027-01-03T09:50:03.000000+00:00 web ramp: test message 5\n";
  const std::string summary = check(log, false, true);
  EXPECT_NE(std::string::npos, summary.find(measured_steps)) << summary;
}

TEST(RampCheck, WhyLatencyCannotBeMeasured) {
  struct unmeasured_case {
    const char* name;
    form f;
    const char* why;
  };
  const unmeasured_case cases[] = {
      {"classic", form::classic,
       "cannot be measured: the log's times are whole seconds (the classic form, or RFC 3339 "
       "without a fraction); check a log whose times have microseconds and a zone: rsyslog's "
       "RSYSLOG_FileFormat, or journalctl -o json"},
      {"RFC 3339 without a fraction", form::whole_seconds,
       "cannot be measured: the log's times are whole seconds (the classic form, or RFC 3339 "
       "without a fraction); check a log whose times have microseconds and a zone: rsyslog's "
       "RSYSLOG_FileFormat, or journalctl -o json"},
      {"no zone", form::no_zone,
       "cannot be measured: its lines carry no time with a zone that the checker reads"},
      {nullptr, form::classic, nullptr},
  };
  for (const unmeasured_case* c = cases; c->name != nullptr; ++c) {
    const std::string summary = check(log_of(c->f));
    for (const char* step : {"step 1 latency: ", "step 2 latency: "}) {
      EXPECT_NE(std::string::npos, summary.find(std::string(step) + c->why + "\n"))
          << c->name << "\n"
          << summary;
    }
    const std::string json = check(log_of(c->f), true);
    EXPECT_NE(std::string::npos, json.find("\"latency\":null,\"latency_measured\":0,")) << json;
  }
}

TEST(RampCheck, EveryLatencyNegative) {
  // A daemon that writes its local time as UTC, an hour west: every stamp
  // an hour before its message was sent. Nothing goes into the
  // percentiles, and the summary says why.
  const std::string summary = check(log_of(form::wrong_zone));
  EXPECT_NE(std::string::npos,
            summary.find("step 1 latency: cannot be given: every latency measured is negative; "
                         "negative: 100, down to -3599.999990 s, left out (a clock or a time zone "
                         "is wrong)\n"))
      << summary;
  EXPECT_NE(std::string::npos,
            summary.find("step 2 latency: cannot be given: every latency measured is negative; "
                         "negative: 48, down to -3600.001000 s, left out (a clock or a time zone "
                         "is wrong)\n"))
      << summary;
  const std::string json = check(log_of(form::wrong_zone), true);
  EXPECT_NE(std::string::npos,
            json.find("\"latency\":null,\"latency_measured\":0,\"negative_latencies\":48,"
                      "\"most_negative_latency\":-3600.001000,"))
      << json;
}

TEST(RampCheck, StepsInTheJsonObject) {
  const std::string json = check(log_of(form::rfc3339), true);
  EXPECT_NE(
      std::string::npos,
      json.find(
          "\"steps\":[{\"step\":1,\"rate\":1000,\"start\":1798969800.000000,\"first\":1,\"last\":"
          "100,\"sent\":100,\"cut\":false,\"received\":100,\"missing\":0,\"duplicated\":0,\"out_of_"
          "order\":0,\"accounted_by_notices\":0,\"received_rate\":1000,\"latency\":{\"p50\":0."
          "000500,\"p90\":0.000900,\"p99\":0.000990,\"p999\":0.001000,\"max\":0.001000},\"latency_"
          "measured\":100,\"negative_latencies\":0,\"most_negative_latency\":null,\"latency_whole_"
          "seconds\":0,\"latency_untimed\":0},{\"step\":2,\"rate\":2000,\"start\":1798969802."
          "100000,\"first\":101,\"last\":150,\"sent\":50,\"cut\":false,\"received\":48,\"missing\":"
          "2,\"duplicated\":0,\"out_of_order\":0,\"accounted_by_notices\":0,\"received_rate\":1920,"
          "\"latency\":{\"p50\":0.002000,\"p90\":0.002000,\"p99\":0.002000,\"p999\":0.002000,"
          "\"max\":0.002000},\"latency_measured\":47,\"negative_latencies\":1,\"most_negative_"
          "latency\":-0.001000,\"latency_whole_seconds\":0,\"latency_untimed\":0}],"))
      << json;
}

TEST(RampCheck, ABurstReportHasNoSteps) {
  // The same log against the tool's report: no step lines, no steps key.
  check_settings settings;
  settings.tag = "ramp";
  settings.report = "report.txt";
  std::FILE* report = file_with("150 messages sent in burst, total 150 messages sent\n");
  burst_plan plan;
  std::string error;
  ASSERT_TRUE(read_report(report, 0, plan, error)) << error;
  std::fclose(report);
  for (bool json : {false, true}) {
    settings.json = json;
    check_run run;
    start_check(run, settings, {plan});
    std::FILE* in = file_with(log_of(form::rfc3339));
    ASSERT_TRUE(read_log(in, run));
    std::fclose(in);
    finish_check(run);
    const std::string out = run_summary(run);
    EXPECT_EQ(std::string::npos, out.find("step")) << out;
    EXPECT_FALSE(run.senders.front()->tally.latency.active);
  }
}

// Several senders' ramps (-S), drawn as one: each step summed over the
// senders that sent it, the bands over all their messages.
TEST(RampCheck, SeveralRampsDrawnAsOne) {
  // Host web's log: vm's lines under its name, its own losses past
  // number last.
  const auto web_log = [](int last) {
    std::string log;
    for (int n = 1; n <= last; ++n) {
      int64_t us = 0;
      if (written_at(n, us)) {
        std::string line = line_of(form::rfc3339, n, us);
        line.replace(line.find(" vm "), 4, " web ");
        log += line;
      }
    }
    return log;
  };
  const std::string one_step =
      "step 1: rate 1000/s, start 1798969800.000000, numbers 1 to 100, sent 100, behind 0.000000 "
      "s at worst, blocked 0.000000 s in all\n";
  struct fleet_case {
    const char* name;
    // web's report and its messages' last number in its log.
    std::string web_report;
    int web_last;
    std::vector<double> rates;
    std::vector<uint64_t> sent, received, missing;
    // The bands' starts and counts (a slot's negative latencies left out).
    std::vector<double> band_starts;
    std::vector<uint64_t> band_counts;
    std::string title;
  };
  const fleet_case cases[] = {
      {"both the same steps, web losing 140 on",
       ramp_report,
       139,
       {2000, 4000},
       {200, 100},
       {200, 87},
       {0, 13},
       {0, 2},
       {200, 85},
       "<title>syslog-burst-check: held to 2000/s, knee at step 2 (4000/s)</title>"},
      {"web sent the first step alone",
       one_step,
       100,
       {2000, 2000},
       {200, 50},
       {200, 48},
       {0, 2},
       {0, 2},
       {200, 47},
       "<title>syslog-burst-check: held to 2000/s, knee at step 2 (2000/s)</title>"},
  };
  for (const fleet_case& c : cases) {
    SCOPED_TRACE(c.name);
    check_settings settings;
    check_sender vm;
    vm.host = "vm";
    vm.tag = "ramp";
    vm.report = "vm.txt";
    vm.has_report = true;
    check_sender web = vm;
    web.host = "web";
    web.report = "web.txt";
    settings.senders = {vm, web};
    settings.plot = "fleet.svg";
    std::vector<burst_plan> plans(2);
    const std::string reports[] = {ramp_report, c.web_report};
    for (size_t i = 0; i < 2; ++i) {
      std::FILE* report = file_with(reports[i]);
      std::string error;
      ASSERT_TRUE(read_report(report, 0, plans[i], error)) << error;
      std::fclose(report);
    }
    check_run run;
    start_check(run, settings, plans);
    std::FILE* in = file_with(log_of(form::rfc3339) + web_log(c.web_last));
    ASSERT_TRUE(read_log(in, run));
    std::fclose(in);
    finish_check(run);
    ramp_plot_figures f;
    ASSERT_TRUE(run_ramp_figures(run, f));
    std::vector<double> rates;
    std::vector<uint64_t> sent, received, missing;
    for (const ramp_plot_step& step : f.steps) {
      rates.push_back(step.rate);
      sent.push_back(step.sent);
      received.push_back(step.received);
      missing.push_back(step.missing);
      EXPECT_EQ(step.accounted, 0);
    }
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(f.knee, 1);
    std::vector<double> starts;
    std::vector<uint64_t> counts;
    for (const ramp_plot_band& b : f.bands) {
      starts.push_back(b.start);
      counts.push_back(b.count);
    }
    EXPECT_EQ(starts, c.band_starts);
    EXPECT_EQ(counts, c.band_counts);
    // Both senders' step 1 latencies are the same: so are the merged ones.
    ASSERT_FALSE(f.bands.empty());
    EXPECT_EQ(f.bands[0].max, 1000u);
    EXPECT_NE(std::string::npos, run_plot(run).find(c.title)) << run_plot(run);
  }
}

}  // namespace
