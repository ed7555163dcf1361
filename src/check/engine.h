// The reading engine. It reads every log once for all the senders checked.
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
#include <string>
#include <string_view>
#include <vector>

#include "check/check_run.h"
#include "check/count/burst_plan.h"
#include "check/read/line_splitter.h"
#include "check/report/outcome.h"
#include "check/report/ramp_plot.h"
#include "check/settings.h"

// Returns the senders a command line checks: those of --sender and -S, or
// else the one sender that -H, -t, -r and -i give.
std::vector<check_sender> senders_of(const check_settings& settings);

// Prepares run for the senders of settings (senders_of). plans holds each
// sender's plan, in order, read from its report; it is ignored for a
// sender without one.
void start_check(check_run& run, const check_settings& settings, std::vector<burst_plan> plans);

// Reads the lines of in into the senders' tallies. Returns false on a read
// error.
bool read_log(std::FILE* in, check_run& run);

// Reads the lines of in only for drop notices, into the senders' books.
// in is a log beside the one with the run's messages, such as the journal
// that forwards to a syslog daemon. The run's messages in it only tell
// who the run is (pids, units, hosts), and its lines are not counted as
// the read's. Returns false on a read error.
bool read_notices(std::FILE* in, check_run& run);
// Reads line at of a notices file as read_notices does, one line at a time
// beside the log, as a follower does. The state the log's reading carries
// from line to line is left as it was.
void count_notice_line(check_run& run, std::string_view line, uint64_t at);
// Count the log one line at a time, handling each line as read_log does.
// (A follower counts its bytes with count_log_lines below, which cuts them
// into lines first.) classify_log_line returns what the shortcut finds in
// a line, which count_log_line and line_waits_for_report take. A line's
// memory must stay valid until log_lines_moved is called.
int64_t classify_log_line(const check_run& run, std::string_view line);
void count_log_line(check_run& run, std::string_view line, int64_t value);
void log_lines_moved(check_run& run);

// Returns whether a line must wait before it is counted. It must when it
// is a message of a sender whose report is still open (plan_open) and its
// number is at or past where the plan ends so far, or when that plan has
// no burst yet. Counted too early, it could be put in another burst than
// the finished report gives it.
bool line_waits_for_report(const check_run& run, std::string_view line, int64_t value);

// Counts the lines in bytes as read_log does, cut into lines as every
// reader cuts them (read/line_splitter.h). cutter carries the cutting from
// one call to the next over the caller's buffer. Counting stops at the
// first line that must wait (line_waits_for_report); the result then says
// it stopped, and that line is the first of the bytes not used. at_end
// says bytes end the stream, so its last line needs no newline. The lines'
// memory must stay valid as for count_log_line.
cut_result count_log_lines(check_run& run, line_cutter& cutter, std::string_view bytes,
                           bool at_end = false);

// Called when the plan of the sender at index sender has grown because its
// report was read further. Its tally and times take in the added bursts.
void plan_grew(check_run& run, size_t sender);

// Settles every sender's tally. Call once, after the last log.
void finish_check(check_run& run);

// Returns up to three -i values that another reading of the logs may find
// the run's copies fit exactly. Call it after finish_check. Values are
// given only for a run of one sender, checked against its report, that
// came out wrong although as many messages came as were sent and their
// numbers end where each value's plan ends. Empty for any other run.
std::vector<int32_t> identical_candidates(const check_run& run);

// Returns whether the one sender's copies came as sent: something was
// received, and nothing is missing, duplicated, unexpected or out of
// order.
bool copies_as_sent(const check_run& run);

// Records that the run's copies fit -i value, for the summary's hint.
// checked means a reading with value found them as sent. Otherwise value
// is identical_candidates' first, because the logs could not be read
// again.
void note_identical_fit(check_run& run, int32_t value, bool checked);

// Returns the indexes of the senders of host and of any host. The table's
// tests use it.
std::vector<uint32_t> senders_of_host(const check_run& run, std::string_view host);

// Returns the run's outcome: the worst of the senders' outcomes, so ok only
// when every sender's is ok.
check_outcome run_outcome(const check_run& run);

// Returns the summary lines, or the JSON object, in the run's form.
std::string run_summary(const check_run& run);

// Returns the picture of a traced run as an SVG document (report/plot.h).
// A run whose every report is a ramp's gets report/ramp_plot.h's picture
// instead. Call it after finish_check.
std::string run_plot(const check_run& run);

// The figures of the ramp's picture (report/ramp_figures.h) of a run whose
// every sender's report is a ramp's (several summed step by step), after
// finish_check: what run_plot draws for it, and, of one sender, what the
// ramp draws from its own reading. False, figures untouched, for any
// other run.
bool run_ramp_figures(const check_run& run, ramp_plot_figures& figures);

#endif  // SYSLOG_BURST_CHECK_ENGINE_H_
