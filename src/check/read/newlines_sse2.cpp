#include <emmintrin.h>

#include "check/read/newlines.h"

void mark_newlines(const char* data, size_t size, uint64_t* bits) {
  const __m128i newline = _mm_set1_epi8('\n');
  const size_t words = (size + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    const char* p = data + 64 * w;
    // The four parts are written out so that the shifts are constants and
    // no loop runs inside the word.
    const auto part = [&](int k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)))};
    };
    bits[w] = part(0) | (part(1) << 16) | (part(2) << 32) | (part(3) << 48);
  }
  // The last word may cover bytes past size; they are read but their bits
  // are cleared.
  if (size % 64 != 0)
    bits[words - 1] &= (uint64_t{1} << (size % 64)) - 1;
}
