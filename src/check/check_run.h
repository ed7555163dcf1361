// The state the engine keeps while it reads a run. For each sender checked
// it holds the matcher, the plan, the tally and the state its reading
// carries from line to line. It also holds what the senders share: the
// host table, the read's counts and the run's settings. The engine
// (engine.h) fills and reads these; the follower and the tests inspect
// them.
#ifndef SYSLOG_BURST_CHECK_CHECK_RUN_H_
#define SYSLOG_BURST_CHECK_CHECK_RUN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/count_line.h"
#include "check/count/log_runs.h"
#include "check/count/tally.h"
#include "check/count/trace.h"
#include "check/host_table.h"
#include "check/line/line_matcher.h"
#include "check/report/summary.h"
#include "check/settings.h"

struct sender_check {
  check_sender sender;
  line_matcher_ptr matcher;
  message_finder finder;
  burst_plan plan;
  // What its reading carries from line to line. A message of the shortcut
  // sets the state's last fields and run_last_line, which fall in one
  // cache line where the state starts on one; run's first two fields and
  // the tally's first 64 bytes, which it also changes, each take one more.
  alignas(64) scan_state state;
  // run is the run being read: its first line (0 before the sender's first
  // message) and its last message's line so far; run_last_line is that
  // last line's text.
  std::string_view run_last_line;
  run_span run;
  alignas(64) check_tally tally;
  // Its messages in time, for the picture (when the run is traced).
  message_trace trace;
  // Set while its report is still being written and a follower reads it as
  // it grows. A message past what the plan holds so far then waits until
  // more of the report is read.
  bool plan_open = false;
  // The runs of the tool its lines hold (count/log_runs.h).
  log_runs runs;
  // A copy of run_last_line's text, made when the lines' memory moves so
  // the text outlives the buffer it came from.
  std::string run_last_held;
  // With --run=N, run N's tally and trace once that run is over. They are
  // kept here while the later runs are read into tally, so the runs stay
  // apart, and are put back at the end.
  std::unique_ptr<check_tally> chosen_tally;
  message_trace chosen_trace;
};

// What the reading loop looks at of a sender before it reaches the
// sender's record, kept by sender number in one array (check_run's
// reading), four senders to a cache line: a fleet's line costs one miss
// here where a vector of pointers and the flags in each record cost two.
struct sender_reading {
  sender_check* check = nullptr;
  // It has had a line since the lines' memory last moved, and is in
  // check_run's senders_to_hold.
  bool has_lines_to_hold = false;
  // Its notices are told apart by host (the tally's notices.check_hosts,
  // which never changes for a sender), so that its run's first message
  // must note the host.
  bool notes_host = false;
};

struct check_run {
  // Which summary form to write: several senders (--sender, -S), or the
  // one sender of -t, -H, -r and -i.
  bool several = false;
  // The command line's settings record. The run has one copy, read where
  // it is needed (the JSON form, --run, what explains a loss).
  check_settings settings;
  std::vector<std::unique_ptr<sender_check>> senders;
  // Each sender's sender_reading, by index, made with senders and never
  // grown after: its records do not move.
  std::vector<sender_reading> reading;
  // The senders of each host (host_table.h), for a line's HOSTNAME field.
  host_table_ptr hosts;
  // The senders' message finders, by index: what a run of a single sender,
  // the senders of any host and the host table look for a message number
  // with. Reserved for every sender before the first is added, so that it
  // never moves and the table may point into it.
  std::vector<message_finder> finders;
  // Senders of any host: they try every line.
  std::vector<uint32_t> any_host;
  // The senders that have had a line since the lines' memory last moved,
  // each once: what must be held before it moves.
  std::vector<uint32_t> senders_to_hold;
  // Whether some sender names a host, so that lines' hosts are read.
  bool by_host = false;
  // Lines read, those too long to read, and message lines of no sender.
  read_counts counts;
  // Each sender's messages are traced for a picture (--plot).
  bool traced = false;
  // Under --follow: the read of the log chunk being counted, for the
  // latency to the read (count/step_latency.h).
  bool follows = false;
  read_clock chunk_clock;
  // With --since, lines are left out, and counted here, until the first
  // one written at or after the settings' since. since_form_differs is set
  // when a line before it had a time of the other form (classic against
  // RFC 3339); such times are never compared.
  bool since_pending = false;
  uint64_t since_left_out = 0;
  bool since_form_differs = false;
  // An -i whose plan the one sender's copies may fit (note_identical_fit),
  // for the summary's hint. checked means a second reading found the
  // copies as sent with it.
  bool has_identical_fit = false;
  int32_t identical_fit = 0;
  bool identical_fit_checked = false;
  // The plan's runs never start again, so any higher -i sends the same.
  bool identical_fit_or_higher = false;
};

#endif  // SYSLOG_BURST_CHECK_CHECK_RUN_H_
