#include <cstdint>

#include "check/line/colon_space_search.h"
#include "check/line/word_at_a_time.h"

bool has_colon_space(const char* begin, const char* end) {
  constexpr uint64_t colons = 0x3A * byte_ones;
  constexpr uint64_t spaces = 0x20 * byte_ones;
  const char* p = begin;
  // Seven pairs a step: a word, and the same word a byte on, whose top
  // byte (no pair) is zero. A zero byte in pairs: a colon, a space after.
  for (; end - p >= 8; p += 7) {
    const uint64_t w = load_word(p);
    const uint64_t pairs = (w ^ colons) | ((w >> 8) ^ spaces);
    if (((pairs - byte_ones) & ~pairs & (0x80 * byte_ones)) != 0)
      return true;
  }
  for (; end - p >= 2; ++p) {
    if (p[0] == ':' && p[1] == ' ')
      return true;
  }
  return false;
}
