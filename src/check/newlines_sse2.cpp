/*
 * Builds a bitmap of the newlines in a buffer, bit n of word w standing for byte 64 * w + n, by
 * comparing sixteen bytes at a time.
 */
#include <emmintrin.h>

#include "check/newlines.h"

void mark_newlines(const char* data, size_t size, uint64_t* bits) {
  const __m128i newline = _mm_set1_epi8('\n');
  const size_t words = (size + 63) / 64;
  for (size_t w = 0; w < words; ++w) {
    const char* p = data + 64 * w;
    uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
      // Whole parts are loaded, so data must be readable up to the next multiple of 64.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const auto found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
      mask |= uint64_t{found} << (16 * part);
    }
    bits[w] = mask;
  }
  // The last word may cover bytes past size: read, but not counted.
  if (size % 64 != 0)
    bits[words - 1] &= (uint64_t{1} << (size % 64)) - 1;
}
