// The checker's command line: each option in its short and long forms, as
// the settings record takes it, and where the operands start.
#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/options.h"

namespace {

// Each row is one command line and the settings it must yield. A null tag or report stands for an
// option that was not given.
struct options_case {
  std::vector<const char*> args;  // after the program name
  const char* tag;
  const char* report;
  int32_t max_identical;
  bool json;
  int operands;  // the words left for operands
};

// Keeps an absent option apart from an empty one: null becomes "(none)", while "--tag=" must give
// "".
std::string text_of(const char* text) {
  return text == nullptr ? "(none)" : text;
}

TEST(CheckOptions, Table) {
  // 0x10 is read as hexadecimal, 16; 4294967295 is taken as 32 bits, -1; of an option given twice
  // the later wins, so -1 and then 3 gives 3.
  const options_case cases[] = {
      {{}, nullptr, nullptr, 0, false, 0},
      {{"log"}, nullptr, nullptr, 0, false, 1},
      {{"-t", "load", "-r", "report.txt", "-i", "2", "-j", "log"},
       "load",
       "report.txt",
       2,
       true,
       1},
      {{"--tag", "load", "--report", "report.txt", "--max-identical", "2", "--json", "log"},
       "load",
       "report.txt",
       2,
       true,
       1},
      {{"--tag=load", "--report=-", "--max-identical=0x10"}, "load", "-", 16, false, 0},
      {{"--tag="}, "", nullptr, 0, false, 0},
      {{"--max-identical", "4294967295"}, nullptr, nullptr, -1, false, 0},
      {{"--max-identical", "-1", "-i", "3"}, nullptr, nullptr, 3, false, 0},
      {{"--ta", "x", "--rep", "r", "--max", "1", "--js"}, "x", "r", 1, true, 0},
      {{"-jt", "load", "--", "-r"}, "load", nullptr, 0, true, 1},
      {{"a", "--json", "b"}, nullptr, nullptr, 0, true, 2},
  };
  for (const options_case& c : cases) {
    std::string name;
    for (const char* a : c.args)
      name += std::string(" ") + a;
    std::vector<std::string> storage = {"syslog-burst-check"};
    for (const char* a : c.args)
      storage.push_back(a);
    std::vector<char*> argv;
    // The pointers are taken once storage has its last word: growing the vector would move its
    // strings and leave argv pointing at the old places.
    for (std::string& s : storage)
      argv.push_back(s.data());
    argv.push_back(nullptr);
    optind = 0;  // getopt_long starts afresh
    const check_command command = read_check_command(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(check_action::run, command.action) << name;
    const check_settings& s = command.settings;
    EXPECT_EQ(text_of(c.tag), text_of(s.tag)) << name;
    EXPECT_EQ(text_of(c.report), text_of(s.report)) << name;
    EXPECT_EQ(c.max_identical, s.max_identical) << name;
    EXPECT_EQ(c.json, s.json) << name;
    // optind is now the index of the first operand: "a --json b" makes four words with the program
    // name, and optind 2 leaves two operands, as getopt_long moves options ahead of them.
    EXPECT_EQ(c.operands, static_cast<int>(storage.size()) - optind) << name;
  }
}

// The short usage a bad option gets names every option of the help: each
// help line's "-x, --name" by its short form, a long one alone by its name.
TEST(CheckOptions, UsageNamesEveryOption) {
  const std::string usage = check_usage;
  const std::string help = check_help;
  int options = 0;
  for (size_t at = 0; at < help.size();) {
    const size_t end = std::min(help.find('\n', at), help.size());
    const std::string line = help.substr(at, end - at);
    at = end + 1;
    std::string name;
    if (line.starts_with("  -") && line.size() > 4 && line[4] == ',')
      name = line.substr(2, 2);
    else if (line.starts_with("      --"))
      name = line.substr(6, line.find_first_of("= ", 6) - 6);
    if (name.empty())
      continue;
    ++options;
    // Followed by what ends a word of the usage, so that "-f" is not found
    // in "--follow" nor "--sender" in "--senders".
    bool named = false;
    for (size_t p = usage.find(name); p != std::string::npos; p = usage.find(name, p + 1)) {
      const char before = p == 0 ? ' ' : usage[p - 1];
      const char after = p + name.size() < usage.size() ? usage[p + name.size()] : ' ';
      named = named || ((before == ' ' || before == '[') &&
                        std::string(" ]=,\n").find(after) != std::string::npos);
    }
    EXPECT_TRUE(named) << name << " is not in the usage";
  }
  EXPECT_EQ(20, options);
}

}  // namespace
