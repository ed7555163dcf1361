// The checker's settings record and its exit statuses. The options
// (options.h) fill the record from the command line; the reading engine
// (engine.h) and main read it.
#ifndef SYSLOG_BURST_CHECK_SETTINGS_H_
#define SYSLOG_BURST_CHECK_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/line/line_time.h"
#include "check/report/loss_given.h"

// One sender of several checked in one read.
struct check_sender {
  // Its host, matched against the lines' HOSTNAME field. any_host means
  // lines of every host.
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

// Returns the sender's host and ident as the several-sender forms show
// them, with "-" for any. The views point into sender.
inline std::string_view shown_host(const check_sender& sender) {
  return sender.any_host ? std::string_view("-") : std::string_view(sender.host);
}
inline std::string_view shown_tag(const check_sender& sender) {
  return sender.any_tag ? std::string_view("-") : std::string_view(sender.tag);
}

// Returns the sender's ident as a matcher and the summary take it, or
// nullptr for any ident.
inline const char* tag_or_null(const check_sender& sender) {
  return sender.any_tag ? nullptr : sender.tag.c_str();
}

struct check_settings {
  // Only lines of this ident count; nullptr: lines of any ident.
  const char* tag = nullptr;
  // The tool's standard output to compare with; nullptr: check the numbers alone.
  const char* report = nullptr;
  // The -i value the tool ran with.
  int32_t max_identical = 0;
  // Print one JSON object instead of the summary lines.
  bool json = false;
  // What the command line gave to explain a loss (-N, -k, --daemon-drops).
  loss_given loss;
  // -U: also name the unit this checker runs in. That is the unit of the
  // shell the tool ran from, which journalctl's short forms do not show.
  bool notices_of_own_unit = false;
  // Logs read for drop notices alone (--notices-from): the journal, beside
  // the file of the syslog daemon it forwards to.
  std::vector<std::string> notices_from;
  // Only lines of this host (the HOSTNAME field) count; nullptr: any host.
  const char* host = nullptr;
  // Several senders checked at once (--sender, --senders); empty: the one
  // that -H, -t, -r and -i give.
  std::vector<check_sender> senders;
  // Write a picture of the run (an SVG) to this file. nullptr means no
  // picture.
  const char* plot = nullptr;
  // --follow: read the logs and reports as they are written, and settle a
  // burst once nothing of it has come for settle_ms. progress shows a
  // status line on standard error while it is a terminal.
  bool follow = false;
  int64_t settle_ms = 2000;
  bool progress = true;
  // --run: which run of the tool to count when a log holds several of a
  // sender. It is every_run (the default: all together, never ok),
  // last_run or a run's number from 1 (count/log_runs.h). run_text is the
  // option as given.
  int64_t run = 0;
  const char* run_text = nullptr;
  // --since: leave out every line before the first one written at or
  // after this time. since_text is the option as given; nullptr means none.
  const char* since_text = nullptr;
  line_time since;
};

#endif  // SYSLOG_BURST_CHECK_SETTINGS_H_
