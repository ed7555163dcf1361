// Finding a colon followed by a space in a stretch of a line at once: the
// test that a header's first ": " is its ident's, run on every line the
// shortcut takes.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it, and word operations elsewhere.
// Both give the same answer.
//
// The shortcut's test of a header of 17 to 48 bytes, which runs inline on
// every line it takes, is header_has_pair: overlapping stretches of 16
// pairs where the processor has SSE2 (has_header_pairs); on others the
// shortcut calls has_colon_space.
#ifndef SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_
#define SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Whether ": " stands anywhere from begin up to end, its space at end - 1
// at the latest. Reads only [begin, end).
bool has_colon_space(const char* begin, const char* end);

// The shortest and the longest header header_has_pair reads.
constexpr size_t header_pairs_minimum = 17;
constexpr size_t header_pairs_maximum = 48;

#if defined(__SSE2__) || defined(_M_X64)
constexpr bool has_header_pairs = true;

namespace pairs_detail {

// Per byte, 0xFF where byte i of the 16 at p is a and byte i + 1 is b.
[[gnu::always_inline]] inline __m128i pairs_of_16(const char* p, char a, char b) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(a)),
                       _mm_cmpeq_epi8(second, _mm_set1_epi8(b)));
}

}  // namespace pairs_detail

// Whether the header of size bytes at p, from header_pairs_minimum to
// header_pairs_maximum, holds ": " with its space inside it, or " <" in its
// first 16 bytes (the only way a line that does not open with '<' can open
// as an RFC 5424 one: after an octet count of at most ten digits). The
// pairs that start in bytes 0 to 15, in the 16 that end at the header's
// end, and in the 16 halfway between those two starts, which for a header
// of up to 48 bytes leave no gap; overlapping, all in one mask. Reads only
// [p, p + size).
[[gnu::always_inline]] inline bool header_has_pair(const char* p, size_t size) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i angles = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(second, _mm_set1_epi8('<')));
  const __m128i colons = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(':')),
                                       _mm_cmpeq_epi8(second, _mm_set1_epi8(' ')));
  const char* const middle = p + (size - 17) / 2;
  const __m128i pairs =
      _mm_or_si128(_mm_or_si128(angles, colons),
                   _mm_or_si128(pairs_detail::pairs_of_16(middle, ':', ' '),
                                pairs_detail::pairs_of_16(p + size - 17, ':', ' ')));
  return _mm_movemask_epi8(pairs) != 0;
}
#else
constexpr bool has_header_pairs = false;

// Never called where has_header_pairs is false.
inline bool header_has_pair(const char*, size_t) {
  return true;
}
#endif

#endif  // SYSLOG_BURST_CHECK_LINE_COLON_SPACE_SEARCH_H_
