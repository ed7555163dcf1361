// Cuts bytes into lines for every reader of the checker: the batch reader
// (each_line.h), the report reader and the follower. Bytes come in feeds
// of any size, as a read gives them. Whole lines go out, each without its
// newline. A line longer than max_line_length goes out once as a cut line
// and its bytes are skipped up to its newline, because where its first
// bytes happen to end is not a line of the log. A line may hold any byte
// but the newline: a carriage return before the newline stays part of
// the line, and so do NUL bytes. The last line of a stream without a
// newline is a line too (end_lines), unless it is empty.
//
// There are two ways in, with one rule. cut_lines works on the caller's
// buffer, where the unfinished line stays in front of the bytes to come.
// It may stop before a line the caller cannot take yet, as in the
// follower's log, whose lines may wait for their report. feed_lines keeps
// the unfinished line itself, so its caller can reuse its read buffer at
// once. Before that memory is reused it calls a hook, for callers that
// keep views of the lines given.
#ifndef SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_
#define SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Lines longer than this are cut lines. They are counted but never read
// as messages, repeat lines or drop notices.
constexpr size_t max_line_length = size_t{1} << 20;

// Returns whether a line, or the unfinished start of one, of size bytes is
// too long to read. A line of exactly max_line_length bytes is whole; only
// the byte after it tells whether it goes on.
constexpr bool is_cut_line(size_t size) {
  return size > max_line_length;
}

// The state that cutting a stream carries from one call to the next.
struct line_cutter {
  // Inside a cut line that was already counted; its bytes up to its
  // newline are skipped.
  bool skipping = false;
  // Bytes at the start of the caller's buffer already known to hold no newline.
  size_t scanned = 0;
};

struct cut_result {
  // Bytes at the start of the buffer that are done with: the lines given,
  // each with its newline, and the skipped bytes of a cut line.
  size_t used = 0;
  // Whether each_line refused a line by returning false. That line is the
  // first of the bytes not used, and the next call gives it again.
  bool stopped = false;
};

namespace line_splitter_detail {

// Calls each_line(line), which may return void, or bool where false means
// the line was refused.
template <typename F>
bool give(F& each_line, std::string_view line) {
  if constexpr (std::is_same_v<decltype(each_line(line)), bool>)
    return each_line(line);
  else
    each_line(line);
  return true;
}

}  // namespace line_splitter_detail

// Handles one line ended by a newline or by the stream's end, by the one
// rule. A line right after a cut line's skipped bytes is that cut line's
// end and is not given. A line too long is given as cut. Any other line
// is given whole. Returns false when each_line refused it; cutter is then
// unchanged.
template <typename F, typename G>
bool end_one_line(line_cutter& cutter, std::string_view line, F& each_line, G& each_cut_line) {
  if (cutter.skipping) {
    cutter.skipping = false;
    return true;
  }
  if (is_cut_line(line.size())) {
    each_cut_line();
    return true;
  }
  return line_splitter_detail::give(each_line, line);
}

// Handles the rest bytes of a buffer past its last newline, which are not
// yet ended. Once they are too long for a line, they are counted as a cut
// line at once and skipped, and it returns true: the caller keeps none of
// them.
template <typename G>
bool cut_unended(line_cutter& cutter, size_t rest, G& each_cut_line) {
  if (cutter.skipping || !is_cut_line(rest))
    return cutter.skipping;
  each_cut_line();
  cutter.skipping = true;
  return true;
}

// Gives the lines of data[0 .. size). data starts where the unfinished
// line starts, or inside the skipped bytes of a cut line. Lines are views
// of data. The caller keeps what follows the last newline in front of the
// bytes to come, unless it is too long for a line; it is then counted as
// cut and used up.
template <typename F, typename G>
cut_result cut_lines(line_cutter& cutter, const char* data, size_t size, F&& each_line,
                     G&& each_cut_line) {
  cut_result out;
  size_t search = cutter.skipping ? 0 : cutter.scanned;
  while (out.used < size) {
    const char* const from = data + out.used;
    const void* found = std::memchr(from + search, '\n', size - out.used - search);
    if (found == nullptr)
      break;
    const auto length = static_cast<size_t>(static_cast<const char*>(found) - from);
    if (!end_one_line(cutter, std::string_view(from, length), each_line, each_cut_line)) {
      out.stopped = true;
      cutter.scanned = 0;
      return out;
    }
    out.used += length + 1;
    search = 0;
  }
  const size_t rest = size - out.used;
  if (cut_unended(cutter, rest, each_cut_line)) {
    out.used = size;
    cutter.scanned = 0;
  } else {
    cutter.scanned = rest;
  }
  return out;
}

// Called at the stream's end. The bytes cut_lines left are the stream's
// last line, unless there are none. Returns false when each_line refused
// it.
template <typename F, typename G>
bool end_lines(line_cutter& cutter, const char* data, size_t size, F&& each_line,
               G&& each_cut_line) {
  bool taken = true;
  if (size > 0 || cutter.skipping)
    taken = end_one_line(cutter, std::string_view(data, size), each_line, each_cut_line);
  if (taken)
    cutter = line_cutter{};
  return taken;
}

// A stream cut into lines one feed at a time. The unfinished line is kept
// here.
struct line_feeder {
  line_cutter cutter;
  std::string unended;
};

// Returns whether the feeder is inside a line: it holds bytes of an
// unfinished line, or is skipping a cut line up to its newline.
inline bool feeder_mid_line(const line_feeder& feeder) {
  return !feeder.unended.empty() || feeder.cutter.skipping;
}

// Gives the lines that bytes ends, then calls reused(). The lines given
// are views of bytes or of the feeder, and must not be read after that.
// Returns false when each_line refused a line; the feeder is then of no
// further use.
template <typename F, typename G, typename H>
bool feed_lines(line_feeder& feeder, const char* bytes, size_t size, F&& each_line,
                G&& each_cut_line, H&& reused) {
  // An empty feed (a read that gave nothing) ends no line, and its data
  // pointer may point at no memory at all.
  if (size == 0) {
    reused();
    return true;
  }
  size_t at = 0;
  if (!feeder.unended.empty()) {
    // Join the bytes up to the newline onto the line begun before, but no
    // more than is needed to tell whether it is too long.
    const void* found = std::memchr(bytes, '\n', size);
    const size_t part =
        found == nullptr ? size : static_cast<size_t>(static_cast<const char*>(found) - bytes) + 1;
    at = std::min(part, max_line_length + 2 - feeder.unended.size());
    feeder.unended.append(bytes, at);
    const cut_result r = cut_lines(feeder.cutter, feeder.unended.data(), feeder.unended.size(),
                                   each_line, each_cut_line);
    if (r.stopped)
      return false;
    if (r.used < feeder.unended.size()) {
      // The line is still not ended, and every byte of the feed was joined
      // to it.
      reused();
      return true;
    }
  }
  const cut_result r = cut_lines(feeder.cutter, bytes + at, size - at, each_line, each_cut_line);
  if (r.stopped)
    return false;
  // The joined line, if any, is a view of unended, so unended is cleared
  // only now.
  reused();
  feeder.unended.assign(bytes + at + r.used, size - at - r.used);
  return true;
}

template <typename F, typename G>
bool feed_lines(line_feeder& feeder, const char* bytes, size_t size, F&& each_line,
                G&& each_cut_line) {
  return feed_lines(feeder, bytes, size, each_line, each_cut_line, [] {});
}

// Called at the stream's end. The unfinished line, if any, is the
// stream's last.
template <typename F, typename G>
bool end_feed(line_feeder& feeder, F&& each_line, G&& each_cut_line) {
  const bool taken = end_lines(feeder.cutter, feeder.unended.data(), feeder.unended.size(),
                               each_line, each_cut_line);
  feeder.unended.clear();
  return taken;
}

#endif  // SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_
