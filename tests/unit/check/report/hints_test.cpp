// The hints' sentences: when each is given, what it names, and that a
// log's bytes in an ident can neither move a terminal's cursor nor make
// the command to type mean something else.
#include "check/report/hints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShellWord, Table) {
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"load", "load"},
      {"load-2_x.y:z/w@h%1+2,3", "load-2_x.y:z/w@h%1+2,3"},
      {"", "''"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"$(rm -rf ~)", "'$(rm -rf ~)'"},
      {"a;b", "'a;b'"},
      {"\x1b[2J", "$'\\x1B[2J'"},
      {"\x7f\xc3\xa9 it's \\", "$'\\x7F\\xC3\\xA9 it\\'s \\\\'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(c.word), shell_word(c.text)) << c.text;
}

// A tally that received nothing of a run of 100 messages.
struct nothing_received {
  burst_plan plan;
  check_tally tally;
  nothing_received() {
    plan = make_plan(0);
    add_burst(plan, 100, 100);
    tally_start(tally, &plan, 1);
    tally_finish(tally);
  }
};

TEST(HintLines, WhenEachIsGiven) {
  const struct {
    const char* name;
    const char* tag;
    std::vector<std::pair<std::string, uint64_t>> others;
    uint64_t other_traffic;
    std::string lines;
  } cases[] = {
      {"other idents, the closest named",
       "load3",
       {{"cron", 3}, {"load2", 100}, {"load", 1}},
       104,
       "other idents: 104 test messages came under other idents than load3, most under load2 "
       "(100), cron (3), load (1)\n"
       "hint: the closest of them to load3 is load2: if the run was sent under it, type the same "
       "with -t load2\n"},
      {"no -t: no ident hint", nullptr, {{"load", 100}}, 100, ""},
      {"nothing in any form",
       "load",
       {},
       0,
       "hint: no line read is a test message in a form the checker reads (FORMS in man "
       "syslog-burst-check; journalctl -o json, not -o export): is this the log the daemon "
       "writes?\n"},
      {"messages of other hosts only: nothing said", "load", {}, 5, ""},
      {"a hostile ident, escaped and quoted",
       "load",
       {{"\x1b[2J$(x)", 7}},
       7,
       "other idents: 7 test messages came under other idents than load, most under "
       "$'\\x1B[2J$(x)' (7)\n"
       "hint: the commonest of them is $'\\x1B[2J$(x)': if the run was sent under it, type the "
       "same with -t $'\\x1B[2J$(x)'\n"},
      {"nothing in common with -t: the commonest named",
       "load",
       {{"cron", 3}, {"kernel", 5}},
       8,
       "other idents: 8 test messages came under other idents than load, most under kernel (5), "
       "cron (3)\n"
       "hint: the commonest of them is kernel: if the run was sent under it, type the same with "
       "-t kernel\n"},
  };
  for (const auto& c : cases) {
    nothing_received run;
    ident_table others;
    for (const auto& [ident, copies] : c.others)
      count_ident(others, ident, copies);
    run_hints h;
    h.tag = c.tag;
    h.other_idents = &others;
    h.other_traffic = c.other_traffic;
    EXPECT_EQ(c.lines, format_hint_lines(run.tally, h)) << c.name;
  }
}

// A run that received most of what it sent names no other ident, however
// many came under them.
TEST(HintLines, NoIdentHintForARunThatReceived) {
  burst_plan plan = make_plan(0);
  add_burst(plan, 100, 100);
  check_tally tally;
  tally_start(tally, &plan, 1);
  for (int32_t n = 1; n <= 60; ++n)
    tally_message(tally, n, 1);
  tally_finish(tally);
  ident_table others;
  count_ident(others, "load2", 1000);
  run_hints h;
  h.tag = "load";
  h.other_idents = &others;
  h.other_traffic = 1000;
  EXPECT_EQ("", format_hint_lines(tally, h));
  EXPECT_EQ(
      "\"hints\":{\"other_ident_messages\":1000,\"other_idents\":[{\"ident\":\"load2\","
      "\"count\":1000,\"exact\":true}],\"closest_ident\":\"load2\",\"max_identical_fit\":null,"
      "\"max_identical_fit_checked\":false,\"max_identical_fit_or_higher\":false,\"longest_run\":"
      "null}",
      format_hint_json(tally, h));
}

}  // namespace
