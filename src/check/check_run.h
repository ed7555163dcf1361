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
  // What its reading carries from line to line.
  scan_state state;
  // Set when the sender has had a line since the lines' memory last moved;
  // the sender is then in check_run's senders_to_hold. This flag, run and
  // run_last_line sit between the end of state and the start of tally,
  // which every message changes, so a message touches one cache line.
  // run is the run being read: its first line (0 before the sender's
  // first message) and its last message's line so far. run_last_line is
  // that last line's text.
  bool has_lines_to_hold = false;
  run_span run;
  std::string_view run_last_line;
  check_tally tally;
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

struct check_run {
  // Which summary form to write: several senders (--sender, -S), or the
  // one sender of -t, -H, -r and -i.
  bool several = false;
  // The command line's settings record. The run has one copy, read where
  // it is needed (the JSON form, --run, what explains a loss).
  check_settings settings;
  std::vector<std::unique_ptr<sender_check>> senders;
  // The senders of each host (host_table.h), for a line's HOSTNAME field.
  host_table_ptr hosts;
  // The senders' message finders, by index. A single sender, and the
  // senders of any host, use them to look for a message number.
  std::vector<message_finder> finders;
  // Senders of any host: they try every line.
  std::vector<uint32_t> any_host;
  // The senders that have had a line since the lines' memory last moved,
  // each listed once. Their lines must be held before it moves again.
  std::vector<sender_check*> senders_to_hold;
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
