// Checking several senders in one read of a collector's log.
//
// A fleet is a set of senders, each a host (or any), an ident (or any), the
// tool's report (or none) and its -i value, each with a tally of its own.
// Every line is read once: its HOSTNAME field is looked up in a table of
// the fleet's hosts, and only the senders of that host (and those of any
// host) try the line, each with its own matcher; so a line costs one
// lookup, not a scan of every sender, and equal idents on different hosts
// are told apart. A message line that is no sender's is other traffic, not
// a mismatch. A line counts for the first sender that takes it, those of
// its host before those of any host, each in the order given; a drop
// notice goes to every sender of the host whose daemon wrote it, to be
// settled by each against its run. Memory grows with the
// number of senders, not with the log.
#ifndef SYSLOG_BURST_CHECK_FLEET_H_
#define SYSLOG_BURST_CHECK_FLEET_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/burst_plan.h"
#include "check/check.h"
#include "check/count_line.h"
#include "check/line_matcher.h"
#include "check/tally.h"

// Reads one sender as a senders file or --sender gives it: "HOST IDENT
// REPORT [MAX-IDENTICAL]", words apart by spaces or tabs; "-" for a host
// or ident is any, for a report none. False, with the reason in error,
// for anything else.
bool parse_sender(std::string_view text, check_sender& sender, std::string& error);

// Reads a senders file: one sender a line, blank lines and lines that
// start with '#' left out. False, with "line N: reason" in error.
bool read_senders(std::FILE* in, std::vector<check_sender>& senders, std::string& error);

struct fleet_member {
  check_sender sender;
  // The settings its summary and JSON echo: its ident, report and -i, the
  // -N and -k of the command line.
  check_settings settings;
  line_matcher_ptr matcher;
  message_finder finder;
  burst_plan plan;
  check_tally tally;
  // What its reading carries from line to line.
  scan_state state;
};

struct fleet_check {
  std::vector<std::unique_ptr<fleet_member>> members;
  // The host table: slots hold a member index + 1 of the first member of
  // a host, 0 when free; next chains the members of one host.
  std::vector<uint32_t> slots;
  std::vector<uint32_t> next;
  // Members of any host: they try every line.
  std::vector<uint32_t> any_host;
  // Message lines of no sender, and lines too long to read.
  uint64_t other_traffic = 0;
  uint64_t cut_lines = 0;
};

// Sets up a fleet for settings.senders, their reports read. False, with
// the reason in error ("REPORT: reason"), when a report cannot be read.
bool fleet_start(fleet_check& fleet, const check_settings& settings, std::string& error);

// Reads the lines of in into the fleet's tallies, counting them in lines.
// False on a read error.
bool scan_fleet(std::FILE* in, fleet_check& fleet, uint64_t& lines);

// Settles every member's tally. Call once, after the last line.
void fleet_finish(fleet_check& fleet);

// The members of host (and of any host), by index: for the tests of the table.
std::vector<uint32_t> fleet_members_of(const fleet_check& fleet, std::string_view host);

// The fleet's outcome: ok when every sender's is; otherwise loss, else
// mismatch, else nothing received, as the worst of them.
check_outcome fleet_outcome(const fleet_check& fleet);

// The summary: "lines read", "other traffic", a block for each sender
// ("sender HOST IDENT:" and its summary lines), the loss of all senders
// together and "overall result: ...".
std::string format_fleet_summary(const fleet_check& fleet, uint64_t lines,
                                 const check_settings& settings);

// The same as one JSON object: the counts of the read, "senders" (each
// sender's object as format_json gives it) and the overall result.
std::string format_fleet_json(const fleet_check& fleet, uint64_t lines,
                              const check_settings& settings);

#endif  // SYSLOG_BURST_CHECK_FLEET_H_
