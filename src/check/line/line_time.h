// Reading the time a receiver's log line starts with, for timing a burst.
//
// A line may start with a classic syslog timestamp "Mmm dd hh:mm:ss" (the
// day zero- or space-padded: "Dec 02", "Dec  2") or an RFC 3339 one
// "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm|+hhmm|-hhmm)", either at
// the very start, after a "<PRI>" (raw datagrams) or after "<PRI>1 " (RFC
// 5424). The timestamp must end the line or be followed by a space. Anything
// else, or a field out of range (month names in English, month 1..12, day
// within its month, Feb 29 allowed; hour < 24, minute < 60, second <= 60 for
// a leap second; offsets below 24 hours; years 0000..9999; fractions of 1 to
// 9 digits), reads as no time at all.
//
// RFC 3339 times are microseconds since the Unix epoch, UTC (the offset
// applied, digits of a fraction past the sixth dropped), in microsecond
// resolution when a fraction is given and second resolution when not.
// Classic times carry no year: they are microseconds since Jan 1 00:00:00 of
// a fixed non-leap year, in second resolution, so that the difference of two
// lines of one log is right within a year. A caller that sees a time go back
// by months has crossed a new year and adds the year itself. Feb 29 has no
// place in that year and reads as Mar 1.
//
// read_line_time reads the line only: no allocation, no copy, no read past
// its end, and a classic time in a few nanoseconds, since it runs for every
// line of logs of millions.
#ifndef SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_
#define SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check/line/word_at_a_time.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

enum class time_resolution { none, second, microsecond };

struct line_time {
  // Microseconds since the epoch (RFC 3339, journal) or since the start of the
  // fixed year (classic); 0 when resolution is none.
  int64_t microseconds = 0;
  // none: the line has no time this module reads.
  time_resolution resolution = time_resolution::none;
  // A classic time, which carries no year.
  bool yearless = false;
};

// The time at the start of a log line, without its newline.
line_time read_line_time(std::string_view line);

// What a reader of one writer's lines keeps of the last line whose time it
// read, so that the next line like it is read in a few vector or word
// operations: its first 32 bytes, those of them a line must share with it
// (every byte of its time and the space after it, but the six digits of a
// microsecond fraction in the form "YYYY-MM-DDThh:mm:ss.ffffff+hh:mm", the
// space after which is byte 32), and its time less that fraction. Only a
// line of memo_reach bytes or more is kept or read from it.
struct line_time_memo {
  static constexpr size_t memo_reach = 33;
  enum class form : unsigned char {
    none,      // nothing kept
    whole,     // the bytes of the time and its space decide
    fraction,  // and the six digits of the fraction vary
  };
  // The 32 bytes as four words read from memory; care: bit i set where
  // byte i must be the same; masks: 0xFF in each such byte (what a
  // processor without SSE2 compares). What a lookup reads comes first.
  alignas(16) uint64_t words[4] = {};
  uint32_t care = 0;
  form kept = form::none;
  line_time base;
  uint64_t masks[4] = {};
};

// read_log_line_time for a line that memo does not read: read in full,
// and kept in memo where it can be.
line_time read_unmemoized_line_time(std::string_view line, line_time_memo& memo);

namespace line_time_detail {

// Where the fraction's six digits of a memo's form start, and its time ends.
constexpr size_t fraction_at = 20;
constexpr size_t fraction_digits = 6;
constexpr size_t memo_time_end = 32;

// Whether the 32 bytes at p are the memo's wherever it cares, and, where
// digits is true, bytes fraction_at to fraction_at + 5 are digits: two
// vector comparisons with SSE2 (and two range tests of the second for the
// digits), masked words elsewhere.
template <bool digits>
inline bool memo_matches(const line_time_memo& memo, const char* p) {
  static_assert(fraction_at >= 16 && fraction_at + fraction_digits <= 32, "in the second half");
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i* kept = reinterpret_cast<const __m128i*>(memo.words);
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const auto low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, kept[0])));
  const auto high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(second, kept[1])));
  const bool same = (~(low | high << 16) & memo.care) == 0;
  if constexpr (!digits) {
    return same;
  } else {
    // '0' <= byte <= '9', unsigned, byte by byte.
    const __m128i in_range =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(second, _mm_set1_epi8('0')), second),
                      _mm_cmpeq_epi8(_mm_min_epu8(second, _mm_set1_epi8('9')), second));
    constexpr uint32_t fraction_bits = ((1u << fraction_digits) - 1) << (fraction_at - 16);
    const auto digit_bits = static_cast<uint32_t>(_mm_movemask_epi8(in_range));
    return same && (digit_bits & fraction_bits) == fraction_bits;
  }
#else
  const bool same = (((load_word(p) ^ memo.words[0]) & memo.masks[0]) |
                     ((load_word(p + 8) ^ memo.words[1]) & memo.masks[1]) |
                     ((load_word(p + 16) ^ memo.words[2]) & memo.masks[2]) |
                     ((load_word(p + 24) ^ memo.words[3]) & memo.masks[3])) == 0;
  if constexpr (!digits) {
    return same;
  } else {
    for (size_t i = 0; i < fraction_digits; ++i) {
      if (static_cast<unsigned char>(p[fraction_at + i] - '0') > 9)
        return false;
    }
    return same;
  }
#endif
}

// The value of the six digits that open the word read from memory at
// their place (load_word): a few word operations where memory is read
// little-endian (word_at_a_time.h), byte by byte elsewhere.
inline int64_t fraction_value(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<int64_t>(last_digits_value(word << 16, fraction_digits));
  unsigned char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  int64_t v = 0;
  for (size_t i = 0; i < fraction_digits; ++i)
    v = v * 10 + (bytes[i] - '0');
  return v;
}

// The six digits at p as a number, or false when they are not all digits.
inline bool six_digits(const char* p, int64_t& value) {
  for (size_t i = 0; i < fraction_digits; ++i) {
    if (static_cast<unsigned char>(p[i] - '0') > 9)
      return false;
  }
  value = fraction_value(load_word(p));
  return true;
}

}  // namespace line_time_detail

// Whether memo reads line in its form with a fraction: then what
// read_log_line_time gives it is the memo's time, at its resolution
// (microsecond, never a classic time), plus the value of the six digits
// that open the word fraction is set to (line_time_detail::fraction_value),
// so that a reader that may not need the time holds the word alone.
inline bool memo_reads_fraction(const line_time_memo& memo, std::string_view line,
                                uint64_t& fraction) {
  namespace d = line_time_detail;
  const char* p = line.data();
  if (memo.kept != line_time_memo::form::fraction || line.size() < line_time_memo::memo_reach ||
      p[d::memo_time_end] != ' ' || !d::memo_matches<true>(memo, p)) {
    return false;
  }
  fraction = load_word(p + d::fraction_at);
  return true;
}

// The time at the start of a log line less its octet count, as
// read_line_time(without_octet_count(line)) gives it (log_line.h), for
// every line in any order; memo is what the last call with it kept. A
// line that memo reads costs a few vector or word operations, inline.
inline line_time read_log_line_time(std::string_view line, line_time_memo& memo) {
  if (memo.kept == line_time_memo::form::whole && line.size() >= line_time_memo::memo_reach &&
      line_time_detail::memo_matches<false>(memo, line.data())) {
    return memo.base;
  }
  uint64_t fraction = 0;
  if (memo_reads_fraction(memo, line, fraction)) {
    line_time lt = memo.base;
    lt.microseconds += line_time_detail::fraction_value(fraction);
    return lt;
  }
  return read_unmemoized_line_time(line, memo);
}

// A journal's __REALTIME_TIMESTAMP value: decimal digits only, microseconds
// since the epoch, up to the end of the year 9999 (as RFC 3339 times);
// anything else reads as none.
line_time read_journal_time(std::string_view digits);

// A duration as text in the given resolution: microsecond "0.000842 s",
// "-0.000500 s"; second: whole seconds, cut toward zero, "2 s"; none: "unknown".
std::string format_duration(int64_t microseconds, time_resolution resolution);

// The number of format_duration without its unit, as a JSON number can
// hold it: "0.000842", "-0.000500", "2" (resolution second or microsecond).
std::string format_seconds(int64_t microseconds, time_resolution resolution);

// A time as a log's line writes it, so that it can be given back to the
// checker (--since): an RFC 3339 or journal time in UTC,
// "2026-12-22T10:12:23.918715Z" (no fraction in second resolution); a
// classic one "Dec 22 10:12:23"; "unknown" for none.
std::string format_log_time(line_time time);

#endif  // SYSLOG_BURST_CHECK_LINE_LINE_TIME_H_
