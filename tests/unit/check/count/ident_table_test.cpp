// The table of other idents behind the hint of a wrong -t: its counts,
// exact while it has room and bounded below once it has none, its memory
// fixed whatever the log holds, and the closest ident to the one asked.
#include "check/count/ident_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string shown(const std::vector<ident_count>& idents) {
  std::string out;
  for (const ident_count& c : idents) {
    out +=
        c.ident + "=" + std::to_string(c.count - c.inherited) + (c.inherited == 0 ? "" : "+") + " ";
  }
  return out;
}

TEST(IdentTable, CountsWhileThereIsRoom) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, uint64_t>> counts;
    uint64_t messages;
    std::string commonest;  // the first three, "+" for a count not exact
  } cases[] = {
      {"none", {}, 0, ""},
      {"one", {{"load", 1}}, 1, "load=1 "},
      {"copies of a repeat line", {{"load", 1}, {"load", 5}}, 6, "load=6 "},
      {"most first, then by name", {{"b", 2}, {"a", 2}, {"c", 3}, {"d", 1}}, 8, "c=3 a=2 b=2 "},
      {"the empty ident is one", {{"", 4}, {"load", 1}}, 5, "=4 load=1 "},
      {"a NUL or more than 64 bytes: counted, not kept",
       {{std::string("a\0b", 3), 1}, {std::string(65, 'x'), 1}, {std::string(64, 'y'), 1}},
       3,
       std::string(64, 'y') + "=1 "},
  };
  for (const auto& c : cases) {
    ident_table t;
    for (const auto& [ident, copies] : c.counts)
      count_ident(t, ident, copies);
    EXPECT_EQ(c.messages, t.messages) << c.name;
    EXPECT_EQ(c.commonest, shown(commonest_idents(t, 3))) << c.name;
  }
}

// A log of a million idents, the run's among them one line in ten: the
// table stays at its slots, and the common ident stays in it, exact
// because it came before the table was full, first by far.
TEST(IdentTable, HostileLogKeepsItsSlotsAndTheCommonIdent) {
  ident_table t;
  count_ident(t, "load", 1);
  for (int i = 0; i < 1000000; ++i) {
    count_ident(t, "noise" + std::to_string(i), 1);
    if (i % 10 == 0)
      count_ident(t, "load", 1);
  }
  EXPECT_EQ(ident_slots, t.slots.size());
  EXPECT_EQ(1000000u + 100001u, t.messages);
  const std::vector<ident_count> top = commonest_idents(t, 2);
  ASSERT_EQ(2u, top.size());
  EXPECT_EQ("load", top[0].ident);
  EXPECT_EQ(100001u, top[0].count);
  EXPECT_EQ(0u, top[0].inherited);
  // The others took their slots from one another: their counts are not
  // exact, and the least each can be is small.
  EXPECT_LT(0u, top[1].inherited);
  EXPECT_GE(1u, top[1].count - top[1].inherited);
}

// An ident common only after the table filled still comes to the top,
// its count a lower bound.
TEST(IdentTable, LateCommonIdentRises) {
  ident_table t;
  for (int i = 0; i < 64; ++i)
    count_ident(t, "early" + std::to_string(i), 1);
  for (int i = 0; i < 50; ++i)
    count_ident(t, "late", 1);
  const std::vector<ident_count> top = commonest_idents(t, 1);
  ASSERT_EQ(1u, top.size());
  EXPECT_EQ("late", top[0].ident);
  // The early idents had taken each other's slots: the least was 2.
  EXPECT_EQ(2u, top[0].inherited);
  EXPECT_EQ(50u, top[0].count - top[0].inherited);
}

TEST(EditDistance, Table) {
  const struct {
    const char* a;
    const char* b;
    size_t edits;
  } cases[] = {
      {"", "", 0},         {"load", "load", 0}, {"load", "", 4},       {"", "load", 4},
      {"lod", "load", 1},  {"load", "laod", 2}, {"load3", "load2", 1}, {"kitten", "sitting", 3},
      {"load", "LOAD", 4}, {"a: b", "a", 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.edits, edit_distance(c.a, c.b)) << c.a << " / " << c.b;
}

TEST(ClosestIdent, Table) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, uint64_t>> counts;
    const char* tag;
    const char* closest;
  } cases[] = {
      {"an empty table", {}, "load", ""},
      {"the fewest edits", {{"cron", 100}, {"load2", 1}}, "load3", "load2"},
      {"equal edits: the commoner", {{"loadb", 1}, {"loada", 5}}, "load", "loada"},
      {"the empty ident", {{"", 3}, {"kernel", 3}}, "x", ""},
  };
  for (const auto& c : cases) {
    ident_table t;
    for (const auto& [ident, copies] : c.counts)
      count_ident(t, ident, copies);
    EXPECT_EQ(std::string(c.closest), closest_ident(t, c.tag)) << c.name;
  }
}

}  // namespace
