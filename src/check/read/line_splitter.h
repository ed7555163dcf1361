// Cutting bytes into lines, for every reader of the checker: the batch
// reader (each_line.h), the report reader and the follower. Bytes come in
// feeds of any size, as a read gives them; whole lines go out, each
// without its newline, and a line longer than max_line_length goes out
// once as a cut line, its bytes skipped up to its newline, because what
// its first bytes happen to end in is no line of the log. A line may hold
// any byte but the newline: a carriage return before it stays part of the
// line, as do NUL bytes. The last line of a stream without a newline is a
// line too (end_lines), unless it is empty.
//
// Two ways in, one rule. cut_lines works on the caller's buffer, where the
// line not yet ended stays in front of the bytes to come, and may stop
// before a line the caller cannot take yet (the follower's log, whose
// lines may wait for their report). feed_lines keeps the line not yet
// ended itself, so that its caller can reuse its read buffer at once;
// before that memory is reused, a hook is called, for callers that keep
// views of the lines given.
#ifndef SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_
#define SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Lines longer than this are cut lines: counted, never read as messages,
// repeat lines or drop notices.
constexpr size_t max_line_length = size_t{1} << 20;

// Whether a line (or the start of one, not yet ended) of size bytes is too
// long to read. A line of exactly max_line_length bytes is whole: only the
// byte after it tells whether it goes on.
constexpr bool is_cut_line(size_t size) {
  return size > max_line_length;
}

// What the cutting of a stream carries from one call to the next.
struct line_cutter {
  // Inside a cut line, already counted: its bytes up to its newline are skipped.
  bool skipping = false;
  // Bytes at the start of the caller's buffer already known to hold no newline.
  size_t scanned = 0;
};

struct cut_result {
  // Bytes at the start of the buffer done with: the lines given, each with
  // its newline, and the bytes of a cut line skipped.
  size_t used = 0;
  // Whether each_line refused a line (returned false): it is the first of
  // the bytes not used, to be given again by the next call.
  bool stopped = false;
};

namespace line_splitter_detail {

// Calls each_line(line), which may return void or bool (false: refused).
template <typename F>
bool give(F& each_line, std::string_view line) {
  if constexpr (std::is_same_v<decltype(each_line(line)), bool>)
    return each_line(line);
  else
    each_line(line);
  return true;
}

}  // namespace line_splitter_detail

// One line ended by a newline (or by the stream's end), by the one rule: a
// line after a skipped one's bytes is the skipped one's end, and is not
// given; a line too long is given as cut; any other is given whole. False
// when each_line refused it (cutter is then as it was).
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

// What is left of a buffer past its last newline, rest bytes not yet ended:
// once too long for a line, it is counted as cut at once and its bytes
// skipped (true: the caller keeps none of them).
template <typename G>
bool cut_unended(line_cutter& cutter, size_t rest, G& each_cut_line) {
  if (cutter.skipping || !is_cut_line(rest))
    return cutter.skipping;
  each_cut_line();
  cutter.skipping = true;
  return true;
}

// Gives the lines of data[0 .. size), which starts where the line not yet
// ended starts (or in the skipped bytes of a cut one). Lines are views of
// data. What follows the last newline is kept by the caller in front of
// the bytes to come, unless it is too long for a line: then it is counted
// as cut and used.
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

// At the stream's end: the bytes left (as cut_lines left them) are its
// last line, unless there are none. False when each_line refused it.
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

// A stream cut into lines a feed at a time, the line not yet ended kept here.
struct line_feeder {
  line_cutter cutter;
  std::string unended;
};

// Whether the feeder is inside a line: bytes of one not yet ended, or a cut
// line's not yet skipped to its newline.
inline bool feeder_mid_line(const line_feeder& feeder) {
  return !feeder.unended.empty() || feeder.cutter.skipping;
}

// Gives the lines that bytes ends, then calls reused(): the lines given are
// views of bytes or of the feeder, neither to be read after that. False
// when each_line refused a line: the feeder is then of no further use.
template <typename F, typename G, typename H>
bool feed_lines(line_feeder& feeder, const char* bytes, size_t size, F&& each_line,
                G&& each_cut_line, H&& reused) {
  // An empty feed (a read that gave nothing) ends no line; its bytes may
  // be no memory at all.
  if (size == 0) {
    reused();
    return true;
  }
  size_t at = 0;
  if (!feeder.unended.empty()) {
    // The line begun before: its bytes up to its newline joined to it, but
    // no more than tells whether it is too long.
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
      // Still not ended, and every byte of the feed joined to it.
      reused();
      return true;
    }
  }
  const cut_result r = cut_lines(feeder.cutter, bytes + at, size - at, each_line, each_cut_line);
  if (r.stopped)
    return false;
  // The joined line, if any, is a view of unended: kept until now.
  reused();
  feeder.unended.assign(bytes + at + r.used, size - at - r.used);
  return true;
}

template <typename F, typename G>
bool feed_lines(line_feeder& feeder, const char* bytes, size_t size, F&& each_line,
                G&& each_cut_line) {
  return feed_lines(feeder, bytes, size, each_line, each_cut_line, [] {});
}

// At the stream's end: the line not ended, if any, is its last.
template <typename F, typename G>
bool end_feed(line_feeder& feeder, F&& each_line, G&& each_cut_line) {
  const bool taken = end_lines(feeder.cutter, feeder.unended.data(), feeder.unended.size(),
                               each_line, each_cut_line);
  feeder.unended.clear();
  return taken;
}

#endif  // SYSLOG_BURST_CHECK_READ_LINE_SPLITTER_H_
