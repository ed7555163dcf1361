#include <bit>
#include <cstdint>

#include "check/line/find.h"
#include "check/line/words.h"

const char* find_quote_or_backslash(const char* begin, const char* end) {
  return find_either(begin, end, '"', '\\');
}

const char* find_space(const char* begin, const char* end) {
  return find_byte(begin, end, ' ');
}

uint64_t spaces_of_64(const char* p) {
  uint64_t spaces = 0;
  for (int w = 0; w < 8; ++w) {
    // Exact per byte: a 1 in the low bit of each byte that is a space.
    const uint64_t x = load_word(p + 8 * w) ^ (0x20 * byte_ones);
    const uint64_t hits = (~(((x & (0x7F * byte_ones)) + 0x7F * byte_ones) | x) >> 7) & byte_ones;
    // The eight bits gathered into one byte, the first byte in memory
    // lowest: where that byte is the word's lowest, one multiplication
    // puts byte i's bit at bit 56 + i, every other product of the sum
    // landing on a bit of its own outside those eight.
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
      bits = (hits * 0x0102040810204080u) >> 56;
    } else {
      for (int i = 0; i < 8; ++i)
        bits |= ((hits >> (56 - 8 * i)) & 1) << i;
    }
    spaces |= bits << (8 * w);
  }
  return spaces;
}
