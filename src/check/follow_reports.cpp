// The follower's reports and notices files: read as they grow, a report's
// lines growing its sender's plan, a notices file's lines read for drop
// notices.
#include "check/count/report_reading.h"
#include "check/follower.h"
#include "check/line/line_time.h"

bool follower::report_line(size_t sender, std::string_view line, std::string& error) {
  report_follow& r = reports_[sender];
  sender_check& s = *run_.senders[sender];
  const size_t had = s.plan.bursts.size();
  const bool continued = s.plan.continues;
  if (!read_report_line(r.reader, s.plan, line)) {
    error = r.name + ": " + r.reader.error;
    return false;
  }
  if (s.plan.bursts.size() == had && s.plan.continues == continued)
    return true;
  char classic[16];
  int64_t classic_time = INT64_MIN;
  if (local_classic_time(classic))
    classic_time = read_line_time(std::string_view(classic, 15)).microseconds;
  const int64_t wall = wall_microseconds();
  while (r.came_at.size() < s.plan.bursts.size()) {
    r.came_at.push_back(now_);
    r.came_wall.push_back(wall);
    r.came_classic.push_back(classic_time);
  }
  plan_grew(run_, sender);
  return true;
}

bool follower::close_report(size_t sender, std::string& error) {
  report_follow& r = reports_[sender];
  if (!end_feed(
          r.lines, [&](std::string_view line) { return report_line(sender, line, error); },
          [&] { read_report_cut_line(r.reader); })) {
    return false;
  }
  r.complete = true;
  sender_check& s = *run_.senders[sender];
  if (s.plan.bursts.empty()) {
    error = r.name + ": no burst report lines";
    return false;
  }
  s.plan_open = false;
  return true;
}

bool follower::read_reports(bool& moved, std::string& error) {
  char chunk[1 << 16];
  for (size_t i = 0; i < reports_.size(); ++i) {
    report_follow& r = reports_[i];
    if (r.file == nullptr || r.complete)
      continue;
    while (!stop_requested()) {
      const follow_read_result got = follow_read(r.file, chunk, sizeof chunk);
      if (got.failed) {
        error = "cannot read " + r.name;
        return false;
      }
      if (got.bytes > 0) {
        moved = true;
        r.read_any = true;
        r.grew_at = now_;
      }
      if (!feed_lines(
              r.lines, chunk, got.bytes,
              [&](std::string_view line) { return report_line(i, line, error); },
              [&] { read_report_cut_line(r.reader); })) {
        return false;
      }
      if (got.ended)
        return close_report(i, error);
      if (got.bytes > 0)
        continue;
      // The report is named before the tool's output is redirected into
      // it, as often as not: what the name then names is the report. Once
      // something has been read, a file made anew under its name is another
      // run's, not this one's.
      if (r.read_any || follow_is_stream(r.file) || follow_check(r.file) != follow_change::replaced)
        break;
      bool continued = false;
      if (!follow_restart(r.file, follow_change::replaced, continued, error))
        return false;
      moved = true;
    }
    // A file is complete once it ends in a burst line and has stopped growing.
    if (!follow_is_stream(r.file) && r.reader.ends_in_burst && !feeder_mid_line(r.lines) &&
        now_ - r.grew_at >= options_.settle_ms && !close_report(i, error)) {
      return false;
    }
  }
  return true;
}

void follower::end_notice_line(notices_follow& n) {
  end_feed(
      n.lines, [&](std::string_view line) { count_notice_line(run_, line, ++n.at); },
      [&] { ++n.at; });
}

bool follower::read_notices(std::string& error) {
  notices_behind_ = false;
  char chunk[1 << 16];
  for (notices_follow& n : notices_) {
    size_t read = 0;
    while (!n.ended && !stop_requested()) {
      if (read >= notices_pass_bytes) {
        notices_behind_ = true;
        break;
      }
      const follow_read_result got = follow_read(n.file, chunk, sizeof chunk);
      if (got.failed) {
        error = "cannot read " + n.name;
        return false;
      }
      follow_change change = got.truncated ? follow_change::truncated : follow_change::none;
      if (got.bytes > 0) {
        read += got.bytes;
        // A line too long to read is counted, never read.
        feed_lines(
            n.lines, chunk, got.bytes,
            [&](std::string_view line) { count_notice_line(run_, line, ++n.at); }, [&] { ++n.at; });
        continue;
      }
      if (got.ended) {
        end_notice_line(n);
        n.ended = true;
        break;
      }
      if (change == follow_change::none)
        change = follow_check(n.file);
      if (change == follow_change::none)
        break;
      bool continued = false;
      if (!follow_restart(n.file, change, continued, error))
        return false;
      if (!continued)
        end_notice_line(n);
    }
  }
  return true;
}
