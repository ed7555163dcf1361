// Daemons' drop notices, kept by whom they name and settled against the
// checked run once the log is read.
//
// A daemon names the sender whose messages it dropped: journald a unit,
// imuxsock a pid, imjournal and rsyslog's other inputs themselves (with,
// in the notice that they began to drop, the ident of the first message
// dropped). While the log is read the book learns who the run is -- the
// pids and units its own messages carry, the inputs whose notices say they
// began to drop its ident -- and keeps every notice under whom it names.
// At the end a notice is the run's when it names the run, when the user
// named that sender, when it names nobody, or when every ident is checked;
// the rest are other senders'. Memory is bounded by max_notice_subjects
// and max_run_ids; notices of senders past the first bound count as the
// run's, so that no drop of the run is ever lost from its count.
#ifndef SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_
#define SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/line/log_line.h"

// Senders a book keeps notices of apart; further ones count as the run's.
constexpr size_t max_notice_subjects = 1024;
// Pids and units of the run's own messages a book remembers.
constexpr size_t max_run_ids = 1024;

struct notice_book {
  // Every notice is the run's (no ident to check).
  bool any_sender = false;
  // Senders the user named as the run's: pids, units or inputs.
  std::vector<std::string> named;

  // What the log showed: book.cpp's own, read by the tests.
  struct subject_entry {
    notice_subject subject = notice_subject::none;
    std::string name;
    // A notice of this sender said it began to drop the run's ident.
    bool began_with_run = false;
    uint64_t notices = 0;
    uint64_t dropped = 0;
  };
  std::vector<subject_entry> subjects;
  std::vector<std::string> run_pids;
  std::vector<std::string> run_units;
  // Notices past max_notice_subjects, and those that name nobody.
  uint64_t unkept_notices = 0;
  uint64_t unkept_dropped = 0;
};

// Notes that a message of the run came with this pid and unit (each may be empty).
void book_run_ids(notice_book& book, std::string_view pid, std::string_view unit);

// Keeps a notice of dropped messages naming subject; began_with_run when
// it says it began to drop the run's ident.
void book_notice(notice_book& book, notice_subject subject, std::string_view name, uint64_t dropped,
                 bool began_with_run);

// The notices settled: the run's and the other senders'.
struct notice_totals {
  uint64_t run_notices = 0;
  uint64_t run_dropped = 0;
  uint64_t other_notices = 0;
  uint64_t other_dropped = 0;
};
notice_totals settle_notices(const notice_book& book);

#endif  // SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_
