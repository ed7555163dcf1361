// Daemons' drop notices, kept by whom they name and settled against the
// checked run once the log is read.
//
// A daemon names the sender whose messages it dropped: journald a unit,
// imuxsock a pid, imjournal and rsyslog's other inputs themselves (with,
// in the notice that they began to drop, the ident of the first message
// dropped). While the log is read the book learns who the run is -- the
// pids, units and hosts its own messages carry, the inputs whose notices
// say they began to drop its ident -- and keeps every notice under whom it
// names and the host whose daemon wrote it. At the end a notice is the
// run's when its host is the run's (or the line names none) and it names
// the run, or the user named that sender, or it names nobody, or every
// ident is checked; the rest are other senders'. A notice that names a host
// when nothing tells the run's host, and a notice of a sender past
// max_notice_subjects, is settled neither way: whose it is is unknown, and
// the accounting of a loss says so. Memory is bounded by max_notice_subjects
// and max_run_ids.
#ifndef SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_
#define SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/line/log_line.h"

// Senders (and hosts) a book keeps notices of; notices of further ones are
// not settled.
constexpr size_t max_notice_subjects = 1024;
// Pids, units and hosts of the run's own messages a book remembers.
constexpr size_t max_run_ids = 1024;

struct notice_book {
  // Every notice is the run's (no ident to check, every host).
  bool any_sender = false;
  // A notice's host must be one of the run's (its messages' hosts): set
  // for a run of one ident on any host. A run of one host is given only
  // that host's lines.
  bool check_hosts = false;
  // Senders the user named as the run's: pids, units or inputs.
  std::vector<std::string> named;

  // What the log showed: book.cpp's own, read by the tests.
  struct subject_entry {
    notice_subject subject = notice_subject::none;
    std::string name;
    // The host whose daemon wrote the notices; empty when the lines name none.
    std::string host;
    // Where its notices say the messages were lost.
    notice_place place = notice_place::syslog_daemon;
    // A notice of this sender said it began to drop the run's ident.
    bool began_with_run = false;
    uint64_t notices = 0;
    uint64_t dropped = 0;
  };
  std::vector<subject_entry> subjects;
  std::vector<std::string> run_pids;
  std::vector<std::string> run_units;
  std::vector<std::string> run_hosts;
  // A message of the run has been noted with its host (or with none).
  bool host_noted = false;
  // The daemons' running totals of discards, by counter: where each last
  // stood.
  struct counter_entry {
    std::string name;
    std::string host;
    uint64_t last = 0;
  };
  std::vector<counter_entry> counters;
  // Notices that came once the book was full.
  uint64_t full_notices = 0;
  uint64_t full_dropped = 0;
};

// Notes that a message of the run came with this pid, unit and host (each
// may be empty); the readers give the host of the run's first message
// only, so that every reading of a line finds the same.
void book_run_ids(notice_book& book, std::string_view pid, std::string_view unit,
                  std::string_view host);

// Keeps a notice of dropped messages naming subject, written by host's
// daemon (empty: the line names no host); began_with_run when it says it
// began to drop the run's ident.
void book_notice(notice_book& book, notice_subject subject, std::string_view name,
                 std::string_view host, notice_place place, uint64_t dropped, bool began_with_run);

// Notes where a daemon's running total of discards (name, on host) stands
// now, and returns what it grew by since it was last seen: 0 the first
// time (the total before the log's first), the total itself when it went
// back (the daemon restarted). Past max_notice_subjects counters, the
// whole total.
uint64_t book_counter(notice_book& book, std::string_view name, std::string_view host,
                      uint64_t total);

// The notices settled: the run's, the other senders', and those whose
// sender is unknown, because the book was full (full_) or because they
// name a host when nothing tells the run's (hostless_).
struct notice_totals {
  uint64_t run_notices = 0;
  uint64_t run_dropped = 0;
  // Of run_dropped, by where the notices say they were lost.
  uint64_t run_dropped_at[notice_places] = {};
  uint64_t other_notices = 0;
  uint64_t other_dropped = 0;
  uint64_t full_notices = 0;
  uint64_t full_dropped = 0;
  uint64_t hostless_notices = 0;
  uint64_t hostless_dropped = 0;
};
notice_totals settle_notices(const notice_book& book);

#endif  // SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_
