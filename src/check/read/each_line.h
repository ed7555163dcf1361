// Turns a stream's bytes into lines. Every line of the stream is given in
// order, without a copy, with the value the reading thread (read_ahead.h)
// or this thread worked out for it. A short stream, such as a report, is
// read on this thread alone. This floor of the checker knows nothing of
// syslog. It owns the line's bounds and what a cut line is
// (line_splitter.h, whose rule every reader here follows), and it includes
// nothing from the floors above it.
#ifndef SYSLOG_BURST_CHECK_READ_EACH_LINE_H_
#define SYSLOG_BURST_CHECK_READ_EACH_LINE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "check/read/line_splitter.h"
#include "check/read/read_ahead.h"

namespace each_line_detail {

// The most of a line that is read. A longer line is only counted.
constexpr size_t max_line = max_line_length;
static_assert(max_line <= chunk_front, "a carried line must fit in front of a chunk");
static_assert(max_line % 128 == 0, "half a line is whole words of the newline bits");

// How many lines a reading loop works out values for before it checks
// again how many the reading thread has given.
constexpr size_t look_lines = 64;

// A chunk holds more than max_line bytes. When each of its stretches of
// max_line / 2 bytes, counted from its start, holds a newline, no two
// newlines are max_line bytes apart, so no line inside it is a cut line.
constexpr size_t stretch_words = max_line / 2 / 64;

// Returns whether a line inside chunk may be longer than max_line, which
// happens when some stretch holds no newline. For a log of short lines, a
// few words of the bitmap cover a stretch.
inline bool may_hold_cut_line(const read_chunk& chunk) {
  const size_t words = (chunk.size + 63) / 64;
  for (size_t from = 0; from < words; from += stretch_words) {
    const size_t to = std::min(words, from + stretch_words);
    size_t w = from;
    while (w < to && chunk.newlines[w] == 0)
      ++w;
    if (w == to)
      return true;
  }
  return false;
}

}  // namespace each_line_detail

// Calls each_line(line, value) for every line of in. line has no newline,
// and value is what classify gives for it (0 without a classifier). For a
// line longer than max_line it calls each_cut_line() instead and skips the
// line's bytes, because where its first max_line bytes happen to end is
// not a line of the log. After the lines of each chunk it calls
// each_chunk_end(), before the chunk's memory, which the lines given so
// far point into, is reused. classify is a template argument so that this
// thread's calls of it are inlined.
template <line_classifier classify, typename F, typename G, typename H>
inline bool for_each_line(std::FILE* in, const void* context, F each_line, G each_cut_line,
                          H each_chunk_end) {
  read_ahead* reader = start_read_ahead(in, classify, context);
  // Works out, on this thread, the value of a line the reading thread gave
  // no value.
  const auto each_unclassified = [&](std::string_view line) {
    if constexpr (classify == nullptr)
      each_line(line, 0);
    else
      each_line(line, classify(line, context));
  };
  // The splitter's rule decides whether such a line is whole, cut, or the
  // end of a cut one whose bytes are skipped.
  line_cutter cutter;
  const auto end_line = [&](const char* text, size_t size) {
    end_one_line(cutter, std::string_view(text, size), each_unclassified, each_cut_line);
  };
  const char* carry = nullptr;
  size_t carried = 0;
  // Gives the lines of a chunk that may hold a cut line, testing each
  // one's length and working out its value on this thread. start is where
  // the next line starts. Keeping this apart leaves the loop below, which
  // handles the chunks of every common log, as simple as when a chunk held
  // at most one line: only a chunk's first line, begun in the chunk
  // before, can be a cut one.
  const auto each_tested_line = [&](const read_chunk& chunk, const char* data, size_t before,
                                    size_t& start) {
    for (size_t w = 0; w < (chunk.size + 63) / 64; ++w) {
      for (uint64_t m = chunk.newlines[w]; m != 0; m &= m - 1) {
        const size_t newline = before + 64 * w + static_cast<size_t>(std::countr_zero(m));
        end_line(data + start, newline - start);
        start = newline + 1;
      }
    }
  };
  for (;;) {
    const read_chunk chunk = next_chunk(*reader, carry, carried);
    // The bytes carried over, then the chunk; the carried ones hold no newline.
    const char* const data = chunk.data - carried;
    const size_t end = carried + chunk.size;
    size_t start = 0;
    size_t line = 0;
    size_t ready = 0;  // lines the reading thread has given values
    size_t look = 0;   // the line at which ready is read again
    if (each_line_detail::may_hold_cut_line(chunk)) [[unlikely]] {
      each_tested_line(chunk, data, carried, start);
    } else {
      for (size_t w = 0; w < (chunk.size + 63) / 64; ++w) {
        for (uint64_t m = chunk.newlines[w]; m != 0; m &= m - 1) {
          const size_t newline = carried + 64 * w + static_cast<size_t>(std::countr_zero(m));
          if (line > 0) {
            // Inside a chunk with no cut line, the value comes from the
            // reading thread or is worked out here.
            const std::string_view text(data + start, newline - start);
            if (line >= look) {
              // Once this thread has caught up, the reading thread adds
              // few values if any, since it stops at a chunk once it sees
              // it taken. So ready is read again only every look_lines
              // lines.
              ready = lines_classified(chunk);
              look = ready > line ? ready : line + each_line_detail::look_lines;
            }
            if (line < ready)
              each_line(text, chunk.values[line]);
            else
              each_unclassified(text);
          } else {
            end_line(data + start, newline - start);
          }
          start = newline + 1;
          ++line;
        }
      }
    }
    if (chunk.size < chunk_size) {
      end_lines(cutter, data + start, end - start, each_unclassified, each_cut_line);
      each_chunk_end();
      break;
    }
    each_chunk_end();
    carry = data + start;
    // A line of exactly max_line bytes is carried whole: only the byte after
    // it tells whether it goes on.
    carried = cut_unended(cutter, end - start, each_cut_line) ? 0 : end - start;
  }
  return stop_read_ahead(reader);
}

// Calls each_line(line) for every line of in, read on this thread alone.
// It is for a short stream, where a reading thread costs more than it
// saves. For a line longer than max_line_length it calls each_cut_line()
// instead. A line may hold any byte but the newline. Returns false on a
// read error.
template <typename F, typename G>
bool for_each_plain_line(std::FILE* in, F each_line, G each_cut_line) {
  line_feeder feeder;
  char buffer[1 << 14];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    feed_lines(feeder, buffer, got, each_line, each_cut_line);
    if (got < sizeof buffer)
      break;
  }
  if (std::ferror(in))
    return false;
  end_feed(feeder, each_line, each_cut_line);
  return true;
}

#endif  // SYSLOG_BURST_CHECK_READ_EACH_LINE_H_
