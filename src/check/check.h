// syslog-burst-check: what a syslog receiver really got from syslog-burst.
//
// The checker reads a receiver's output (daemon log files, journalctl output,
// raw datagrams one per line), takes the "test message N" lines of one ident
// or of all, expands repeat-reduction lines into the copies they stand for and
// counts the daemon's drop notices. Given the tool's own report lines it
// compares the arrivals with exactly what was sent (a burst the run did not
// live to report included); without them it checks what the numbers show.
// It streams: memory does not grow with the input, and a line longer than
// max_line_length is only counted, as a cut line.
#ifndef SYSLOG_BURST_CHECK_CHECK_H_
#define SYSLOG_BURST_CHECK_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/burst_plan.h"
#include "check/tally.h"

// One sender of several checked in one read.
struct check_sender {
  // Its host, the lines' HOSTNAME field; any_host: lines of every host.
  std::string host;
  bool any_host = false;
  // Its ident; any_tag: lines of every ident.
  std::string tag;
  bool any_tag = false;
  // The tool's standard output of its run; has_report false: none.
  std::string report;
  bool has_report = false;
  // The -i value its run had.
  int32_t max_identical = 0;
};

struct check_settings {
  // Only lines of this ident count; nullptr: lines of any ident.
  const char* tag = nullptr;
  // The tool's standard output to compare with; nullptr: check the numbers alone.
  const char* report = nullptr;
  // The -i value the tool ran with.
  int32_t max_identical = 0;
  // Print one JSON object instead of the summary lines.
  bool json = false;
  // Senders whose drop notices are the run's besides those the log ties to
  // it: pids, units (load.service) or a daemon's inputs (imjournal).
  std::vector<std::string> notices_of;
  // Messages dropped where no daemon logs it (the kernel's receive-buffer
  // errors), given by the user to explain the loss; has_kernel_drops: given.
  uint64_t kernel_drops = 0;
  bool has_kernel_drops = false;
  // Only lines of this host (the HOSTNAME field) count; nullptr: any host.
  const char* host = nullptr;
  // Several senders checked at once (--sender, --senders); empty: the one
  // that -H, -t, -r and -i give.
  std::vector<check_sender> senders;
};

// Lines longer than this are cut lines: counted, never read as messages,
// repeat lines or drop notices.
constexpr size_t max_line_length = size_t{1} << 20;

// Exit statuses.
constexpr int check_ok = 0;
constexpr int check_mismatch = 1;
constexpr int check_error = 2;

// Reads check_settings from argv with getopt_long: "t:r:i:jN:k:" and the
// long forms --tag, --report, --max-identical, --json, --notices-of and
// --kernel-drops; operands are left at
// argv[optind...]. --help prints the usage and the options on standard
// output, --version "syslog-burst-check VERSION", and both exit with
// check_ok. Exits with check_error, after getopt's diagnostic and the usage
// line on standard error, on a bad option.
check_settings read_check_options(int argc, char** argv);

// Reads the lines of in into tally, counting them in lines. False on a read error.
bool scan_stream(std::FILE* in, const check_settings& settings, check_tally& tally,
                 uint64_t& lines);

// Builds the plan from a report stream. On a bad report returns false and
// sets error to the reason.
bool read_report(std::FILE* in, int32_t max_identical, burst_plan& plan, std::string& error);

// What the daemon's notices and the kernel drops given account for of the
// missing messages, and what is left.
struct loss_account {
  uint64_t by_notices = 0;
  uint64_t by_kernel = 0;
  uint64_t unaccounted = 0;
};
loss_account account_for_loss(const check_tally& tally, const check_settings& settings);

// The human summary lines, each ending in a newline.
std::string format_summary(const check_tally& tally, uint64_t lines,
                           const check_settings& settings = check_settings{});

// The version of the JSON object's form, its "format" key: raised when a
// key changes meaning or goes; new keys may come without it.
constexpr int json_format_version = 1;

// The same as one JSON object and a newline, with the settings it ran with.
// Every key is always there (null for a number that is not known). Strings
// are escaped as JSON needs; a byte that is no part of well-formed UTF-8 is
// written as \u00XX, the code point of the same value.
std::string format_json(const check_tally& tally, uint64_t lines, const check_settings& settings);

// What the comparison found.
enum class check_outcome { ok, loss, mismatch, nothing_received };
check_outcome check_outcome_of(const check_tally& tally);

// An outcome's name: "ok", "loss", "mismatch" or "nothing received", and
// with token "nothing_received" for the last, one word as the JSON has it.
const char* outcome_name(check_outcome outcome, bool token);

// What the summary calls the outcome: "ok", "loss", "mismatch" or "nothing received".
const char* check_result(const check_tally& tally);

// The same as the JSON gives it, one word: "ok", "loss", "mismatch" or
// "nothing_received".
const char* check_result_token(const check_tally& tally);

// Appends text to out as a JSON string, or null for nullptr, escaped as
// format_json escapes.
void append_json_string(std::string& out, const char* text);

#endif  // SYSLOG_BURST_CHECK_CHECK_H_
