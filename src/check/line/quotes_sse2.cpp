/*
 * Compares sixteen bytes a step with both characters, then the tail singly, so no load reaches
 * past end.
 */
#include <emmintrin.h>

#include <bit>

#include "check/line/quotes.h"

const char* find_quote_or_backslash(const char* begin, const char* end) {
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  const char* p = begin;
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(block, quotes), _mm_cmpeq_epi8(block, backslashes));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    // Bit i stands for p[i], so the lowest set bit is the first hit: 0x28 gives p + 3.
    if (mask != 0)
      return p + std::countr_zero(mask);
  }
  for (; p != end; ++p) {
    if (*p == '"' || *p == '\\')
      return p;
  }
  return end;
}
