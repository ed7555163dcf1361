// Word-at-a-time helpers for reading log lines: eight bytes tested or
// combined in a few integer operations, with no carry from one byte into the
// next. Memory is read little-endian; callers use them only where
// std::endian::native is little (trailing_digits, find_either and
// find_byte mind that themselves).
#ifndef SYSLOG_BURST_CHECK_LINE_WORD_AT_A_TIME_H_
#define SYSLOG_BURST_CHECK_LINE_WORD_AT_A_TIME_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "wire/wire.h"

constexpr uint64_t byte_ones = 0x0101010101010101u;

// Whether c is an ASCII digit, in one comparison.
inline bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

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

// Per byte of w, 0x80 where the byte is c, else 0, but for bytes after
// (in memory order) the first such byte, which may be marked when they are
// not c: the first marked byte is always the first c, and a word with no c
// has none marked. Where memory is read little-endian that is the usual
// borrow of a subtraction, which runs only toward later bytes; elsewhere a
// sum on the low seven bits, exact in every byte.
inline uint64_t bytes_equal_from_first(uint64_t w, char c) {
  const uint64_t x = w ^ (byte_ones * static_cast<unsigned char>(c));
  if constexpr (std::endian::native == std::endian::little)
    return (x - byte_ones) & ~x & (0x80 * byte_ones);
  else
    return ~(((x & (0x7F * byte_ones)) + 0x7F * byte_ones) | x) & (0x80 * byte_ones);
}

// The place, in memory order, of the first byte that a mask of 0x80s
// (bytes_equal_from_first's) marks; mask is not 0.
inline int first_marked_byte(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little)
    return std::countr_zero(mask) / 8;
  else
    return std::countl_zero(mask) / 8;
}

// The first byte from p up to end that is a or b, or end when none is: a
// word at a time while eight bytes remain, then byte by byte. Reads only
// [p, end).
inline const char* find_either(const char* p, const char* end, char a, char b) {
  for (; end - p >= 8; p += 8) {
    const uint64_t w = load_word(p);
    const uint64_t hits = bytes_equal_from_first(w, a) | bytes_equal_from_first(w, b);
    if (hits != 0)
      return p + first_marked_byte(hits);
  }
  for (; p != end; ++p) {
    if (*p == a || *p == b)
      return p;
  }
  return end;
}

// The first byte c from p up to end, or end when none is: a word at a
// time while eight bytes remain, then byte by byte. Reads only [p, end).
inline const char* find_byte(const char* p, const char* end, char c) {
  for (; end - p >= 8; p += 8) {
    const uint64_t hits = bytes_equal_from_first(load_word(p), c);
    if (hits != 0)
      return p + first_marked_byte(hits);
  }
  for (; p != end; ++p) {
    if (*p == c)
      return p;
  }
  return end;
}

// The value of eight digits less '0', each 0 to 9, the first in the lowest
// byte of v (as memory holds them, read little-endian), combined at once.
[[gnu::always_inline]] inline uint64_t digit_bytes_value(uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// The value of the last count (0-8) bytes of w, which are digits, w read
// little-endian from memory: the others become 0, then eight digits are
// combined at once.
[[gnu::always_inline]] inline uint64_t last_digits_value(uint64_t w, ptrdiff_t count) {
  if (count == 0)
    return 0;
  const uint64_t keep = ~uint64_t{0} << (8 * (8 - count));
  return digit_bytes_value((w ^ (0x30 * byte_ones)) & keep);
}

// The most digits a number of the tool has: 2147483648 with its sign.
constexpr int max_number_digits = 10;

// The decimal digits that end the text from begin to end: how many (0 to
// max_number_digits, or one more for more than that) and, for up to
// max_number_digits, their value. Two words where the text holds 16 bytes,
// so that a number of 10 digits costs what one of 1 does; byte by byte in
// a shorter text.
inline int trailing_digits(const char* begin, const char* end, uint64_t& value) {
  if (std::endian::native == std::endian::little && end - begin >= 16) {
    const uint64_t low = load_word(end - 8);
    const uint64_t low_other = nondigit_bytes(low);
    if (low_other != 0) {
      const int count = std::countl_zero(low_other) / 8;
      value = last_digits_value(low, count);
      return count;
    }
    const uint64_t high = load_word(end - 16);
    const int more = std::countl_zero(nondigit_bytes(high)) / 8;
    if (more > max_number_digits - 8)
      return max_number_digits + 1;
    value = last_digits_value(high, more) * 100000000 + last_digits_value(low, 8);
    return 8 + more;
  }
  const char* digits = end;
  while (digits > begin && end - digits <= max_number_digits &&
         static_cast<unsigned char>(digits[-1] - '0') < 10)
    --digits;
  value = 0;
  for (const char* p = digits; p != end; ++p)
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  return static_cast<int>(end - digits);
}

// Whether count digits at digits, of the value given, with a '-' before
// them when negative, are a number as "%d" writes an int32: no leading
// zero, no "-0", nothing out of range; number set when they are. One
// comparison for the range and for "-0": a negative number is 1 to 2^31,
// which less one is 0 to INT32_MAX, and 0 less one is not.
inline bool int32_digits(const char* digits, int count, uint64_t value, bool negative,
                         int32_t& number) {
  if (static_cast<unsigned>(count - 1) >= static_cast<unsigned>(max_number_digits) ||
      (digits[0] == '0' && count > 1) || value - negative > uint64_t{INT32_MAX}) {
    return false;
  }
  const auto low = static_cast<uint32_t>(value);
  number = static_cast<int32_t>(negative ? 0u - low : low);
  return true;
}

// Whether a line that starts with a digit opens with an octet count and
// " <", as syslog() over TCP frames it, decided from its first word where
// it has one (the commonest such line is an RFC 3339 one, "2026-...").
inline bool may_be_octet_counted(std::string_view line) {
  if (line.size() < 10)
    return true;
  const int digits = std::countr_zero(nondigit_bytes(load_word(line.data()))) / 8;
  return digits == 8 || (line[digits] == ' ' && line[digits + 1] == '<');
}

// Whether the bytes before text are the message text (message_prefix,
// "test message "), as two 8-byte words; text holds them.
inline bool ends_with_message_text(const char* text) {
  static_assert(message_prefix.size() == 13, "two words cover the message text");
  return load_word(text - 13) == load_word(message_prefix.data()) &&
         load_word(text - 8) == load_word(message_prefix.data() + 5);
}

#endif  // SYSLOG_BURST_CHECK_LINE_WORD_AT_A_TIME_H_
