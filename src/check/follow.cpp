#include "check/follow.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "check/line/line_time.h"
#include "check/line/log_line.h"
#include "check/read/line_splitter.h"
#include "check/read/zero_pages.h"
#include "check/report/live.h"

namespace {

// The log's bytes not yet counted: a line at most (max_line_length, more
// of a cut line is skipped) unless one waits, and what one read adds.
constexpr size_t read_size = size_t{1} << 20;
constexpr size_t log_buffer_size = 2 * max_line_length + 2 * read_size;
// While a line waits for its report, a pipe (whose writer must not be
// held up), a log whose lines the status line shows as they come, or one
// whose lines' latency to the read is measured (a report that is a
// ramp's, or may be: none of its lines in yet) is read on into a buffer
// that grows up to this (a burst's lines, as a rule: its report line
// follows them); past it, reading stops until the report has said more.
// A file is left where it is meanwhile, and only the reports are waited
// for: its lines stay in the page cache, and are read once, in the chunks
// of any reading.
constexpr size_t held_buffer_size = size_t{64} << 20;
// The longest wait for more: the settle time and the status line are
// looked at this often when nothing comes.
constexpr int longest_wait_ms = 100;
constexpr int64_t status_every_ms = 200;
// A pass that read less than this, from a log that a daemon writes a few
// lines at a time, is followed by a pause, so that the next read takes
// many writes at once rather than each on its own.
constexpr uint64_t batch_bytes = read_size;
constexpr int batch_ms = 25;
constexpr int64_t rate_every_ms = 1000;
// While a burst looks whole but is not, it is looked at again this late.
constexpr int64_t retry_ms = 50;
// Lines looked at for whether the log's times are classic ones.
constexpr uint64_t time_kind_lines = 1000;

// The log's buffer: pages that grow where they are (no copy, no zero-fill
// of what is kept), since a burst's lines may be held in it while they wait
// for its report line, and each doubling of a vector would copy them all.
struct log_buffer {
  char* data = nullptr;
  size_t size = 0;

  log_buffer() = default;
  log_buffer(const log_buffer&) = delete;
  log_buffer& operator=(const log_buffer&) = delete;
  ~log_buffer() { unmap_zero_pages(data, size); }

  void grow(size_t new_size) {
    if (data == nullptr) {
      data = static_cast<char*>(map_zero_pages(new_size));
    } else {
      data = static_cast<char*>(grow_zero_pages(data, size, new_size));
    }
    // What grows is about to be read into throughout.
    populate_zero_pages(data + size, new_size - size);
    size = new_size;
  }
};

struct report_follow {
  followed_file* file = nullptr;
  std::string name;
  line_feeder lines;
  report_reader reader;
  bool complete = false;
  // Whether anything has been read of it: until then, a report named
  // before the tool made it is opened once it is there.
  bool read_any = false;
  int64_t grew_at = 0;
  // When each burst's report line came in: the monotonic clock, the
  // wall clock (microseconds since the epoch) and the local time in a
  // classic header's scale (INT64_MIN when it could not be had).
  std::vector<int64_t> came_at;
  std::vector<int64_t> came_wall;
  std::vector<int64_t> came_classic;
};

// A file read for drop notices alone, a line at a time.
struct notices_follow {
  followed_file* file = nullptr;
  std::string name;
  line_feeder lines;
  // Lines read of it.
  uint64_t at = 0;
  bool ended = false;
};

// Bytes of the notices files read in one pass at most, so that a long one
// is read beside the log, not before it.
constexpr size_t notices_pass_bytes = size_t{4} << 20;

struct sender_follow {
  // Bursts printed, and what they missed.
  size_t settled = 0;
  uint64_t settled_missing = 0;
  bool all_arrived = true;
  // The tally's received when last looked at, and when it last grew.
  uint64_t received = 0;
  int64_t received_at = 0;
  int64_t retry_at = 0;
};

class follower {
 public:
  follower(check_run& run, const follow_inputs& in, const follow_options& options,
           const follow_output& output)
      : run_(run), in_(in), options_(options), output_(output) {}

  std::string follow();

 private:
  bool read_reports(bool& moved, std::string& error);
  bool report_line(size_t i, std::string_view line, std::string& error);
  bool close_report(size_t i, std::string& error);
  bool read_log(bool& moved, std::string& error);
  bool restart_log(followed_file* file, follow_change change, bool& moved, std::string& error);
  bool read_notices(std::string& error);
  void end_notice_line(notices_follow& n);
  void say_unread();
  bool reads_on_while_held() const;
  void count_lines();
  void count_lines_from();
  bool count_lines_to(size_t limit);
  bool measures_read() const;
  int64_t wall_now() const;
  void note_read(size_t bytes, bool all_there_is);
  void forget_reads();
  void note_time_kind(size_t from);
  void count_waiting();
  bool make_room();
  bool flush_partial();
  void settle(bool forced);
  settled_burst settled_of(size_t i, size_t b, const burst_tally& counts);
  void draw_status(bool force);
  bool done(bool moved) const;
  bool print(const std::string& text);

  check_run& run_;
  const follow_inputs& in_;
  const follow_options& options_;
  const follow_output& output_;
  int64_t now_ = 0;
  std::vector<report_follow> reports_;
  std::vector<sender_follow> senders_;
  std::vector<notices_follow> notices_;
  // A notices file was left with more to read: no waiting before the next pass.
  bool notices_behind_ = false;
  // The log: its buffer and the bytes in it not yet counted.
  log_buffer buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  // Where the cutting of its lines is, from start_ on.
  line_cutter cutter_;
  // A file of the log was left: its last line, not ended, is counted
  // before any byte of the next file is read.
  bool boundary_ = false;
  bool held_ = false;
  // While a line waits: the messages from it on that wait too, as far as
  // the bytes from waiting_from_ on have been looked at.
  uint64_t waiting_ = 0;
  size_t waiting_from_ = 0;
  line_cutter waiting_cutter_;
  size_t current_ = 0;
  bool log_ended_ = false;
  int64_t log_grew_at_ = 0;
  // Whether the log's times are classic ones (no year), once known.
  uint64_t kind_lines_ = 0;
  bool kind_known_ = false;
  bool classic_ = false;
  // The status line.
  bool status_shown_ = false;
  int64_t status_at_ = 0;
  int64_t rate_at_ = 0;
  uint64_t rate_received_ = 0;
  uint64_t rate_ = 0;
  bool print_failed_ = false;
  // Bytes of the log read in this pass of the loop.
  uint64_t pass_bytes_ = 0;
  // The log's chunks whose lines are not all counted: where each ends in
  // the buffer, and its read (the clock once a chunk), so that a line held
  // for its report is given the read that first saw it whole, not a later one.
  struct chunk_read {
    size_t end = 0;
    read_clock clock;
  };
  std::deque<chunk_read> chunks_;
  // The read of the last chunk read (the one being counted is the run's
  // chunk_clock).
  read_clock last_read_;
  // The wall clock after the last read of the log, and before the last one
  // that found its end (INT64_MIN when none has since the log was opened):
  // what that read left was not there before it began, so a chunk read
  // later holds lines that had been in the file for at most the time since.
  int64_t last_clock_ = INT64_MIN;
  int64_t caught_up_from_ = INT64_MIN;
};

uint64_t total_received(const check_run& run) {
  uint64_t total = 0;
  for (const auto& s : run.senders)
    total += s->tally.received;
  return total;
}

bool follower::print(const std::string& text) {
  if (status_shown_ && output_.status) {
    output_.status("");
    status_shown_ = false;
  }
  if (!output_.print(text))
    print_failed_ = true;
  return !print_failed_;
}

bool follower::report_line(size_t i, std::string_view line, std::string& error) {
  report_follow& r = reports_[i];
  sender_check& s = *run_.senders[i];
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
  plan_grew(run_, i);
  return true;
}

bool follower::close_report(size_t i, std::string& error) {
  report_follow& r = reports_[i];
  if (!end_feed(
          r.lines, [&](std::string_view line) { return report_line(i, line, error); },
          [&] { read_report_cut_line(r.reader); })) {
    return false;
  }
  r.complete = true;
  sender_check& s = *run_.senders[i];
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

settled_burst follower::settled_of(size_t i, size_t b, const burst_tally& counts) {
  sender_check& s = *run_.senders[i];
  settled_burst out;
  if (run_.several) {
    out.host = s.sender.any_host ? std::string_view("-") : std::string_view(s.sender.host);
    out.tag = s.sender.any_tag ? std::string_view("-") : std::string_view(s.sender.tag);
  }
  out.index = b;
  out.counts = counts;
  burst_times& times = s.tally.times;
  if (!times.active || !times.started || b + 1 >= times.bursts.size())
    return out;
  times_hold(times);
  const burst_time& bt = times.bursts[b];
  bool seen = bt.seen;
  int64_t last = bt.last;
  if (times.burst == b) {
    last = seen ? std::max(last, settled_time(times)) : settled_time(times);
    seen = true;
  }
  const report_follow& r = reports_[i];
  const int64_t came = classic_ ? r.came_classic[b] : r.came_wall[b];
  if (!seen || came == INT64_MIN)
    return out;
  const int64_t from = classic_ ? came + times.year_offset : came;
  out.lag = last > from ? last - from : 0;
  out.resolution = times.resolution;
  return out;
}

void follower::settle(bool forced) {
  // Nothing is said of a burst while the log has never been there: its
  // name may be a wrong one, and the end says so.
  if (!in_.logs.empty() && follow_missing(in_.logs.back()))
    return;
  for (size_t i = 0; i < senders_.size(); ++i) {
    sender_check& s = *run_.senders[i];
    sender_follow& f = senders_[i];
    if (reports_[i].file == nullptr)
      continue;
    if (s.tally.received != f.received) {
      f.received = s.tally.received;
      f.received_at = now_;
    }
    while (f.settled < s.plan.bursts.size()) {
      const size_t b = f.settled;
      // Not while a line waits: the lines behind it, unread, may be this
      // burst's late ones.
      const bool quiet =
          forced ||
          (!held_ && now_ - std::max(reports_[i].came_at[b], f.received_at) >= options_.settle_ms);
      // Whole only once its last number has come.
      const bool may_be_whole = tally_has_numbers(s.tally) &&
                                s.tally.highest + 1 >= burst_end(s.plan.bursts[b]) &&
                                now_ >= f.retry_at;
      if (!quiet && !may_be_whole)
        break;
      const burst_tally counts = tally_burst_so_far(s.tally, b);
      if (!quiet && counts.missing > 0) {
        f.retry_at = now_ + retry_ms;
        break;
      }
      const settled_burst out = settled_of(i, b, counts);
      print(options_.json ? format_settled_burst_json(out) : format_settled_burst(out));
      ++f.settled;
      f.settled_missing += counts.missing;
      f.all_arrived = f.all_arrived && counts.missing == 0;
    }
  }
}

void follower::draw_status(bool force) {
  if (!output_.status || (!force && now_ - status_at_ < status_every_ms))
    return;
  status_at_ = now_;
  // The messages that wait for their report line have come all the same.
  const uint64_t received = total_received(run_) + waiting_;
  if (now_ - rate_at_ >= rate_every_ms) {
    rate_ = (received - rate_received_) * 1000 / static_cast<uint64_t>(now_ - rate_at_);
    rate_at_ = now_;
    rate_received_ = received;
  }
  follow_progress p;
  p.received = received;
  p.rate = rate_;
  for (size_t i = 0; i < senders_.size(); ++i) {
    const sender_check& s = *run_.senders[i];
    if (reports_[i].file == nullptr)
      continue;
    p.has_report = true;
    p.sent += plan_total(s.plan);
    p.missing += senders_[i].settled_missing;
    for (size_t b = senders_[i].settled; b < s.plan.bursts.size(); ++b)
      p.missing += tally_burst_so_far(s.tally, b).missing;
    uint64_t burst = 1;
    if (tally_has_numbers(s.tally) && !s.plan.bursts.empty())
      burst = burst_of(s.plan, s.tally.highest) + 1;
    // What waits is past the plan: of the burst after its last.
    if (waiting_ > 0 && s.plan_open)
      burst = std::max<uint64_t>(burst, s.plan.bursts.size() + 1);
    // A burst whose report line is not in yet is in progress: what it sent
    // is not known.
    const bool in_progress = s.plan_open && burst > s.plan.bursts.size();
    if (burst > p.burst || (burst == p.burst && in_progress)) {
      p.burst = burst;
      p.in_progress = in_progress;
    }
  }
  output_.status(format_follow_status(p));
  status_shown_ = true;
}

bool follower::done(bool moved) const {
  if (moved || held_)
    return false;
  bool any_report = false;
  bool arrived = true;
  for (size_t i = 0; i < reports_.size(); ++i) {
    if (reports_[i].file == nullptr)
      continue;
    if (!reports_[i].complete)
      return false;
    any_report = true;
    const sender_check& s = *run_.senders[i];
    arrived = arrived && senders_[i].all_arrived && senders_[i].settled == s.plan.bursts.size();
  }
  const bool quiet = log_ended_ || now_ - log_grew_at_ >= options_.settle_ms;
  return (any_report && arrived) || quiet;
}

std::string follower::follow() {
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
  for (;;) {
    if (stop_requested()) {
      interrupted = true;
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
  if (interrupted)
    say_unread();
  finish_check(run_);
  return print_failed_ ? "cannot write the burst lines" : "";
}

}  // namespace

std::string follow_logs(check_run& run, const follow_inputs& inputs, const follow_options& options,
                        const follow_output& output) {
  follower f(run, inputs, options, output);
  return f.follow();
}
