// The notice book on its own: each notice settled once and only once (the
// run's, another sender's, or unknown), a notice of another host or pid
// never the run's, and the daemons' running totals read as what they grew
// by. Each scenario is a row of events given in order, and its totals.
#include "check/count/notice_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One event of a scenario: a message of the run with its ids, or a
// notice.
struct event {
  bool notice = false;
  // A message of the run: its pid and host.
  const char* pid = "";
  const char* host = "";
  // A notice: whom it names, its host, its count and whether it began to
  // drop the run's ident.
  notice_subject subject = notice_subject::none;
  const char* name = "";
  uint64_t dropped = 0;
  bool began_with_run = false;
};

event message(const char* pid, const char* host) {
  return {false, pid, host};
}

event notice(notice_subject subject, const char* name, const char* host, uint64_t dropped,
             bool began_with_run = false) {
  return {true, "", host, subject, name, dropped, began_with_run};
}

struct book_case {
  const char* name;
  bool check_hosts;
  std::vector<event> events;
  // The totals settle_notices gives: notices and their drops.
  uint64_t run_notices, run_dropped;
  uint64_t other_notices, other_dropped;
  uint64_t hostless_notices, ambiguous_notices;
};

notice_totals run_case(const book_case& c) {
  notice_book book;
  book.check_hosts = c.check_hosts;
  for (const event& e : c.events) {
    if (!e.notice) {
      book_run_ids(book, e.pid, "", e.host);
      continue;
    }
    notice_seen n;
    n.subject = e.subject;
    n.name = e.name;
    n.host = e.host;
    n.dropped = e.dropped;
    n.began_with_run = e.began_with_run;
    book_notice(book, n);
  }
  return settle_notices(book);
}

constexpr auto pid = notice_subject::pid;
constexpr auto unit = notice_subject::unit;
constexpr auto nobody = notice_subject::none;

TEST(NoticeBook, EachNoticeSettledOnce) {
  const book_case cases[] = {
      {"the run's pid, its notice after its message",
       false,
       {message("42", ""), notice(pid, "42", "", 5)},
       1,
       5,
       0,
       0,
       0,
       0},
      {"the run's pid, its notice before its message",
       false,
       {notice(pid, "42", "", 5), message("42", "")},
       1,
       5,
       0,
       0,
       0,
       0},
      {"two notices of the run's pid, one entry",
       false,
       {message("42", ""), notice(pid, "42", "", 5), notice(pid, "42", "", 7)},
       2,
       12,
       0,
       0,
       0,
       0},
      {"another pid once the run's is known: another's at once",
       false,
       {message("42", ""), notice(pid, "99", "", 5)},
       0,
       0,
       1,
       5,
       0,
       0},
      {"another pid before the run's is known: another's at the end",
       false,
       {notice(pid, "99", "", 5), message("42", "")},
       0,
       0,
       1,
       5,
       0,
       0},
      {"a pid that began to drop the run's ident",
       false,
       {notice(pid, "77", "", 0, true), notice(pid, "77", "", 9)},
       2,
       9,
       0,
       0,
       0,
       0},
      {"a second pid that began to drop it: a pid's notice tells nothing",
       false,
       {message("42", ""), notice(pid, "77", "", 0, true), notice(pid, "77", "", 9)},
       0,
       0,
       0,
       0,
       0,
       2},
      {"a notice naming nobody is the run's", false, {notice(nobody, "", "", 3)}, 1, 3, 0, 0, 0, 0},
      {"another unit once the run's is known",
       false,
       {notice(unit, "other.service", "", 4)},
       0,
       0,
       1,
       4,
       0,
       0},
      {"another host's daemon, the run's host known",
       true,
       {message("42", "vm"), notice(nobody, "", "db", 6), notice(pid, "42", "db", 2)},
       0,
       0,
       2,
       8,
       0,
       0},
      {"the run's host and pid",
       true,
       {message("42", "vm"), notice(pid, "42", "vm", 2)},
       1,
       2,
       0,
       0,
       0,
       0},
      {"another host's notice before the run's host is known",
       true,
       {notice(nobody, "", "db", 6), message("42", "vm")},
       0,
       0,
       1,
       6,
       0,
       0},
      {"a host's notice when no line names the run's host",
       true,
       {message("42", ""), notice(nobody, "", "db", 6)},
       0,
       0,
       0,
       0,
       1,
       0},
      {"two pids of the run: a pid's notice tells nothing",
       false,
       {message("42", ""), message("43", ""), notice(pid, "42", "", 5)},
       0,
       0,
       0,
       0,
       0,
       1},
      {"one pid's messages again and again, then a second pid",
       false,
       {message("42", ""), message("42", ""), message("42", ""), message("43", ""),
        notice(pid, "42", "", 5)},
       0,
       0,
       0,
       0,
       0,
       1},
      {"the run's host on a later message of the same pid",
       true,
       {message("42", ""), message("42", ""), message("42", "vm"), notice(nobody, "", "db", 6)},
       0,
       0,
       1,
       6,
       0,
       0},
      {"a pid that began to drop the run's ident, then its messages",
       false,
       {notice(pid, "42", "", 0, true), message("42", ""), message("42", ""),
        notice(pid, "42", "", 4), notice(pid, "43", "", 2)},
       2,
       4,
       1,
       2,
       0,
       0},
      {"a pid's notice settled as another's, then a second run pid",
       false,
       {message("42", ""), notice(pid, "99", "", 5), message("43", "")},
       0,
       0,
       0,
       0,
       0,
       1},
  };
  for (const book_case& c : cases) {
    const notice_totals t = run_case(c);
    EXPECT_EQ(c.run_notices, t.run_notices) << c.name;
    EXPECT_EQ(c.run_dropped, t.run_dropped) << c.name;
    EXPECT_EQ(c.other_notices, t.other_notices) << c.name;
    EXPECT_EQ(c.other_dropped, t.other_dropped) << c.name;
    EXPECT_EQ(c.hostless_notices, t.hostless_notices) << c.name;
    EXPECT_EQ(c.ambiguous_notices, t.ambiguous_notices) << c.name;
    EXPECT_EQ(0u, t.full_notices) << c.name;
    // Every notice booked is in exactly one of the totals.
    uint64_t booked = 0;
    for (const event& e : c.events)
      booked += e.notice;
    EXPECT_EQ(booked, t.run_notices + t.other_notices + t.hostless_notices + t.ambiguous_notices +
                          t.full_notices)
        << c.name;
  }
}

// A book of max_notice_subjects senders: a further notice that may be the
// run's is unknown (full) while no entry is plainly another's; once the
// run's unit is known, an entry of another unit gives its room to it,
// settled as another's once, not again at the end.
TEST(NoticeBook, FullBookSettlesEachNoticeOnce) {
  notice_book book;
  for (size_t i = 0; i < max_notice_subjects; ++i) {
    const std::string name = "unit" + std::to_string(i) + ".service";
    notice_seen n;
    n.subject = unit;
    n.name = name;
    n.dropped = 1;
    book_notice(book, n);
  }
  notice_seen anyone;
  anyone.subject = nobody;
  anyone.dropped = 10;
  book_notice(book, anyone);
  notice_totals t = settle_notices(book);
  EXPECT_EQ(1u, t.full_notices);
  EXPECT_EQ(10u, t.full_dropped);
  EXPECT_EQ(0u, t.run_notices);
  EXPECT_EQ(max_notice_subjects, t.other_notices);
  book_run_ids(book, "", "unit0.service", "");
  book_notice(book, anyone);
  t = settle_notices(book);
  EXPECT_EQ(2u, t.run_notices);  // unit0's and the second notice of nobody
  EXPECT_EQ(11u, t.run_dropped);
  EXPECT_EQ(max_notice_subjects - 1, t.other_notices);
  EXPECT_EQ(max_notice_subjects - 1, t.other_dropped);
  EXPECT_EQ(1u, t.full_notices);
  EXPECT_EQ(max_notice_subjects + 2, t.run_notices + t.other_notices + t.full_notices);
}

struct counter_case {
  const char* name;
  std::vector<uint64_t> totals;  // the counter's readings, in order
  std::vector<uint64_t> grew;    // what book_counter gives for each
};

// A running total: 0 at its first reading (where it stood before the
// log), then what it grew by, and the total itself after it went back (a
// restart). Two hosts' counters of one name are apart.
TEST(NoticeBook, CountersGiveWhatTheyGrewBy) {
  const counter_case cases[] = {
      {"one reading", {7}, {0}},
      {"growing", {7, 10, 10, 25}, {0, 3, 0, 15}},
      {"a restart", {100, 120, 5, 9}, {0, 20, 5, 4}},
      {"near the top of the range", {UINT64_MAX - 1, UINT64_MAX}, {0, 1}},
  };
  for (const counter_case& c : cases) {
    notice_book book;
    ASSERT_EQ(c.totals.size(), c.grew.size()) << c.name;
    for (size_t i = 0; i < c.totals.size(); ++i) {
      EXPECT_EQ(c.grew[i], book_counter(book, "imudp", "vm", nobody, "", c.totals[i]))
          << c.name << ", reading " << i;
      // The same counter of another host is followed on its own.
      EXPECT_EQ(0u, book_counter(book, "imudp", "db" + std::to_string(i), nobody, "", 1000))
          << c.name << ", reading " << i;
    }
  }
}

}  // namespace
