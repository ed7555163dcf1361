// Daemons' drop notices, kept by whom they name and settled against the
// checked run once the log is read.
//
// A daemon names the sender whose messages it dropped: journald a unit,
// imuxsock a pid, imjournal and rsyslog's other inputs themselves (with,
// in the notice that they began to drop, the ident of the first message
// dropped). While the log is read the book learns who the run is -- the
// pids, units and hosts its own messages carry, the pids and inputs whose
// notices say they began to drop its ident -- and keeps every notice under
// whom it names and the host whose daemon wrote it. At the end a notice is
// the run's when its host is the run's (or the line names none) and it
// names the run, or the user named that sender, or it names nobody, or
// every ident is checked; the rest are other senders'. A notice that
// plainly belongs to another sender when it comes -- of another host than
// the run's, or naming another pid, unit or input than the one the run is
// known by -- is settled as another's at once and takes no room. A notice
// that names a host when nothing tells the run's host, and a notice of a
// sender past max_notice_subjects, is settled neither way: whose it is is
// unknown, and the accounting of a loss says so.
//
// A notice naming a pid is settled by the pid alone only while the run is
// known by one pid: once its messages, or the notices that began to drop
// its ident, show a second pid, two processes wrote the run's ident and a
// pid cannot tell which one a notice is about. From then on every notice
// settled by its pid, whenever it came, is settled neither way, so that
// the verdict does not hang on which pid was read first.
//
// rsyslog's rate limit writes "begin to drop" when a window opens and the
// window's count only with the same sender's next message after it: a
// sender whose last notice began a window never got its count written,
// and the book keeps when that window opened.
//
// The daemons' statistics (impstats) are running totals, kept by counter
// and host: what one grew by between two of its readings counts as a
// notice of that many drops, and the first reading of every counter is
// where it stood. Past max_counters a counter that may be the run's is
// left out, and the accounting of a loss says so; one plainly another's
// gives way. Memory is bounded by max_notice_subjects, max_counters and
// max_run_ids.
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
// Running totals of the daemons' statistics a book follows.
constexpr size_t max_counters = 1024;

// A drop notice as a line gives it.
struct notice_seen {
  // Whom it names.
  notice_subject subject = notice_subject::none;
  std::string_view name;
  // The host whose daemon wrote it; empty when the line names none.
  std::string_view host;
  // Where it says the messages were lost.
  notice_place place = notice_place::syslog_daemon;
  // The messages it gives as dropped; 0 when it does not say.
  uint64_t dropped = 0;
  // It says it began to drop the run's ident.
  bool began_with_run = false;
  // rsyslog's "begin to drop": a rate limit's window opened, its count to
  // come with a later notice of the same sender.
  bool begins = false;
  // The line's time as written (line_time_text), kept for begins.
  std::string_view time;
  // It was read in a file read for its notices only (--notices-from).
  bool in_notices_file = false;
};

struct notice_book {
  // Every notice of the run's host is the run's (no ident to check).
  bool any_sender = false;
  // A notice's host must be one of the run's (its messages' hosts): set
  // for a run on any host, of one ident or of any. A run of one host is
  // given only that host's lines.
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
    // Its last notice began a rate limit's window (rsyslog's "begin to
    // drop") and none has given that window's count since: when it began.
    bool window_open = false;
    std::string window_time;
    // The same for the notices of each file, the log's and the notices
    // file's: which file's last notice came last is unknown when the files
    // are read one after the other, so the window is open only when each
    // file that has notices of this sender ends with one that began it.
    bool seen_in[2] = {};
    bool open_in[2] = {};
    std::string opened_at[2];
  };
  std::vector<subject_entry> subjects;
  std::vector<std::string> run_pids;
  std::vector<std::string> run_units;
  std::vector<std::string> run_hosts;
  // The first pid the run was seen with (its messages', or that of a
  // notice that began to drop its ident), and whether another came since.
  std::string first_pid;
  bool pid_ambiguous = false;
  // A message of the run has been noted with its host (or with none).
  bool host_noted = false;
  // Pids and inputs whose notices said they began to drop the run's ident.
  std::vector<std::string> began_pids;
  std::vector<std::string> began_sources;
  // The daemons' running totals of discards, by counter: where each last
  // stood, and whom it names.
  struct counter_entry {
    std::string name;
    std::string host;
    uint64_t last = 0;
    notice_subject subject = notice_subject::none;
    std::string subject_name;
  };
  std::vector<counter_entry> counters;
  // Notices that came once the book was full.
  uint64_t full_notices = 0;
  uint64_t full_dropped = 0;
  // Notices settled as other senders' as they came; the last notice kept
  // was one.
  uint64_t other_notices = 0;
  uint64_t other_dropped = 0;
  bool last_settled_other = false;
  // The last notice settled as another's, or the entry it took the place
  // of, was so by its pid alone.
  bool last_by_pid = false;
  // Of other_notices, those settled by their pid alone, as they came or
  // when their entry gave its room: settled neither way if pid_ambiguous.
  uint64_t pid_other_notices = 0;
  uint64_t pid_other_dropped = 0;
  // The entry the last notice took the place of, settled as another's
  // (SIZE_MAX: none), so that what points at it can say so.
  size_t last_evicted = SIZE_MAX;
  // Statistics lines whose counter, which may be the run's, came once
  // max_counters were followed: what they count is unknown.
  uint64_t counters_left_out = 0;
  // How often what the book knows of the run (its pids, units, hosts and
  // the senders that began to drop it) grew, and what it was when a full
  // book, or a full table of counters, last held nothing plainly
  // another's: a new look is needed only once it grew again.
  uint64_t known_changes = 0;
  uint64_t subjects_scanned = UINT64_MAX;
  uint64_t counters_scanned = UINT64_MAX;
};

// Notes that a message of the run came with this pid, unit and host (each
// may be empty); the readers give the host of the run's first message
// only, so that every reading of a line finds the same.
void book_run_ids(notice_book& book, std::string_view pid, std::string_view unit,
                  std::string_view host);

// Keeps a notice of dropped messages, or settles it at once as another
// sender's.
void book_notice(notice_book& book, const notice_seen& notice);

// Notes where a daemon's running total of discards (name, on host, naming
// subject and subject_name as a notice would) stands now, and returns what
// it grew by since it was last seen: 0 the first time (the total before
// the log's first), the total itself when it went back (the daemon
// restarted). Past max_counters, 0: a counter plainly another sender's is
// not followed, one that may be the run's takes the place of one plainly
// another's, or is counted in counters_left_out.
uint64_t book_counter(notice_book& book, std::string_view name, std::string_view host,
                      notice_subject subject, std::string_view subject_name, uint64_t total);

// The notices settled: the run's, the other senders', and those whose
// sender is unknown, because the book was full (full_), because they
// name a host when nothing tells the run's (hostless_), or because they
// name a pid when the run came from more than one (ambiguous_).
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
  uint64_t ambiguous_notices = 0;
  uint64_t ambiguous_dropped = 0;
  // The run's senders whose last rate-limit window never got its count,
  // and the first of them (nullptr when none): its entry in the book.
  uint64_t open_windows = 0;
  const notice_book::subject_entry* open_window = nullptr;
};
notice_totals settle_notices(const notice_book& book);

#endif  // SYSLOG_BURST_CHECK_COUNT_NOTICE_BOOK_H_
