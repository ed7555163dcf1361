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
#include <string>
#include <string_view>
#include <vector>

#include "check/check_run.h"
#include "check/count/burst_plan.h"
#include "check/read/line_splitter.h"
#include "check/report/outcome.h"
#include "check/report/ramp_plot.h"
#include "check/settings.h"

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
// One line at a time, with the same handling of a line as read_log's (a
// follower counts its bytes with count_log_lines below, which cuts them
// into lines first). classify_log_line gives what the shortcut finds of a
// line, for count_log_line and line_waits_for_report; a line's memory
// must stay valid until log_lines_moved is called.
int64_t classify_log_line(const check_run& run, std::string_view line);
void count_log_line(check_run& run, std::string_view line, int64_t value);
void log_lines_moved(check_run& run);

// Whether a line must wait before it is counted: a message of a sender
// whose report is still open (plan_open) with a number at or past where
// its plan leaves off so far, or any message of one while its plan has
// no burst yet; counted then, it could be taken for another burst than
// the finished report makes it.
bool line_waits_for_report(const check_run& run, std::string_view line, int64_t value);

// Counts the lines of bytes as read_log does, cut as every reader cuts
// them (read/line_splitter.h; cutter carries the cutting from one call to
// the next, over the caller's buffer), up to the first line that must wait
// (line_waits_for_report): the result then says it stopped, the line being
// the first of the bytes not used. at_end: bytes end the stream, so that
// its last line needs no newline. The lines' memory as count_log_line's.
cut_result count_log_lines(check_run& run, line_cutter& cutter, std::string_view bytes,
                           bool at_end = false);

// The plan of the sender at index sender has grown (its report was read
// further): its tally and times take the bursts added.
void plan_grew(check_run& run, size_t sender);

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
