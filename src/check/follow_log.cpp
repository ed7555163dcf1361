// The follower's log: read into its buffer as it grows, its lines counted
// a chunk at a time until one must wait for its report, the buffer
// growing while lines wait, and the next file of the log taken once one
// is read to its end.
#include <algorithm>
#include <cstring>

#include "check/follower.h"
#include "check/line/line_time.h"
#include "check/line/log_line.h"

void follower::count_lines() {
  held_ = false;
  const size_t from_start = start_;
  count_lines_from();
  if (start_ != from_start) {
    waiting_ = 0;
    waiting_from_ = start_;
    waiting_cutter_ = line_cutter{};
  }
}

void follower::count_waiting() {
  if (!held_)
    return;
  if (waiting_from_ < start_) {
    waiting_from_ = start_;
    waiting_cutter_ = line_cutter{};
  }
  // The lines behind the held one are only looked at, never counted: they
  // are cut as the counting will cut them, from where the last look ended.
  const cut_result looked = cut_lines(
      waiting_cutter_, buffer_.data + waiting_from_, end_ - waiting_from_,
      [&](std::string_view line) {
        if (line_waits_for_report(run_, line, classify_log_line(run_, line)))
          ++waiting_;
      },
      [] {});
  waiting_from_ += looked.used;
}

bool follower::make_room() {
  if (buffer_.size - end_ >= read_size)
    return true;
  if (start_ > 0) {
    // The lines given so far move: what the senders still look at is read out first.
    log_lines_moved(run_);
    std::memmove(buffer_.data, buffer_.data + start_, end_ - start_);
    while (!chunks_.empty() && chunks_.front().end <= start_)
      chunks_.pop_front();
    for (chunk_read& c : chunks_)
      c.end -= start_;
    end_ -= start_;
    waiting_from_ = waiting_from_ > start_ ? waiting_from_ - start_ : 0;
    start_ = 0;
  }
  if (buffer_.size - end_ >= read_size)
    return true;
  if (buffer_.size >= held_buffer_size)
    return false;
  log_lines_moved(run_);
  buffer_.grow(std::min(buffer_.size * 2, held_buffer_size));
  return true;
}

bool follower::measures_read() const {
  // A report not begun may be a ramp's: its first step's lines count too.
  for (const auto& s : run_.senders) {
    if (s->tally.latency.active || (s->plan_open && s->plan.bursts.empty()))
      return true;
  }
  return false;
}

int64_t follower::wall_now() const {
  return options_.wall_clock ? options_.wall_clock() : wall_microseconds();
}

void follower::note_read(size_t bytes, bool all_there_is) {
  const int64_t wall = wall_now();
  if (bytes > 0) {
    last_read_.at_us = wall;
    last_read_.within_us = caught_up_from_ == INT64_MIN ? -1 : wall - caught_up_from_;
    chunks_.push_back(chunk_read{end_ + bytes, last_read_});
  }
  if (all_there_is)
    caught_up_from_ = last_clock_;
  last_clock_ = wall;
}

void follower::forget_reads() {
  // Another file, or the same one anew: what it held before it was first
  // read to its end may have waited there for any time.
  caught_up_from_ = INT64_MIN;
}

void follower::count_lines_from() {
  // A chunk at a time, so that each line is given the read of the chunk
  // that holds its end: the read that first saw it whole.
  while (start_ < end_) {
    const size_t seen = cutter_.skipping ? start_ : start_ + cutter_.scanned;
    while (!chunks_.empty() && chunks_.front().end <= seen)
      chunks_.pop_front();
    size_t limit = end_;
    if (!chunks_.empty()) {
      limit = std::min(chunks_.front().end, end_);
      run_.chunk_clock = chunks_.front().clock;
    }
    if (!count_lines_to(limit) || limit == end_)
      return;
  }
}

bool follower::count_lines_to(size_t limit) {
  const cut_result counted =
      count_log_lines(run_, cutter_, std::string_view(buffer_.data + start_, limit - start_));
  start_ += counted.used;
  if (counted.stopped) {
    held_ = true;
    return false;
  }
  return true;
}

void follower::note_time_kind(size_t from) {
  // From the first line that starts in the bytes read.
  if (from > start_ && buffer_.data[from - 1] != '\n') {
    const void* found = std::memchr(buffer_.data + from, '\n', end_ - from);
    if (found == nullptr)
      return;
    from = static_cast<size_t>(static_cast<const char*>(found) - buffer_.data) + 1;
  }
  line_cutter cutter;
  cut_lines(
      cutter, buffer_.data + from, end_ - from,
      [&](std::string_view line) {
        if (kind_known_ || kind_lines_ >= time_kind_lines)
          return false;
        ++kind_lines_;
        const line_time lt = read_line_time(without_octet_count(line));
        if (lt.resolution != time_resolution::none) {
          kind_known_ = true;
          classic_ = lt.yearless;
        }
        return true;
      },
      [] {});
}

bool follower::flush_partial() {
  count_lines();
  if (held_)
    return false;
  // The last line's last byte came in the last chunk read.
  run_.chunk_clock = last_read_;
  const cut_result counted =
      count_log_lines(run_, cutter_, std::string_view(buffer_.data + start_, end_ - start_), true);
  if (counted.stopped) {
    held_ = true;
    return false;
  }
  log_lines_moved(run_);
  start_ = end_ = 0;
  cutter_ = line_cutter{};
  chunks_.clear();
  return true;
}

bool follower::reads_on_while_held() const {
  // A ramp's latency to the read is the moment a line is first read: the
  // log is read on while a step's lines wait for its report line.
  return output_.status || follow_is_stream(in_.logs[current_]) || measures_read();
}

bool follower::restart_log(followed_file* file, follow_change change, bool& moved,
                           std::string& error) {
  bool continued = false;
  if (!follow_restart(file, change, continued, error))
    return false;
  forget_reads();
  // A copy read on from where the file was left goes on with its line.
  boundary_ = boundary_ || !continued;
  moved = true;
  return true;
}

bool follower::read_log(bool& moved, std::string& error) {
  if (in_.logs.empty() || log_ended_)
    return true;
  count_lines();
  // A stop is looked for between reads: a file of many GiB is not read to
  // its end first.
  while (!stop_requested()) {
    if (boundary_) {
      if (!flush_partial())
        return true;
      boundary_ = false;
    }
    if ((held_ && !reads_on_while_held()) || !make_room())
      return true;
    followed_file* file = in_.logs[current_];
    const size_t want = std::min(read_size, buffer_.size - end_);
    const follow_read_result got = follow_read(file, buffer_.data + end_, want);
    if (got.failed) {
      error = "cannot read " + in_.log_names[current_];
      return false;
    }
    if (got.truncated) {
      if (!restart_log(file, follow_change::truncated, moved, error))
        return false;
      continue;
    }
    note_read(got.bytes, got.bytes < want);
    if (got.bytes > 0) {
      moved = true;
      log_grew_at_ = now_;
      pass_bytes_ += got.bytes;
      end_ += got.bytes;
      if (!kind_known_ && kind_lines_ < time_kind_lines)
        note_time_kind(end_ - got.bytes);
      count_lines();
      // Only the status line tells what waits: without it, a waiting
      // line is looked at once, when it is counted.
      if (output_.status)
        count_waiting();
      // Short of what was asked: all there is for now, the rest next pass.
      if (got.bytes < want)
        return true;
      continue;
    }
    if (held_)
      return true;
    const bool last = current_ + 1 == in_.logs.size();
    if (!last) {
      // A log before the last: read to its end, then the next.
      if (follow_is_stream(file) && !got.ended)
        return true;
      if (!flush_partial())
        return true;
      ++current_;
      forget_reads();
      moved = true;
      continue;
    }
    if (got.ended) {
      if (flush_partial())
        log_ended_ = true;
      return true;
    }
    // Its file read to its end: what it did not end is its last line,
    // counted before the next file's bytes (boundary_).
    const follow_change change = follow_check(file);
    if (change == follow_change::none)
      return true;
    if (!restart_log(file, change, moved, error))
      return false;
  }
  return true;
}
