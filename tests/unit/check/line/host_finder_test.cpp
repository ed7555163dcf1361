// The vector host finder held to line_host: the same view of the same bytes
// for every line of the log fixtures, for hand-picked edge cases, and for
// lines made from a collector's line byte by byte, cut at every length; and
// a header it calls plain is one whose ident a message text after the host
// is, as the line matcher's test of the header says.
#include "check/line/host_finder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "check/line/line_matcher.h"
#include "check/line/log_line.h"

namespace {

// find_line_host(line) is line_host(line): empty for both, or the same
// bytes of the line; and where it says the host's 16 bytes are the line's,
// they are.
void expect_same_host(std::string_view line, const std::string& row) {
  const std::string_view want = line_host(line);
  const line_host_word got = find_line_host_word(line);
  ASSERT_EQ(want.size(), got.host.size()) << row;
  if (!want.empty()) {
    EXPECT_EQ(static_cast<const void*>(want.data()), static_cast<const void*>(got.host.data()))
        << row;
  }
  if (got.padded) {
    EXPECT_LE(got.host.data() + 16, line.data() + line.size()) << row;
  }
  // A plain header: a message text that starts at the space after the
  // host is the header's ident's, as the matcher's own test has it.
  if (got.plain) {
    ASSERT_TRUE(got.padded) << row;
    const char* host_end = got.host.data() + got.host.size();
    ASSERT_EQ(' ', *host_end) << row;
    EXPECT_TRUE(line_matcher_detail::ident_is_the_headers(line, host_end)) << row;
  }
  EXPECT_EQ(want, find_line_host(line)) << row;
}

// text padded with a message to size bytes at least, so that the finder's
// fast path reads it.
std::string long_line(const std::string& text, size_t size = 70) {
  std::string line = text + " load: test message 1";
  if (line.size() < size)
    line += std::string(size - line.size(), 'x');
  return line;
}

struct host_case {
  const char* name;
  std::string line;
  const char* want;
};

TEST(HostFinder, EdgeCases) {
  const std::string rfc3339 = "2026-12-22T10:00:00.000001+00:00";
  const host_case cases[] = {
      {"RFC 3339, microseconds", long_line(rfc3339 + " host7"), "host7"},
      {"RFC 3339, seconds", long_line("2026-12-22T10:00:00+00:00 h"), "h"},
      {"RFC 3339, the time's space at byte 32", long_line(rfc3339 + " h"), "h"},
      {"RFC 3339, a longer time", long_line(rfc3339 + "000 h"), "h"},
      {"RFC 3339, a host of 15 bytes", long_line(rfc3339 + " abcdefghijklmno"), "abcdefghijklmno"},
      {"RFC 3339, a host of 16 bytes", long_line(rfc3339 + " abcdefghijklmnop"),
       "abcdefghijklmnop"},
      {"RFC 3339, a host of 40 bytes", long_line(rfc3339 + " " + std::string(40, 'h')),
       "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
      {"RFC 3339, two spaces after the time", long_line(rfc3339 + "  h"), ""},
      {"RFC 3339, an ident where the host goes", long_line(rfc3339 + " load:"), ""},
      {"RFC 3339, a host of '-'", long_line(rfc3339 + " -"), ""},
      {"RFC 3339, a host of '--'", long_line(rfc3339 + " --"), "--"},
      {"RFC 3339, a host ending in ':' and more", long_line(rfc3339 + " h:x"), "h:x"},
      {"classic", long_line("Dec 22 10:00:00 vm"), "vm"},
      {"classic, a one-digit day", long_line("Dec  2 10:00:00 vm"), "vm"},
      {"classic, an ident where the host goes", long_line("Dec 22 10:00:00 load:"), ""},
      {"classic, a host of 16 bytes", long_line("Dec 22 10:00:00 abcdefghijklmnop"),
       "abcdefghijklmnop"},
      {"RFC 5424", long_line("<134>1 " + rfc3339 + " h2 load - -"), "h2"},
      {"RFC 5424 without a priority", long_line("1 " + rfc3339 + " h3 load - -"), "h3"},
      {"a priority, then a classic time", long_line("<134>Dec 22 10:00:00 vm"), "vm"},
      {"a priority, then the ident", long_line("<134>Dec 22 10:00:00 load:"), ""},
      {"a digit, then not RFC 3339", long_line("2026 12 22T10:00:00 vm"), ""},
      // The time ends at its first space, wherever that is.
      {"RFC 3339 in form, a space at byte 5", long_line("2026- 2-22T10:00:00 vm"), "2-22T10:00:00"},
      // "1 " opens RFC 5424 before any classic time is tried.
      {"'1 ' and a classic time", long_line("1 c 22 10:00:00 vm"), "22"},
      // Shaped as a classic time at bytes 3, 6, 9 and 15, but an octet
      // count and a '<' that opens no priority: no host.
      {"an octet count, then a broken priority",
       "822 <: ;m: test message 1113531: begin to  )s 8.0M, f;m: test message 111353122r2222222",
       ""},
      {"an octet count, then a priority", long_line("822 <13>Dec 22 10:00:00 vm"), "vm"},
      {"no time at all", long_line("just some words here and there"), ""},
      {"a journal entry", long_line("{\"_HOSTNAME\":\"vm\",\"MESSAGE\":\"test message 1\"}"), ""},
      {"short, RFC 3339", rfc3339 + " h1 load: test message 1", "h1"},
      {"short, classic", "Dec 22 10:00:00 vm load: x", "vm"},
      {"48 bytes", (rfc3339 + " h1 ").append(12, 'x'), "h1"},
      {"49 bytes", (rfc3339 + " h1 ").append(13, 'x'), "h1"},
      {"empty", "", ""},
  };
  for (const host_case& c : cases) {
    expect_same_host(c.line, c.name);
    EXPECT_EQ(std::string(c.want), std::string(find_line_host(c.line))) << c.name;
  }
}

struct plain_case {
  const char* name;
  std::string line;
  bool plain;
};

// Which headers are plain: a ": " anywhere up to the host's end, or a
// line that may open as RFC 5424 or with an octet count, is not.
TEST(HostFinder, PlainHeaders) {
  const std::string rfc3339 = "2026-12-22T10:00:00.000001+00:00";
  const plain_case cases[] = {
      {"RFC 3339", long_line(rfc3339 + " host7"), true},
      {"RFC 3339, seconds", long_line("2026-12-22T10:00:00+00:00 h"), true},
      {"RFC 3339, a time ending in ':'", long_line("2026-12-22T10:00:00+00: h"), false},
      {"RFC 3339, a host with a colon inside", long_line(rfc3339 + " h:x"), true},
      {"classic", long_line("Dec 22 10:00:00 vm"), true},
      {"classic, a one-digit day", long_line("Dec  2 10:00:00 vm"), true},
      {"classic, ': ' in the month", long_line("De: 22 10:00:00 vm"), false},
      {"classic, ': ' at byte 5", long_line("Dec 2: 10:00:00 vm"), false},
      {"classic, ': ' at the time's end", long_line("Dec 22 10:00:0: vm"), false},
      {"classic, a colon before a letter", long_line("D:c 22 10:00:00 vm"), true},
      {"classic in form, a digit first", long_line("123 22 10:00:00 vm"), false},
      {"classic in form, an octet count first", long_line("822 <: ;m: 10:00:00 vm"), false},
      {"a priority, then a classic time", long_line("<134>Dec 22 10:00:00 vm"), false},
      {"RFC 5424", long_line("<134>1 " + rfc3339 + " h2 load - -"), false},
      {"short, read by line_host", "Dec 22 10:00:00 vm load: x", false},
  };
  for (const plain_case& c : cases) {
    expect_same_host(c.line, c.name);
    EXPECT_EQ(c.plain, find_line_host_word(c.line).plain) << c.name;
  }
}

// Every line of every log fixture.
TEST(HostFinder, EveryFixtureLine) {
  DIR* dir = opendir(FIXTURE_DIR);
  ASSERT_NE(nullptr, dir);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".log")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());
  size_t lines = 0;
  size_t hosts = 0;
  for (const std::string& name : names) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
      expect_same_host(line, name + ":" + std::to_string(number));
      ++lines;
      hosts += !line_host(line).empty();
    }
  }
  // The fixtures hold lines with hosts and lines without.
  EXPECT_GT(hosts, 0u);
  EXPECT_GT(lines, hosts);
}

// Lines made from a collector's lines: each byte of the first 52 set to
// each of the bytes that steer the finder, and each line cut at every
// length.
TEST(HostFinder, GeneratedLines) {
  const std::string bases[] = {
      "2026-12-22T10:00:00.000001+00:00 host12 host12: test message 1234567",
      "2026-12-22T10:00:00+00:00 h h: test message 1",
      "Dec 22 10:00:00 vm load[123]: test message 99999999",
      "<134>1 2026-12-22T10:00:00.000001+00:00 h2 load - - - test message 1",
      "Dec  2 10:00:00 host12 host12: test message 7654321",
  };
  const char steering[] = {' ', '-', 'T', ':', '1', '<', '>', '0', 'x', '\0'};
  for (const std::string& base : bases) {
    for (size_t at = 0; at < std::min<size_t>(52, base.size()); ++at) {
      for (const char c : steering) {
        std::string line = base;
        line[at] = c;
        expect_same_host(line, base + " with byte " + std::to_string(at) + " as " +
                                   std::to_string(static_cast<int>(c)));
      }
    }
    for (size_t size = 0; size <= base.size(); ++size) {
      // A copy of its own, so that nothing past the cut is there to read.
      const std::string line = base.substr(0, size);
      expect_same_host(line, base + " cut at " + std::to_string(size));
    }
  }
}

}  // namespace
