// The follower's loop: each pass reads what the reports, the log and the
// notices files hold now, settles what it can, and waits for more; at the
// end, the notices are read to their end and the last line counted.
#include "check/follow.h"
#include "check/follower.h"

bool follower::print(const std::string& text) {
  if (status_shown_ && output_.status) {
    output_.status("");
    status_shown_ = false;
  }
  if (!output_.print(text))
    print_failed_ = true;
  return !print_failed_;
}

void follower::say_unread() {
  if (!output_.note)
    return;
  const auto say = [this](followed_file* file, const std::string& name) {
    const uint64_t left = follow_unread(file);
    if (left > 0) {
      output_.note("stopped before reading " + std::to_string(left) + " bytes of " + name +
                   " (not counted)");
    }
  };
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i].file != nullptr && !reports_[i].complete)
      say(reports_[i].file, reports_[i].name);
  }
  for (size_t i = current_; i < in_.logs.size(); ++i)
    say(in_.logs[i], in_.log_names[i]);
  for (const notices_follow& n : notices_)
    say(n.file, n.name);
}

std::string follower::follow() {
  if (options_.catch_signals)
    catch_stop_signals();
  now_ = monotonic_milliseconds();
  reports_.resize(run_.senders.size());
  senders_.resize(run_.senders.size());
  for (size_t i = 0; i < run_.senders.size(); ++i) {
    reports_[i].file = i < in_.reports.size() ? in_.reports[i] : nullptr;
    reports_[i].name = i < in_.report_names.size() ? in_.report_names[i] : "";
    reports_[i].grew_at = now_;
    run_.senders[i]->plan_open = reports_[i].file != nullptr;
    senders_[i].received_at = now_;
  }
  notices_.resize(in_.notices.size());
  for (size_t i = 0; i < in_.notices.size(); ++i) {
    notices_[i].file = in_.notices[i];
    notices_[i].name = i < in_.notice_names.size() ? in_.notice_names[i] : "";
  }
  buffer_.grow(log_buffer_size);
  // Each line of the log is given the read of its chunk.
  run_.follows = true;
  for (const auto& s : run_.senders)
    s->tally.latency.read = &run_.chunk_clock;
  last_clock_ = wall_now();
  log_grew_at_ = now_;
  rate_at_ = now_;
  std::vector<followed_file*> watched = in_.logs;
  watched.insert(watched.end(), in_.reports.begin(), in_.reports.end());
  watched.insert(watched.end(), in_.notices.begin(), in_.notices.end());
  const std::span<followed_file* const> reports(in_.reports);
  std::string error;
  bool interrupted = false;
  bool ended = false;
  for (;;) {
    if (stop_requested()) {
      interrupted = true;
      break;
    }
    if (options_.ended && options_.ended()) {
      ended = interrupted = true;
      break;
    }
    now_ = monotonic_milliseconds();
    bool moved = false;
    pass_bytes_ = 0;
    if (!read_reports(moved, error) || !read_log(moved, error) || !read_notices(error))
      break;
    if (stop_requested())
      continue;
    now_ = monotonic_milliseconds();
    settle(false);
    if (print_failed_)
      break;
    draw_status(false);
    if (done(moved))
      break;
    if (!moved && notices_behind_)
      continue;
    if (!moved && held_ && !reads_on_while_held())
      follow_wait(reports, longest_wait_ms);
    else if (!moved)
      follow_wait(watched, longest_wait_ms);
    else if (pass_bytes_ < batch_bytes)
      follow_pause(batch_ms);
  }
  if (!error.empty() || print_failed_) {
    if (status_shown_ && output_.status)
      output_.status("");
    return print_failed_ ? "cannot write the burst lines" : error;
  }
  // The notices that came before the end count, all of them: read to the
  // end they have now (a stop ends that too).
  if (!interrupted) {
    do {
      if (!read_notices(error))
        break;
    } while (notices_behind_ && !stop_requested());
    interrupted = stop_requested();
  }
  if (!error.empty()) {
    if (status_shown_ && output_.status)
      output_.status("");
    return error;
  }
  for (notices_follow& n : notices_)
    end_notice_line(n);
  // What is left is counted against the plans as they are.
  for (const auto& s : run_.senders)
    s->plan_open = false;
  if (!log_ended_)
    flush_partial();
  if (!interrupted)
    settle(true);
  if (status_shown_ && output_.status)
    output_.status("");
  if (interrupted && !ended)
    say_unread();
  finish_check(run_);
  return print_failed_ ? "cannot write the burst lines" : "";
}

std::string follow_logs(check_run& run, const follow_inputs& inputs, const follow_options& options,
                        const follow_output& output) {
  follower f(run, inputs, options, output);
  return f.follow();
}
