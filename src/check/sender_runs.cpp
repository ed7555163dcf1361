#include "check/sender_runs.h"

#include <memory>
#include <utility>

#include "check/count/saturated.h"
#include "check/line/line_time.h"
#include "check/line/log_line.h"

namespace {

// Ends the run being read at the sender's last message so far.
void close_run(sender_check& s) {
  s.run.last_time = time_of_line(s.run_last_line);
  if (s.runs.kept.size() < max_runs_kept)
    s.runs.kept.push_back(s.run);
}

}  // namespace

line_time time_of_line(std::string_view line) {
  line_time lt = read_line_time(without_octet_count(line));
  if (lt.resolution == time_resolution::none && !line.empty() && line.front() == '{') {
    const std::string_view realtime = parse_log_line(line).realtime;
    if (!realtime.empty())
      lt = read_journal_time(realtime);
  }
  return lt;
}

void start_sender_tally(const check_run& r, sender_check& s) {
  const check_sender& c = s.sender;
  tally_start(s.tally, c.has_report ? &s.plan : nullptr, run_cycle_of(c.max_identical));
  s.tally.latency.read = r.follows ? &r.chunk_clock : nullptr;
  s.tally.latency.seconds.active = r.traced;
  if (r.traced)
    trace_start(s.trace, c.has_report ? &s.plan : nullptr);
  s.tally.notices.any_sender = c.any_tag;
  s.tally.notices.named = r.settings.loss.notices_of;
  // For a run on any host, of one ident or any, a notice belongs to it only
  // when it comes from a host the run's messages come from.
  s.tally.notices.check_hosts = c.any_host;
}

void open_first_run(sender_check& s, std::string_view line, uint64_t at) {
  s.runs.count = 1;
  s.run = run_span{};
  s.run.first_line = at;
  s.run.first_time = time_of_line(line);
}

void start_next_run(const check_run& r, sender_check& s, std::string_view line, uint64_t at) {
  close_run(s);
  s.runs.count = saturated_sum(s.runs.count, 1);
  s.run = run_span{};
  s.run.first_line = at;
  s.run.first_time = time_of_line(line);
  const int64_t chosen = s.runs.chosen;
  if (chosen == every_run)
    return;
  if (chosen > 0 && s.runs.count - 1 == static_cast<uint64_t>(chosen)) {
    s.chosen_tally = std::make_unique<check_tally>(std::move(s.tally));
    times_hold(s.chosen_tally->times);
    if (r.traced) {
      s.chosen_trace = std::move(s.trace);
      trace_hold(s.chosen_trace);
    }
  }
  start_sender_tally(r, s);
}

void choose_run(const check_run& r, sender_check& s) {
  if (s.run.first_line != 0)
    close_run(s);
  log_runs& runs = s.runs;
  if (runs.chosen == last_run) {
    runs.counted = runs.count;
  } else if (runs.chosen > 0) {
    const auto chosen = static_cast<uint64_t>(runs.chosen);
    if (s.chosen_tally != nullptr) {
      s.tally = std::move(*s.chosen_tally);
      s.chosen_tally.reset();
      if (r.traced)
        s.trace = std::move(s.chosen_trace);
      runs.counted = chosen;
    } else if (runs.count == chosen) {
      runs.counted = chosen;
    } else {
      // There is no such run, so nothing of the log is counted.
      start_sender_tally(r, s);
      runs.counted = 0;
    }
  }
  runs.lines_left_out = r.since_left_out;
  runs.since_form_differs = r.since_form_differs;
  s.tally.runs = runs;
}
