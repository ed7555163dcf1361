// The parts of the follower that its files share: the state it keeps for
// each report, notices file and sender while it follows, and the loop's
// constants. Only the follower's own files include this; follow.h is its
// interface.
#ifndef SYSLOG_BURST_CHECK_FOLLOWER_H_
#define SYSLOG_BURST_CHECK_FOLLOWER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "check/follow.h"
#include "check/read/line_splitter.h"
#include "check/read/zero_pages.h"
#include "check/report/live.h"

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
  bool report_line(size_t sender, std::string_view line, std::string& error);
  bool close_report(size_t sender, std::string& error);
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
  settled_burst settled_of(size_t sender, size_t burst, const burst_tally& counts);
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

// The messages of every sender counted so far.
uint64_t total_received(const check_run& run);

#endif  // SYSLOG_BURST_CHECK_FOLLOWER_H_
