// This module turns a finished tally into the checker's verdict. It writes
// the summary lines a person reads (summary.cpp) and the JSON object a
// script reads (summary_json.cpp), for one sender or for several senders
// read at once. It also accounts for a loss: it works out how much of it
// the daemon's notices, the daemon's statistics and the kernel's drops
// explain (loss_account.cpp).
//
// Nothing here changes a tally. The one-sender and the several-sender
// forms are built from the same pieces, so a sender's block reads the same
// in both.
#ifndef SYSLOG_BURST_CHECK_REPORT_SUMMARY_H_
#define SYSLOG_BURST_CHECK_REPORT_SUMMARY_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check/count/ident_table.h"
#include "check/count/tally.h"
#include "check/report/hints.h"
#include "check/report/loss_given.h"
#include "check/report/outcome.h"

// Records how a sender was checked, which its summary and JSON show, and
// what the command line gave to explain a loss.
struct sender_checked {
  // The ident checked; nullptr: every ident.
  const char* tag = nullptr;
  // The host checked; nullptr: every host.
  const char* host = nullptr;
  // The report compared with; nullptr: none.
  const char* report = nullptr;
  // The -i value the run had.
  int32_t max_identical = 0;
  // The run's one record of what explains a loss; nullptr: nothing given.
  const loss_given* loss = nullptr;
  // The run asked for (--run) as given; nullptr: none.
  const char* run = nullptr;
};

// Returns what the command line gave to explain checked's loss. Returns an
// empty record when checked names none.
const loss_given& loss_of(const sender_checked& checked);

// How many of the missing messages each source explains. The daemon's
// notices are taken first, then the daemon's statistics, then the kernel
// drops given; unaccounted is what is left.
// unknown is set when some of the rest may belong to drop notices that
// cannot be told apart as this run's or another sender's. unaccounted is
// then the most that can be left.
struct loss_account {
  uint64_t by_notices = 0;
  uint64_t by_statistics = 0;
  uint64_t by_kernel = 0;
  uint64_t unaccounted = 0;
  bool unknown = false;
  // Why it is unknown: some notices could not be settled either way, or
  // some statistics lines were left out.
  bool unsettled = false;
  bool statistics_left_out = false;
  // Some of the unaccounted loss is put down to a rate limit's last
  // window. The daemon never wrote that window's count, so its size is
  // unknown.
  bool rate_limited = false;
};
loss_account account_for_loss(const check_tally& tally, const sender_checked& checked);

// The version of the JSON object's layout, written as its "format" key.
// It is raised when a key changes meaning or is removed; new keys may be
// added without raising it.
constexpr int json_format_version = 1;

// Returns one sender's summary lines, each ending in a newline: "lines
// read", the sender's counts, the hint lines (hints.h) and "result: ...".
std::string format_summary(const check_tally& tally, uint64_t lines,
                           const sender_checked& checked = sender_checked{},
                           const run_hints& hints = run_hints{});

// Returns the same counts as one JSON object and a newline. The object also
// holds the settings the sender was checked with and the hints object.
// Every key is always present; a number that is not known is null.
std::string format_json(const check_tally& tally, uint64_t lines, const sender_checked& checked,
                        const run_hints& hints = run_hints{});

// One sender when several are checked at once. host and tag are as the
// user gave them ("-" means any).
struct sender_result {
  std::string_view host;
  std::string_view tag;
  const check_tally* tally = nullptr;
  sender_checked checked;
};

// What one read of the logs counted besides the senders' own tallies.
struct read_counts {
  uint64_t lines = 0;
  uint64_t cut_lines = 0;
  // Message lines of no sender.
  uint64_t other_traffic = 0;
  // Idents of test messages that a sender looked at and found to carry
  // another ident. The hint of a wrong -t names them.
  ident_table other_idents;
  // The messages that drop notices report as dropped, over every notice
  // some sender took. A notice taken by several senders counts once.
  uint64_t notice_dropped = UINT64_MAX;
};

// Accounts for the loss of several senders together. Each sender's own
// accounting is added up, a notice counts once however many senders took
// it, and the kernel drops given are applied once for all of them.
loss_account account_for_fleet(std::span<const sender_result> senders, const read_counts& counts,
                               const loss_given& given);

// Returns the several-sender summary: "lines read", "other traffic", a
// block for each sender ("sender HOST IDENT:" and its counts), the loss of
// all senders together and "overall result: ...". given holds -k and
// --daemon-drops.
std::string format_fleet_summary(std::span<const sender_result> senders, const read_counts& counts,
                                 const loss_given& given);

// Returns the same as one JSON object: the read's counts, "senders" (each
// sender's object as format_json writes it) and the overall result.
std::string format_fleet_json(std::span<const sender_result> senders, const read_counts& counts,
                              const loss_given& given);

// Returns the worst outcome of several senders, or nothing received when
// there are none.
check_outcome fleet_outcome(std::span<const sender_result> senders);

#endif  // SYSLOG_BURST_CHECK_REPORT_SUMMARY_H_
