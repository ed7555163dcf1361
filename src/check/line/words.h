// Word-at-a-time helpers for reading log lines: eight bytes tested or
// combined in a few integer operations, with no carry from one byte into the
// next. Memory is read little-endian; callers use them only where
// std::endian::native is little.
#ifndef SYSLOG_BURST_CHECK_LINE_WORDS_H_
#define SYSLOG_BURST_CHECK_LINE_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint64_t byte_ones = 0x0101010101010101u;

// The eight bytes at p, as memory holds them.
inline uint64_t load_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Per byte of w, 0x80 where the byte is not an ASCII digit, else 0. x is
// the byte less '0' (as xor): a digit is x < 10, which adding 0x76 to its
// low seven bits tells by the top bit, with no carry into the next byte.
inline uint64_t nondigit_bytes(uint64_t w) {
  const uint64_t x = w ^ (0x30 * byte_ones);
  return (((x & (0x7F * byte_ones)) + 0x76 * byte_ones) | x) & (0x80 * byte_ones);
}

// The value of the last count (0-8) bytes of w, which are digits, w read
// little-endian from memory: the others become 0, then eight digits are
// combined at once.
inline uint64_t last_digits_value(uint64_t w, ptrdiff_t count) {
  if (count == 0)
    return 0;
  const uint64_t keep = ~uint64_t{0} << (8 * (8 - count));
  uint64_t v = (w ^ (0x30 * byte_ones)) & keep;
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// Whether the 13 bytes before text are "test message ", as two 8-byte words.
inline bool ends_with_message_text(const char* text) {
  static constexpr char message_text[] = "test message ";
  return load_word(text - 13) == load_word(message_text) &&
         load_word(text - 8) == load_word(&message_text[5]);
}

#endif  // SYSLOG_BURST_CHECK_LINE_WORDS_H_
