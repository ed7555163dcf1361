// A line's HOSTNAME field found in a few vector operations, for a reading
// loop that looks up every line's host.
//
// find_line_host(line) is line_host(line) (log_line.h), for every line: the
// same view of the same bytes, or empty where line_host gives empty. The
// commonest headers of a collector's log -- an RFC 3339 time ("2026-12-22T
// 10:00:00.000001+00:00 host ident: ...") or a classic one ("Dec 22 10:00:00
// host ident: ...") and a host of fewer than 16 bytes, in a line of 64
// bytes or more -- are read here, the time's end and the host's found as
// the first spaces of 32 and 16 bytes compared at once; every other line
// goes to line_host itself. The line is read only within its bounds.
// find_line_host_word tells, besides, whether the 16 bytes from the host's
// start are the line's, as they are for every host the fast path finds, and
// whether the header up to the space after the host is plain: no ": " in
// it and the line opening as no RFC 5424 one, so that a message text that
// starts at that space is the header's ident's (ident_is_the_headers in
// line_matcher.h says so of any line; the fast path knows it from the
// spaces it found, for what one more comparison costs).
#ifndef SYSLOG_BURST_CHECK_LINE_HOST_FINDER_H_
#define SYSLOG_BURST_CHECK_LINE_HOST_FINDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/line/log_line.h"
#include "check/line/word_at_a_time.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace host_finder_detail {

// A line this long holds every byte the fast path reads: 32 of the time,
// and 16 from at most one past byte 32.
constexpr size_t fast_minimum = 49;

// Bit i set where byte i of the 16 at p is c.
inline uint32_t bytes16(const char* p, char c) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i)
    bits |= static_cast<uint32_t>(p[i] == c) << i;
  return bits;
#endif
}

// Bit i set where byte i of the 16 at p is a space.
inline uint32_t spaces16(const char* p) {
  return bytes16(p, ' ');
}

}  // namespace host_finder_detail

// A line's host as find_line_host gives it, and whether the 16 bytes from
// its start lie inside the line, so that a caller may read them whole; and
// whether the header is plain up to the host's end: the byte after the
// host is a space, no ": " comes before it or at it, and the line opens as
// no RFC 5424 or octet-counted one (only where padded).
struct line_host_word {
  std::string_view host;
  bool padded = false;
  bool plain = false;
};

[[gnu::always_inline]] inline line_host_word find_line_host_word(std::string_view line) {
  namespace d = host_finder_detail;
  if (line.size() < d::fast_minimum)
    return {line_host(line), false};
  const char* const p = line.data();
  size_t time_end = 0;
  bool plain = false;
  // Bits of the spaces among the first 32 bytes.
  const uint32_t low_spaces = d::spaces16(p);
  const uint32_t spaces = low_spaces | (d::spaces16(p + 16) << 16);
  if (is_digit(p[0]) && (spaces & 0x7FFu) == 0 && p[4] == '-' && p[10] == 'T') {
    // RFC 3339: no space in the first 11 bytes, so neither RFC 5424's
    // "1 " nor a classic time, nor an octet count; the time ends at the
    // first space, so that the only ": " before the host's end could be
    // the time's last byte and that space.
    if (spaces != 0)
      time_end = static_cast<size_t>(std::countr_zero(spaces));
    else if (p[32] == ' ')
      time_end = 32;
    else
      return {line_host(line), false};
    plain = p[time_end - 1] != ':';
  } else if (p[0] != '<' && !is_digit(p[0]) && p[3] == ' ' && p[6] == ' ' && p[9] == ':' &&
             p[15] == ' ') {
    // "Mmm dd hh:mm:ss". A line that opens with a digit goes to line_host:
    // it may be octet-counted ("822 <13>..."), or RFC 5424's "1 ".
    time_end = 15;
    // Plain where no colon of its first 15 bytes has a space after it:
    // byte 15 is a space, not a colon.
    plain = (d::bytes16(p, ':') & (low_spaces >> 1)) == 0;
  } else {
    return {line_host(line), false};
  }
  const char* const host = p + time_end + 1;
  const uint32_t after = d::spaces16(host);
  if (after == 0)
    return {line_host(line), false};  // a host of 16 bytes or more, or none
  const auto size = static_cast<size_t>(std::countr_zero(after));
  // The word after the time is the ident where the form has no host; so
  // a host's last byte is no colon, and the host holds no space.
  if (size == 0 || host[size - 1] == ':' || (size == 1 && host[0] == '-'))
    return {};
  return {{host, size}, true, plain};
}

inline std::string_view find_line_host(std::string_view line) {
  return find_line_host_word(line).host;
}

#endif  // SYSLOG_BURST_CHECK_LINE_HOST_FINDER_H_
