#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "check/line/quote_space_search.h"
#include "check/line/word_at_a_time.h"

namespace {

// The bytes of the 16 at p that equal one of a block's bytes: a bit each.
unsigned matches(const char* p, __m128i bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bytes)));
}

}  // namespace

const char* find_quote_or_backslash(const char* begin, const char* end) {
  const __m128i quotes = _mm_set1_epi8('"');
  const __m128i backslashes = _mm_set1_epi8('\\');
  const char* p = begin;
  for (; end - p >= 16; p += 16) {
    const unsigned mask = matches(p, quotes) | matches(p, backslashes);
    if (mask != 0)
      return p + std::countr_zero(mask);
  }
  // The tail, a word at a time.
  return find_either(p, end, '"', '\\');
}

const char* find_space(const char* begin, const char* end) {
  const __m128i spaces = _mm_set1_epi8(' ');
  const char* p = begin;
  for (; end - p >= 16; p += 16) {
    const unsigned mask = matches(p, spaces);
    if (mask != 0)
      return p + std::countr_zero(mask);
  }
  return find_byte(p, end, ' ');
}
