// The one reading engine: every log read once for every sender checked.
//
// One sender is a fleet of one. Each sender is a host (or any), an ident
// (or any), the plan of what it sent (or none) and its -i value, with a
// tally of its own. Every line is read once: when some sender names a
// host, the line's HOSTNAME field is looked up in a table of the senders'
// hosts, and only the senders of that host (and those of any host) try the
// line, each with its own matcher; so a line costs one lookup, not a scan
// of every sender, and equal idents on different hosts are told apart.
// When no sender names a host, no line's host is read at all. A message
// line that is no sender's is other traffic, not a mismatch. A line counts
// for the first sender that takes it, those of its host before those of
// any host, each in the order given; a drop notice goes to every sender of
// the host whose daemon wrote it, to be settled by each against its run.
// A sender's lines may hold several runs of the tool, one after another
// (tally_run_restarts tells where one starts): each run's place is kept
// (count/log_runs.h), and its lines are counted together with the others'
// (never ok), or, with --run, the chosen run's alone into a tally of its
// own; --since leaves out every line before a time.
// Memory grows with the number of senders, not with the log.
//
// The engine opens nothing: main hands it the plans read from the reports
// and the streams of the logs, and prints what it gives back.
#ifndef SYSLOG_BURST_CHECK_ENGINE_H_
#define SYSLOG_BURST_CHECK_ENGINE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/count/burst_plan.h"
#include "check/count/count_line.h"
#include "check/count/log_runs.h"
#include "check/count/tally.h"
#include "check/count/trace.h"
#include "check/line/line_matcher.h"
#include "check/report/outcome.h"
#include "check/report/ramp_plot.h"
#include "check/report/summary.h"
#include "check/settings.h"

struct sender_check {
  check_sender sender;
  line_matcher_ptr matcher;
  message_finder finder;
  burst_plan plan;
  check_tally tally;
  // What its reading carries from line to line.
  scan_state state;
  // Its messages in time, for the picture (when the run is traced).
  message_trace trace;
  // Its report is still being written (a follower reads it as it grows):
  // a message past what the plan holds so far waits for more of it.
  bool plan_open = false;
  // It has had a line since the lines' memory last moved (in
  // check_run's touched).
  bool touched = false;
  // The runs of the tool its lines hold (count/log_runs.h), and the run
  // being read: its first line (0 before the sender's first message) and
  // its last message's line so far, that line's text a copy of its own
  // once the lines' memory moves.
  log_runs runs;
  run_span run;
  std::string_view run_last_line;
  std::string run_last_held;
  // --run=N once run N is over: its tally and trace, kept while the runs
  // after it are read into tally (to be told apart), put back at the end.
  std::unique_ptr<check_tally> chosen_tally;
  message_trace chosen_trace;
};

struct check_run {
  // The summary's form: several senders (--sender, -S), or the one of -t,
  // -H, -r and -i.
  bool several = false;
  bool json = false;
  std::vector<std::unique_ptr<sender_check>> senders;
  // The host table, open addressing over the senders' hosts: a slot holds
  // a host's key (host_key in engine.cpp), its first sender's index + 1 (0
  // when free) and that sender's finder; next chains the senders of one
  // host. A host's slot is found from the top host_shift bits of its key's
  // hash, the probe wrapping at host_mask.
  struct host_slot {
    uint64_t words[2] = {};
    const message_finder* finder = nullptr;
    uint32_t first = 0;
  };
  std::vector<host_slot> slots;
  int host_shift = 64;
  size_t host_mask = 0;
  std::vector<uint32_t> next;
  // The senders' message finders, by index, side by side: what the
  // lookup of a line's host leads to first.
  std::vector<message_finder> finders;
  // Senders of any host: they try every line.
  std::vector<uint32_t> any_host;
  // The senders that have had a line since the lines' memory last moved,
  // each once: what must be held before it moves.
  std::vector<sender_check*> touched;
  // Whether some sender names a host, so that lines' hosts are read.
  bool by_host = false;
  // -N, -k and --daemon-drops, for every sender.
  std::vector<std::string> notices_of;
  bool has_kernel_drops = false;
  uint64_t kernel_drops = 0;
  bool has_daemon_drops = false;
  uint64_t daemon_drops = 0;
  // Lines read, those too long to read, and message lines of no sender.
  read_counts counts;
  // Each sender's messages are traced for a picture (--plot).
  bool traced = false;
  // Under --follow (follows): the read of the chunk of the log being
  // counted, for the latency to the read (count/step_latency.h).
  bool follows = false;
  read_clock chunk_clock;
  // --since: lines are left out, and counted here, until the first one
  // written at or after since; since_form_differs: a line before it had a
  // time of the other form (classic against RFC 3339), never compared.
  bool since_pending = false;
  line_time since;
  uint64_t since_left_out = 0;
  bool since_form_differs = false;
  // --run as given, for the JSON's settings; has_run: given.
  bool has_run = false;
  std::string run_text;
  // An -i whose plan the one sender's copies may fit (note_identical_fit),
  // for the summary's hint; checked: a second reading found them as sent.
  bool has_identical_fit = false;
  int32_t identical_fit = 0;
  bool identical_fit_checked = false;
  // Its runs never start again: any higher -i sends the same.
  bool identical_fit_or_higher = false;
};

// The senders a command line checks: those of --sender and -S, or else
// the one that -H, -t, -r and -i give.
std::vector<check_sender> senders_of(const check_settings& settings);

// Prepares run for the senders of settings (senders_of). plans holds, for
// each of them in order, its plan read from its report (ignored for a
// sender without one).
void start_check(check_run& run, const check_settings& settings, std::vector<burst_plan> plans);

// Reads the lines of in into the senders' tallies. False on a read error.
bool read_log(std::FILE* in, check_run& run);

// Reads the lines of in for drop notices alone, into the senders' books
// (a log beside the one of the run's messages: the journal that forwards
// to a syslog daemon); its messages of the run only tell who the run is
// (pids, units, hosts). Its lines are not the read's. False on a read error.
bool read_notices(std::FILE* in, check_run& run);
// Line at of a notices file, read as read_notices reads it, a line at a
// time beside the log (as a follower does): what the log's reading carries
// from line to line is left as it was.
void count_notice_line(check_run& run, std::string_view line, uint64_t at);
// Reading a log a line at a time, as a follower does (follow.h), with the
// same handling of a line as read_log's. classify_log_line gives what the
// shortcut finds of a line, for count_log_line and line_waits_for_report;
// a line's memory stays valid until log_lines_moved is called.
int64_t classify_log_line(const check_run& run, std::string_view line);
void count_log_line(check_run& run, std::string_view line, int64_t value);
void count_cut_log_line(check_run& run);
void log_lines_moved(check_run& run);

// Whether a line must wait before it is counted: a message of a sender
// whose report is still open (plan_open) with a number at or past where
// its plan leaves off so far, or any message of one while its plan has
// no burst yet; counted then, it could be taken for another burst than
// the finished report makes it.
bool line_waits_for_report(const check_run& run, std::string_view line, int64_t value);

struct counted_lines {
  // Bytes of the lines counted, each with its newline.
  size_t bytes = 0;
  // Whether counting stopped at a line that must wait
  // (line_waits_for_report), the first of the bytes not counted.
  bool held = false;
};

// Counts the complete lines at the start of bytes as count_log_line
// does, each classified as classify_log_line does (a line longer than
// max_line_length counted as a cut one), up to the first that must wait;
// a line not yet ended is left. The lines' memory as count_log_line's.
counted_lines count_log_lines(check_run& run, std::string_view bytes);

// Sender index i's plan has grown (its report read further): its tally
// and times take the bursts added.
void plan_grew(check_run& run, size_t i);

// Settles every sender's tally. Call once, after the last log.
void finish_check(check_run& run);

// The -i values (at most three) another reading of the logs may find the
// run's copies fit exactly with, after finish_check: for a run of one
// sender checked against its report that came out wrong, though as many
// messages came as it sent and their numbers end where the plan of each
// of these -i values ends. Empty for any other run.
std::vector<int32_t> identical_candidates(const check_run& run);

// Whether the one sender's copies came as sent: nothing missing,
// duplicated, unexpected or out of order, and something received.
bool copies_as_sent(const check_run& run);

// The run's copies fit -i value: checked, a reading with it found them as
// sent; otherwise value is identical_candidates' first, the logs could not
// be read again. The summary says so.
void note_identical_fit(check_run& run, int32_t value, bool checked);

// The senders of host (and of any host), by index: for the tests of the table.
std::vector<uint32_t> senders_of_host(const check_run& run, std::string_view host);

// The run's outcome: ok when every sender's is; otherwise loss, else
// mismatch, else nothing received, as the worst of them.
check_outcome run_outcome(const check_run& run);

// The summary lines, or the JSON object, in the run's form.
std::string run_summary(const check_run& run);

// The picture of the run, an SVG document (report/plot.h; a run whose
// every report is a ramp's gets report/ramp_plot.h's): of a traced
// run after finish_check, from whatever reading came before it.
std::string run_plot(const check_run& run);

// The figures of the ramp's picture (report/ramp_figures.h) of a run whose
// every sender's report is a ramp's (several summed step by step), after
// finish_check: what run_plot draws for it, and, of one sender, what the
// ramp draws from its own reading. False, figures untouched, for any
// other run.
bool run_ramp_figures(const check_run& run, ramp_plot_figures& figures);

#endif  // SYSLOG_BURST_CHECK_ENGINE_H_
