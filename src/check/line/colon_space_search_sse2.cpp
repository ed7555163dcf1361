#include <emmintrin.h>

#include "check/line/colon_space_search.h"

namespace {

// Whether a pair starts in the 16 bytes at p (p + 16 readable).
bool pair_at(const char* p) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(':')),
                                      _mm_cmpeq_epi8(second, _mm_set1_epi8(' ')));
  return _mm_movemask_epi8(pairs) != 0;
}

}  // namespace

bool has_colon_space(const char* begin, const char* end) {
  if (end - begin < 17) {
    for (const char* p = begin; end - p >= 2; ++p) {
      if (p[0] == ':' && p[1] == ' ')
        return true;
    }
    return false;
  }
  const char* p = begin;
  for (; end - p >= 17; p += 16) {
    if (pair_at(p))
      return true;
  }
  // The last pairs, overlapping those already seen.
  return end - p >= 2 && pair_at(end - 17);
}
