// Reading a log line's timestamp in every form receivers write, and the
// text of a duration.
#include "check/line/line_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/line/log_line.h"

namespace {

constexpr int64_t one_second = 1000000;
constexpr int64_t one_day = 86400 * one_second;

// 2026-12-22T02:35:39Z, in seconds since the epoch.
constexpr int64_t dec22 = 1797906939;

// A classic time: days since Jan 1 of the fixed year, then the clock.
constexpr int64_t classic(int64_t day_of_year, int64_t hour, int64_t minute, int64_t sec) {
  return day_of_year * one_day + ((hour * 60 + minute) * 60 + sec) * one_second;
}

const char* resolution_name(time_resolution r) {
  switch (r) {
    case time_resolution::none:
      return "none";
    case time_resolution::second:
      return "second";
    case time_resolution::microsecond:
      return "microsecond";
  }
  return "?";
}

struct time_case {
  const char* line;
  int64_t microseconds;
  time_resolution resolution;
};

TEST(LineTime, Read) {
  using enum time_resolution;
  const time_case cases[] = {
      // Classic, at the start, after "<PRI>" and after "<PRI>1 ".
      {"Dec 22 02:35:39 vm load: test message 1", classic(355, 2, 35, 39), second},
      {"<134>Dec 22 02:35:39 load: test message 1", classic(355, 2, 35, 39), second},
      {"<0>Dec 22 02:35:39 x", classic(355, 2, 35, 39), second},
      {"<191>Dec 22 02:35:39 x", classic(355, 2, 35, 39), second},
      {"<134>1 Dec 22 02:35:39 x", classic(355, 2, 35, 39), second},
      {"Dec 22 02:35:39", classic(355, 2, 35, 39), second},
      // The day space-padded and zero-padded.
      {"Dec  2 02:35:39 vm load: x", classic(335, 2, 35, 39), second},
      {"Dec 02 02:35:39 vm load: x", classic(335, 2, 35, 39), second},
      {"Feb  9 00:00:00 x", classic(39, 0, 0, 0), second},
      // Every month, first and last day, and the clock's ends.
      {"Jan 01 00:00:00 x", classic(0, 0, 0, 0), second},
      {"Jan 31 23:59:59 x", classic(30, 23, 59, 59), second},
      {"Feb  1 00:00:00 x", classic(31, 0, 0, 0), second},
      {"Feb 28 00:00:00 x", classic(58, 0, 0, 0), second},
      {"Feb 29 00:00:00 x", classic(59, 0, 0, 0), second},
      {"Mar  1 00:00:00 x", classic(59, 0, 0, 0), second},
      {"Mar 31 00:00:00 x", classic(89, 0, 0, 0), second},
      {"Apr  1 00:00:00 x", classic(90, 0, 0, 0), second},
      {"Apr 30 00:00:00 x", classic(119, 0, 0, 0), second},
      {"May  1 00:00:00 x", classic(120, 0, 0, 0), second},
      {"Jun  1 00:00:00 x", classic(151, 0, 0, 0), second},
      {"Jun 30 00:00:00 x", classic(180, 0, 0, 0), second},
      {"Jul  1 00:00:00 x", classic(181, 0, 0, 0), second},
      {"Aug  1 00:00:00 x", classic(212, 0, 0, 0), second},
      {"Aug 31 00:00:00 x", classic(242, 0, 0, 0), second},
      {"Sep  1 00:00:00 x", classic(243, 0, 0, 0), second},
      {"Sep 30 00:00:00 x", classic(272, 0, 0, 0), second},
      {"Oct  1 00:00:00 x", classic(273, 0, 0, 0), second},
      {"Nov  1 00:00:00 x", classic(304, 0, 0, 0), second},
      {"Nov 30 00:00:00 x", classic(333, 0, 0, 0), second},
      {"Dec  1 00:00:00 x", classic(334, 0, 0, 0), second},
      {"Dec 31 23:59:59 x", classic(364, 23, 59, 59), second},
      {"Dec 31 23:59:60 x", classic(364, 23, 59, 60), second},

      // RFC 3339 as rsyslog, journalctl -o short-iso-precise and RFC 5424 write it.
      {"2026-12-22T02:35:39.131566+00:00 vm load: x", dec22 * one_second + 131566, microsecond},
      {"2026-12-22T02:35:39.131566+0000 vm load[1]: x", dec22 * one_second + 131566, microsecond},
      {"<134>1 2026-12-22T02:35:39.131566+00:00 vm load 1 - - x", dec22 * one_second + 131566,
       microsecond},
      {"<134>2026-12-22T02:35:39.131566+00:00 vm load: x", dec22 * one_second + 131566,
       microsecond},
      {"2026-12-22T02:35:39Z", dec22 * one_second, second},
      {"2026-12-22T02:35:39Z vm", dec22 * one_second, second},
      {"2026-12-22T02:35:39+00:00 vm", dec22 * one_second, second},
      {"2026-12-22T02:35:39-00:00 vm", dec22 * one_second, second},
      // Offsets of each sign and both forms, applied to reach UTC.
      {"2026-12-22T08:05:39+05:30 vm", dec22 * one_second, second},
      {"2026-12-22T08:05:39+0530 vm", dec22 * one_second, second},
      {"2026-12-21T21:05:39-05:30 vm", dec22 * one_second, second},
      {"2026-12-21T21:05:39-0530 vm", dec22 * one_second, second},
      {"2026-12-23T02:34:39+23:59 vm", dec22 * one_second, second},
      {"2026-12-21T02:36:39-23:59 vm", dec22 * one_second, second},
      {"2026-12-22T02:35:39.5-01:00 vm", (dec22 + 3600) * one_second + 500000, microsecond},
      // Every width of fraction: shorter ones scaled, longer ones cut at six.
      {"2026-12-22T02:35:39.1Z", dec22 * one_second + 100000, microsecond},
      {"2026-12-22T02:35:39.12Z", dec22 * one_second + 120000, microsecond},
      {"2026-12-22T02:35:39.123Z", dec22 * one_second + 123000, microsecond},
      {"2026-12-22T02:35:39.1234Z", dec22 * one_second + 123400, microsecond},
      {"2026-12-22T02:35:39.12345Z", dec22 * one_second + 123450, microsecond},
      {"2026-12-22T02:35:39.123456Z", dec22 * one_second + 123456, microsecond},
      {"2026-12-22T02:35:39.1234567Z", dec22 * one_second + 123456, microsecond},
      {"2026-12-22T02:35:39.12345678Z", dec22 * one_second + 123456, microsecond},
      {"2026-12-22T02:35:39.123456789Z", dec22 * one_second + 123456, microsecond},
      {"2026-12-22T02:35:39.999999999Z", dec22 * one_second + 999999, microsecond},
      {"2026-12-22T02:35:39.000000Z", dec22 * one_second, microsecond},
      // A leap second, the epoch and either side of it, leap days, the years' ends.
      {"2016-12-31T23:59:60Z", 1483228800 * one_second, second},
      {"2016-12-31T23:59:60.5Z", 1483228800 * one_second + 500000, microsecond},
      {"1970-01-01T00:00:00Z", 0, second},
      {"1970-01-01T00:00:00.000001Z", 1, microsecond},
      {"1969-12-31T23:59:59Z", -1 * one_second, second},
      {"1969-12-31T23:59:59.999999Z", -1, microsecond},
      {"1970-01-01T00:00:00+00:01", -60 * one_second, second},
      {"2024-02-29T12:00:00Z", 1709208000 * one_second, second},
      {"2000-02-29T00:00:00Z", 951782400 * one_second, second},
      {"2000-03-01T00:00:00Z", 951868800 * one_second, second},
      {"0000-01-01T00:00:00Z", -62167219200 * one_second, second},
      {"0001-01-01T00:00:00Z", -62135596800 * one_second, second},
      {"9999-12-31T23:59:59Z", 253402300799 * one_second, second},
      {"9999-12-31T23:59:60.999999-23:59",
       (253402300800 + 23 * 3600 + 59 * 60) * one_second + 999999, microsecond},
  };
  for (const time_case& c : cases) {
    const line_time t = read_line_time(c.line);
    EXPECT_EQ(resolution_name(t.resolution), std::string(resolution_name(c.resolution))) << c.line;
    EXPECT_EQ(t.microseconds, c.microseconds) << c.line;
  }
}

TEST(LineTime, Rejected) {
  const char* const cases[] = {
      "",
      "D",
      "Dec 22 02:35:3",
      "Dec 22 02:35",
      "<134>",
      "<134>1 ",
      "<134>1 - vm load - - - x",
      // Month names: unknown, wrong case, not letters.
      "Dex 22 02:35:39 vm",
      "dec 22 02:35:39 vm",
      "DEC 22 02:35:39 vm",
      "D c 22 02:35:39 vm",
      // Days out of range or badly padded.
      "Dec 00 02:35:39 vm",
      "Dec  0 02:35:39 vm",
      "Dec 32 02:35:39 vm",
      "Feb 30 02:35:39 vm",
      "Apr 31 02:35:39 vm",
      "Dec 2 02:35:39 vm",
      "Dec   02:35:39 vm",
      "Dec 2x 02:35:39 vm",
      "Dec 2/ 02:35:39 vm",
      "Dec 1: 02:35:39 vm",
      "Dec  / 02:35:39 vm",
      "Dec A2 02:35:39 vm",
      "Dec !2 02:35:39 vm",
      "Dec \xB1"
      "2 02:35:39 vm",
      // The clock out of range or mis-punctuated.
      "Dec 22 24:00:00 vm",
      "Dec 22 23:60:00 vm",
      "Dec 22 23:59:61 vm",
      "Dec 22 2:35:39 vm",
      "Dec 22 02-35-39 vm",
      "Dec 22 02:35:3x vm",
      // Bytes just past '9' or far above it where a digit goes, and separators
      // whose value less ':' would pass for a digit.
      "Dec 22 02:35:3? vm",
      "Dec 22 0::35:39 vm",
      "Dec 22 02:35:3\xC0 vm",
      "Dec 22 02;35:39 vm",
      "Dec 22 02:35;39 vm",
      "Dec 22 02035:39 vm",
      "Dec 22 02:35939 vm",
      "Dec-22 02:35:39 vm",
      "Dec 22_02:35:39 vm",
      // Junk where the time must end.
      "Dec 22 02:35:39x vm",
      "Dec 22 02:35:39\r",
      "Dec 22 02:35:39:",
      "Dec 22 02:35:390",
      // Priorities: unclosed, empty, too long, too high, not digits.
      "<134Dec 22 02:35:39 vm",
      "<134",
      "<",
      "<>Dec 22 02:35:39 vm",
      "<1345>Dec 22 02:35:39 vm",
      "<192>Dec 22 02:35:39 vm",
      "<999>Dec 22 02:35:39 vm",
      "<1x4>Dec 22 02:35:39 vm",
      "<134> Dec 22 02:35:39 vm",
      "<134>2 2026-12-22T02:35:39Z vm",
      " Dec 22 02:35:39 vm",
      // RFC 3339: short, a non-digit in the year or any field, ranges.
      "2026-12-22T02:35:39",
      "2026-12-22T02:35:39 vm",
      "2026-12-22T02:35:3Z",
      "2026-12-22",
      "20x6-12-22T02:35:39Z",
      "202-12-22T02:35:39Z",
      "2026-1x-22T02:35:39Z",
      "2026-12-2xT02:35:39Z",
      "2026-12-22 02:35:39Z",
      "2026-12-22t02:35:39Z",
      "2026/12/22T02:35:39Z",
      "2026-00-22T02:35:39Z",
      "2026-13-22T02:35:39Z",
      "2026-12-00T02:35:39Z",
      "2026-12-32T02:35:39Z",
      "2026-04-31T02:35:39Z",
      "2026-02-29T02:35:39Z",
      "1900-02-29T02:35:39Z",
      "2026-12-22T24:00:00Z",
      "2026-12-22T23:60:00Z",
      "2026-12-22T23:59:61Z",
      "2026-12-22T02;35:39Z",
      "2026-12-22T02:35;39Z",
      "2026-12-22T02:35:3?Z",
      "-026-12-22T02:35:39Z",
      // Fractions: no digits after '.', too many, not followed by a zone.
      "2026-12-22T02:35:39.Z",
      "2026-12-22T02:35:39.",
      "2026-12-22T02:35:39.+00:00",
      "2026-12-22T02:35:39.1234567890Z",
      "2026-12-22T02:35:39.131566",
      "2026-12-22T02:35:39.131566 vm",
      "2026-12-22T02:35:39,131566Z",
      // Zones: missing, short, out of range, junk after.
      "2026-12-22T02:35:39+",
      "2026-12-22T02:35:39+00",
      "2026-12-22T02:35:39+00:",
      "2026-12-22T02:35:39+00:0",
      "2026-12-22T02:35:39+000",
      "2026-12-22T02:35:39+24:00",
      "2026-12-22T02:35:39+00:60",
      "2026-12-22T02:35:39-2400",
      "2026-12-22T02:35:39+0x:00",
      "2026-12-22T02:35:39+00:0x",
      "2026-12-22T02:35:39*00:00",
      "2026-12-22T02:35:39z",
      "2026-12-22T02:35:39Zvm",
      "2026-12-22T02:35:39+00:00:00",
      "2026-12-22T02:35:39+00:00x",
      "2026-12-22T02:35:39+000000",
      "2026-12-22T02:35:39.5+00:00.",
      // Neither form.
      "test message 1",
      "- vm load: x",
  };
  for (const char* line : cases) {
    const line_time t = read_line_time(line);
    EXPECT_EQ(resolution_name(t.resolution), std::string("none")) << line;
    EXPECT_EQ(t.microseconds, 0) << line;
  }
}

// The line ends inside what would otherwise be a time: every prefix of a
// good line, read as a view into the whole line, so that a read past its end
// would see the rest of the good time and take it; and as a heap copy of
// exactly its length, for ASan to see such a read.
TEST(LineTime, PrefixesOfGoodLines) {
  const std::string lines[] = {
      "<134>1 2026-12-22T02:35:39.131566+00:00 vm",
      "<134>1 2026-12-22T02:35:39.1315+0000 vm",
      "<134>Dec 22 02:35:39 vm",
  };
  for (const std::string& line : lines) {
    // Only a prefix that takes in the whole time holds one.
    const size_t time_end = line.size() - 3;
    for (size_t n = 0; n <= line.size(); ++n) {
      const std::string_view view = std::string_view(line).substr(0, n);
      const auto copy = std::make_unique<char[]>(n);
      std::memcpy(copy.get(), line.data(), n);
      const bool holds_time = n >= time_end;
      for (const std::string_view prefix : {view, std::string_view(copy.get(), n)}) {
        EXPECT_EQ(read_line_time(prefix).resolution != time_resolution::none, holds_time)
            << '"' << prefix << '"';
      }
    }
  }
}

std::string shown(const line_time& t) {
  return std::to_string(t.microseconds) + " " + resolution_name(t.resolution) +
         (t.yearless ? " yearless" : "");
}

// Lines read one after the other through one memo, each as
// read_line_time(without_octet_count(line)) reads it on its own; and
// where the memo takes a line in its form with a fraction, the memo's time
// and the digits it keeps make that time.
void expect_memo_reads(const std::vector<std::string>& lines, size_t& taken) {
  line_time_memo memo;
  for (const std::string& text : lines) {
    // A copy of its own, so that nothing past the line is there to read.
    const auto copy = std::make_unique<char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    const std::string_view line(copy.get(), text.size());
    const line_time want = read_line_time(without_octet_count(line));
    uint64_t fraction = 0;
    if (memo_reads_fraction(memo, line, fraction)) {
      ++taken;
      line_time got = memo.base;
      got.microseconds += line_time_detail::fraction_value(fraction);
      EXPECT_EQ(shown(want), shown(got)) << '"' << text << '"';
    }
    EXPECT_EQ(shown(want), shown(read_log_line_time(line, memo))) << '"' << text << '"';
  }
}

// The memo gives what reading the line in full gives: for lines each of
// whose bytes is set in turn to each of the bytes that steer the reading,
// after the line they were made from and after one another, and for each
// of them cut at every length.
TEST(LineTime, MemoReadsAsTheLineReads) {
  const std::string bases[] = {
      "2026-12-22T10:00:00.000001+00:00 host12 host12: test message 1",
      "2026-12-22T23:59:59.999999-23:59 h load: test message 1",
      "2026-12-22T10:00:00.123456Z h load: test message 1",
      "2026-12-22T10:00:00.1234567+0000 h load: test message 1",
      "2026-12-22T10:00:00.123+00:00 h load: test message 1",
      "2026-12-22T10:00:00+00:00 h load: test message 1",
      "Dec 22 10:00:00 vm load: test message 1",
      "Dec  2 10:00:00 vm load: test message 1",
      "<134>1 2026-12-22T10:00:00.000001+00:00 h load - - - test message 1",
      "12 <134>1 2026-12-22T10:00:00.000001+00:00 h load - - - test message 1",
      "2026-02-29T10:00:00.000001+00:00 host12 host12: test message 1",
  };
  const char steering[] = {' ', '0', '1', '9', ':', '-', '+', '.', 'T', 'Z', 'x', '<'};
  size_t taken = 0;
  for (const std::string& base : bases) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < 40 && at < base.size(); ++at) {
      for (const char c : steering) {
        std::string line = base;
        line[at] = c;
        lines.push_back(base);
        lines.push_back(line);
      }
    }
    for (size_t size = 0; size <= base.size(); ++size) {
      lines.push_back(base);
      lines.push_back(base.substr(0, size));
    }
    expect_memo_reads(lines, taken);
    // Each line after the one before it, not after its base.
    std::vector<std::string> changed;
    for (size_t i = 1; i < lines.size(); i += 2)
      changed.push_back(lines[i]);
    expect_memo_reads(changed, taken);
  }
  // The lines in the memo's form with a fraction are many.
  EXPECT_GT(taken, 500u);
}

// Against the C library's own calendar: about every month of years 0000..9999,
// formatted by gmtime_r at an offset that walks through both signs, read back.
TEST(LineTime, AgreesWithGmtime) {
  const int64_t first = -62167219200;  // 0000-01-01T00:00:00Z
  const int64_t last = 253402300799;   // 9999-12-31T23:59:59Z
  const int64_t step = 29 * 86400 + 3607;
  // Every offset of -23:59 .. +23:59 comes in turn, 131 minutes apart modulo their count.
  int64_t offset_index = 0;
  for (int64_t t = first + 86400; t < last - 86400; t += step) {
    offset_index = (offset_index + 131) % 2879;
    const int64_t offset_minutes = offset_index - 1439;
    const std::time_t local = static_cast<std::time_t>(t + offset_minutes * 60);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&local, &tm), nullptr) << t;
    const int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06d%c%02d:%02d x",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(t % 1000000 < 0 ? -(t % 1000000) : t % 1000000),
                  offset_minutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                  static_cast<int>(magnitude % 60));
    const line_time read = read_line_time(text);
    ASSERT_EQ(read.resolution, time_resolution::microsecond) << text;
    ASSERT_EQ(read.microseconds, t * one_second + (t % 1000000 < 0 ? -(t % 1000000) : t % 1000000))
        << text;
  }
}

// Classic times of a non-leap year, written by strftime: their differences
// are the true ones, whatever two moments of that year are taken.
TEST(LineTime, ClassicDifferencesWithinAYear) {
  const int64_t start = 1672531200;  // 2023-01-01T00:00:00Z
  const int64_t end = start + 365 * 86400;
  for (int64_t t = start; t < end; t += 86400 / 4 + 61) {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&when, &tm), nullptr) << t;
    char text[64];
    ASSERT_NE(std::strftime(text, sizeof text, "%b %e %H:%M:%S vm load: x", &tm), 0u) << t;
    const line_time read = read_line_time(text);
    ASSERT_EQ(read.resolution, time_resolution::second) << text;
    ASSERT_EQ(read.microseconds, (t - start) * one_second) << text;
  }
}

struct journal_case {
  const char* digits;
  int64_t microseconds;
  time_resolution resolution;
};

TEST(LineTime, JournalTime) {
  using enum time_resolution;
  const journal_case cases[] = {
      {"1797906939131566", 1797906939131566, microsecond},
      {"0", 0, microsecond},
      {"1", 1, microsecond},
      {"0001", 1, microsecond},
      // Up to the end of the year 9999, as RFC 3339 times: any two differ
      // by what an int64 holds.
      {"253402300799999999", 253402300799999999, microsecond},
      {"000000253402300799999999", 253402300799999999, microsecond},
      {"253402300800000000", 0, none},
      {"9223372036854775807", 0, none},
      {"9223372036854775808", 0, none},
      {"9223372036854775810", 0, none},
      {"18446744073709551616", 0, none},
      {"99999999999999999999999", 0, none},
      {"", 0, none},
      {"-1", 0, none},
      {"+1", 0, none},
      {" 1", 0, none},
      {"1 ", 0, none},
      {"12a4", 0, none},
      {"1797906939.131566", 0, none},
  };
  for (const journal_case& c : cases) {
    const line_time t = read_journal_time(c.digits);
    EXPECT_EQ(resolution_name(t.resolution), std::string(resolution_name(c.resolution)))
        << '"' << c.digits << '"';
    EXPECT_EQ(t.microseconds, c.microseconds) << '"' << c.digits << '"';
  }
}

struct duration_case {
  int64_t microseconds;
  time_resolution resolution;
  const char* text;
};

TEST(LineTime, FormatDuration) {
  using enum time_resolution;
  const duration_case cases[] = {
      {842, microsecond, "0.000842 s"},
      {0, microsecond, "0.000000 s"},
      {-500, microsecond, "-0.000500 s"},
      {1, microsecond, "0.000001 s"},
      {999999, microsecond, "0.999999 s"},
      {1000000, microsecond, "1.000000 s"},
      {12345678901, microsecond, "12345.678901 s"},
      {-12345678901, microsecond, "-12345.678901 s"},
      {INT64_MAX, microsecond, "9223372036854.775807 s"},
      {INT64_MIN, microsecond, "-9223372036854.775808 s"},
      {2000000, second, "2 s"},
      {0, second, "0 s"},
      {-2000000, second, "-2 s"},
      {2999999, second, "2 s"},
      {-2999999, second, "-2 s"},
      {-500000, second, "0 s"},
      {INT64_MIN, second, "-9223372036854 s"},
      {5, none, "unknown"},
  };
  for (const duration_case& c : cases) {
    EXPECT_EQ(format_duration(c.microseconds, c.resolution), c.text)
        << c.microseconds << ' ' << resolution_name(c.resolution);
  }
}

}  // namespace
