// Counts to text and JSON: the summary lines a person reads and the JSON
// object a script reads, for one sender or for several read at once, and
// the accounting of a loss by what the daemon and the kernel said.
//
// Everything here reads tallies and never changes them. The one-sender
// and the several-sender forms are built from the same pieces, so that a
// sender's block reads the same in both.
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

// How a sender was checked, as its summary and JSON show it, and what the
// command line gave to explain a loss.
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

// What the command line gave to explain checked's loss (nothing when it
// names no record).
const loss_given& loss_of(const sender_checked& checked);

// What the daemon's notices, the daemon's statistics and the kernel drops
// given account for of the missing messages, in that order, and what is
// left.
// unknown: some of the rest may be accounted for by drop notices that no
// one can tell the run's or another sender's (unaccounted is then the most
// that is left).
struct loss_account {
  uint64_t by_notices = 0;
  uint64_t by_statistics = 0;
  uint64_t by_kernel = 0;
  uint64_t unaccounted = 0;
  bool unknown = false;
  // Why it is unknown: notices settled neither way, statistics left out.
  bool unsettled = false;
  bool statistics_left_out = false;
  // Some of what is not accounted for is put down to a rate limit's last
  // window, whose count the daemon never wrote: its size is unknown.
  bool rate_limited = false;
};
loss_account account_for_loss(const check_tally& tally, const sender_checked& checked);

// The version of the JSON object's form, its "format" key: raised when a
// key changes meaning or goes; new keys may come without it.
constexpr int json_format_version = 1;

// One sender's summary lines, each ending in a newline: "lines read", the
// sender's counts, the hints' lines (hints.h) and "result: ...".
std::string format_summary(const check_tally& tally, uint64_t lines,
                           const sender_checked& checked = sender_checked{},
                           const run_hints& hints = run_hints{});

// The same as one JSON object and a newline, with what it was checked
// with and the hints' object. Every key is always there (null for a number
// that is not known).
std::string format_json(const check_tally& tally, uint64_t lines, const sender_checked& checked,
                        const run_hints& hints = run_hints{});

// One sender of several, as the several-sender forms show it: its host and
// ident as given ("-" for any) and its tally.
struct sender_result {
  std::string_view host;
  std::string_view tag;
  const check_tally* tally = nullptr;
  sender_checked checked;
};

// What one read of the logs saw besides the senders' own counts.
struct read_counts {
  uint64_t lines = 0;
  uint64_t cut_lines = 0;
  // Message lines of no sender.
  uint64_t other_traffic = 0;
  // The idents of the test messages that a sender tried and found of
  // another ident, for the hint of a wrong -t.
  ident_table other_idents;
  // What the drop notices that some sender took give as dropped, each
  // notice once however many senders took it.
  uint64_t notice_dropped = UINT64_MAX;
};

// The loss of several senders together: each sender's own accounting
// added up, a notice counted once however many senders took it, and the
// kernel drops given once for them all.
loss_account account_for_fleet(std::span<const sender_result> senders, const read_counts& counts,
                               const loss_given& given);

// The several-sender summary: "lines read", "other traffic", a block for
// each sender ("sender HOST IDENT:" and its counts), the loss of all senders
// together and "overall result: ...". given holds -k and --daemon-drops.
std::string format_fleet_summary(std::span<const sender_result> senders, const read_counts& counts,
                                 const loss_given& given);

// The same as one JSON object: the counts of the read, "senders" (each
// sender's object as format_json gives it) and the overall result.
std::string format_fleet_json(std::span<const sender_result> senders, const read_counts& counts,
                              const loss_given& given);

// The worst outcome of several senders (nothing received for none).
check_outcome fleet_outcome(std::span<const sender_result> senders);

#endif  // SYSLOG_BURST_CHECK_REPORT_SUMMARY_H_
