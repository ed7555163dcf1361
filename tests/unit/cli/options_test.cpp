// Reading the command line into run_settings, in-process with the real
// getopt, and what a refused command line is told with.
#include "cli/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

const char usage[] =
    "usage: test [-i] [-p pri] [-t tag] [-b burst time] [-s sleep time] [-i max identical] "
    "[-n iterations]\n";

// An argv that getopt may permute, with "syslog-burst" as argv[0]. The
// strings live as long as the command_line, as argv does in a process.
struct command_line {
  explicit command_line(std::vector<std::string> words) : strings(std::move(words)) {
    strings.insert(strings.begin(), "syslog-burst");
    for (std::string& s : strings)
      pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  options_result read() {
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

std::string describe(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words)
    text += "[" + w + "]";
  return text;
}

TEST(ReadOptions, Accepted) {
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
    const options_result result = line.read();
    const run_settings& s = result.settings;
    const std::string row = describe(c.words);
    EXPECT_EQ(options_error::none, result.error) << row;
    EXPECT_EQ("", options_error_message(result)) << row;
    EXPECT_EQ(c.pri, s.pri) << row;
    if (c.tag == nullptr) {
      EXPECT_EQ(nullptr, s.tag) << row;
    } else {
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
  const char* argument = line.strings[2].c_str();
  EXPECT_EQ(argument, line.read().settings.tag);
}

TEST(ReadOptions, PosixlyCorrectStopsAtTheFirstOperand) {
  command_line line({"-b", "0", "somefile", "-n", "3"});
  setenv("POSIXLY_CORRECT", "1", 1);
  const run_settings s = line.read().settings;
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(0, s.burst_time);
  EXPECT_EQ(1, s.iterations);
}

struct rejected_case {
  std::vector<std::string> words;
  options_error error;
  // What getopt itself writes on standard error while the options are read.
  std::string getopt_says;
  // What the tool writes after it: options_error_message.
  std::string message;
};

TEST(ReadOptions, Rejected) {
  const std::string invalid_x = "syslog-burst: invalid option -- 'x'\n";
  const rejected_case cases[] = {
      {{"-x"}, options_error::bad_option, invalid_x, usage},
      {{"-b", "1", "-x", "-n", "2"}, options_error::bad_option, invalid_x, usage},
      {{"-n"},
       options_error::bad_option,
       "syslog-burst: option requires an argument -- 'n'\n",
       usage},
      {{"-b", "1", "-p"},
       options_error::bad_option,
       "syslog-burst: option requires an argument -- 'p'\n",
       usage},
      {{"-x", "-p", "foo.info"}, options_error::bad_option, invalid_x, usage},
      {{"-p", "foo", "-x"},
       options_error::unknown_level,
       "",
       "logger: unknown priority name: foo.\n"},
      {{"-p", "info", "-p", "user.foo", "-n"},
       options_error::unknown_level,
       "",
       "logger: unknown priority name: user.foo.\n"},
      {{"-p", "user."},
       options_error::unknown_level,
       "",
       "logger: unknown priority name: user..\n"},
      {{"-p", "user.info.x"},
       options_error::unknown_level,
       "",
       "logger: unknown priority name: user.info.x.\n"},
      {{"-p", ""}, options_error::unknown_level, "", "logger: unknown priority name: .\n"},
      {{"-p", "user. info"},
       options_error::unknown_level,
       "",
       "logger: unknown priority name: user. info.\n"},
      {{"-p", "foo.bar"},
       options_error::unknown_facility,
       "",
       "logger: unknown facility name: foo.\n"},
      {{"-p", "-1.info"},
       options_error::unknown_facility,
       "",
       "logger: unknown facility name: -1.\n"},
      {{"file", "-p", ".info"},
       options_error::unknown_facility,
       "",
       "logger: unknown facility name: .\n"},
  };
  for (const rejected_case& c : cases) {
    command_line line(c.words);
    // In a child, so that getopt's diagnostic can be told apart: the
    // message goes to standard output and the error to the exit status.
    const child_result child = run_in_child([&] {
      const options_result result = line.read();
      std::fputs(options_error_message(result).c_str(), stdout);
      std::fflush(stdout);
      std::_Exit(static_cast<int>(result.error));
    });
    const std::string row = describe(c.words);
    EXPECT_EQ(static_cast<int>(c.error), child.status) << row;
    EXPECT_EQ(c.getopt_says, child.err) << row;
    EXPECT_EQ(c.message, child.out) << row;
  }
}

TEST(OptionsErrorMessage, IsTheUsageLineForABadOption) {
  options_result result;
  result.error = options_error::bad_option;
  EXPECT_EQ(usage, options_error_message(result));
  EXPECT_STREQ(usage, usage_line);
}

}  // namespace
