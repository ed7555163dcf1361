// Reading the command line into run_settings, in-process with the real getopt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/run_settings.h"

namespace {

// Checks that a command line turns into the right run_settings, or ends the process with the right
// message. A command_line builds an argv, restarts getopt and calls read_options; accepted lines
// are read directly and compared field by field, refused ones are read in a child process because
// they exit. getopt keeps its position in globals shared by the whole test program, so each
// reading has to start it over.
const char usage_line[] =
    "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] "
    "[-n iterations]\n";

// An argv that getopt may permute, with "syslog-burst" as argv[0]. The
// strings live as long as the command_line, as argv does in a process.
struct command_line {
  explicit command_line(std::vector<std::string> words) : strings(std::move(words)) {
    strings.insert(strings.begin(), "syslog-burst");
    // The pointers are taken after the insert, which moves the strings: a short string keeps its
    // characters inside the object, so an earlier pointer would go stale. For the same reason a
    // copied command_line would still point into the first one.
    for (std::string& s : strings)
      pointers.push_back(s.data());
    // argv ends with a null pointer that argc does not count, which is why read passes the size of
    // strings and not of pointers.
    pointers.push_back(nullptr);
  }
  run_settings read() {
    optind = 0;  // glibc: start over, and look at POSIXLY_CORRECT again
    return read_options(static_cast<int>(strings.size()), pointers.data());
  }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

struct accepted_case {
  std::vector<std::string> words;
  int32_t pri;
  const char* tag;
  int32_t burst_time;
  int32_t sleep_time;
  int32_t max_identical;
  int32_t iterations;
};

// Brackets around each word keep an empty argument visible in a failure message: -t with an empty
// tag shows as [-t][].
std::string describe(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words)
    text += "[" + w + "]";
  return text;
}

TEST(ReadOptions, Accepted) {
  // Numbers follow C prefixes, so 0x10 is 16 and 010 is 8, and text without digits is 0. A value
  // beyond 32 unsigned bits stops at 4294967295, which reads as -1 when signed; 2147483648 fits
  // and becomes INT32_MIN. A repeated option keeps its last value, and operands do not stop the
  // options behind them unless "--" comes first.
  const accepted_case cases[] = {
      {{}, 5, nullptr, 1, 1, 0, 1},
      {{"-p", "local0.info", "-t", "load", "-b", "2", "-i", "1", "-n", "3", "-s", "5"},
       134,
       "load",
       2,
       5,
       1,
       3},
      {{"-b", "0x10"}, 5, nullptr, 16, 1, 0, 1},
      {{"-b", "010"}, 5, nullptr, 8, 1, 0, 1},
      {{"-b", "abc"}, 5, nullptr, 0, 1, 0, 1},
      {{"-b5"}, 5, nullptr, 5, 1, 0, 1},
      {{"-n", "-1"}, 5, nullptr, 1, 1, 0, -1},
      {{"-s4294967296", "-i", "2147483648"}, 5, nullptr, 1, -1, INT32_MIN, 1},
      {{"-t", ""}, 5, "", 1, 1, 0, 1},
      {{"-t", "a", "-t", "b"}, 5, "b", 1, 1, 0, 1},
      {{"-tx", "-plocal3.debug"}, 159, "x", 1, 1, 0, 1},
      {{"-p", "info", "-p", "16.3"}, 19, nullptr, 1, 1, 0, 1},
      {{"somefile", "-n", "3"}, 5, nullptr, 1, 1, 0, 3},
      {{"-n", "2", "one", "two", "-b", "0"}, 5, nullptr, 0, 1, 0, 2},
      {{"-b", "1", "--", "-n", "3"}, 5, nullptr, 1, 1, 0, 1},
      {{"-t", "-n", "4"}, 5, "-n", 1, 1, 0, 1},
  };
  for (const accepted_case& c : cases) {
    command_line line(c.words);
    const run_settings s = line.read();
    const std::string row = describe(c.words);
    EXPECT_EQ(c.pri, s.pri) << row;
    // A tag that was not given stays null, which differs from the empty tag of -t "", so the two
    // are compared apart.
    if (c.tag == nullptr) {
      EXPECT_EQ(nullptr, s.tag) << row;
    } else {
      // ASSERT leaves the test here, before a null tag could reach the string comparison.
      ASSERT_NE(nullptr, s.tag) << row;
      EXPECT_STREQ(c.tag, s.tag) << row;
    }
    EXPECT_EQ(c.burst_time, s.burst_time) << row;
    EXPECT_EQ(c.sleep_time, s.sleep_time) << row;
    EXPECT_EQ(c.max_identical, s.max_identical) << row;
    EXPECT_EQ(c.iterations, s.iterations) << row;
  }
}

TEST(ReadOptions, TagPointsAtTheArgumentItself) {
  command_line line({"-t", "load"});
  // Word 2 is "load", after the program name and -t. getopt may reorder the pointers but not the
  // strings, so this address holds, and the comparison below is of addresses, not of text.
  const char* argument = line.strings[2].c_str();
  EXPECT_EQ(argument, line.read().tag);
}

TEST(ReadOptions, PosixlyCorrectStopsAtTheFirstOperand) {
  command_line line({"-b", "0", "somefile", "-n", "3"});
  // The variable must be set before read, because getopt looks at it when it starts over. It is
  // removed right after, or later tests in this process would also stop at the first operand.
  setenv("POSIXLY_CORRECT", "1", 1);
  const run_settings s = line.read();
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(0, s.burst_time);
  EXPECT_EQ(1, s.iterations);
}

struct rejected_case {
  std::vector<std::string> words;
  std::string err;
};

TEST(ReadOptions, Rejected) {
  const std::string usage = usage_line;
  // Words are handled from left to right and the first error ends the process: with "-p foo -x"
  // the -x is not reached, and with "-x -p foo.info" the priority is not. getopt's own message
  // begins with argv[0] and comes before the usage line.
  const rejected_case cases[] = {
      {{"-x"}, "syslog-burst: invalid option -- 'x'\n" + usage},
      {{"-b", "1", "-x", "-n", "2"}, "syslog-burst: invalid option -- 'x'\n" + usage},
      {{"-n"}, "syslog-burst: option requires an argument -- 'n'\n" + usage},
      {{"-b", "1", "-p"}, "syslog-burst: option requires an argument -- 'p'\n" + usage},
      {{"-p", "foo", "-x"}, "logger: unknown priority name: foo.\n"},
      {{"-x", "-p", "foo.info"}, "syslog-burst: invalid option -- 'x'\n" + usage},
      {{"-p", "info", "-p", "user.foo", "-n"}, "logger: unknown priority name: user.foo.\n"},
      {{"file", "-p", ".info"}, "logger: unknown facility name: .\n"},
  };
  for (const rejected_case& c : cases) {
    command_line line(c.words);
    const child_result child = run_in_child([&] { line.read(); });
    const std::string row = describe(c.words);
    EXPECT_EQ(1, child.status) << row;
    EXPECT_EQ(c.err, child.err) << row;
    EXPECT_EQ("", child.out) << row;
  }
}

TEST(PrintUsage, WritesTheUsageLineAndExitsWithOne) {
  const child_result child = run_in_child([] { print_usage(); });
  EXPECT_EQ(1, child.status);
  EXPECT_EQ(usage_line, child.err);
  EXPECT_EQ("", child.out);
}

}  // namespace
