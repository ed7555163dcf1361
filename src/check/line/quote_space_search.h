// Finding the next of a few bytes in a stretch of a line, many bytes at a
// time: a journal entry's quotes and backslashes, which end or escape its
// strings, most of its bytes; an RFC 5424 header's spaces, which end its
// fields, and the quote that ends a value of its structured data.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it (the build then defines
// SYSLOG_BURST_LINE_SSE2 for every user of the line library), and word
// operations elsewhere. Both give the same answer.
#ifndef SYSLOG_BURST_CHECK_LINE_QUOTE_SPACE_SEARCH_H_
#define SYSLOG_BURST_CHECK_LINE_QUOTE_SPACE_SEARCH_H_

#include <cstdint>

#if defined(SYSLOG_BURST_LINE_SSE2)
#include <emmintrin.h>
#else
#include <bit>

#include "check/line/word_at_a_time.h"
#endif

// The first quote or backslash from begin up to end, or end when there is
// none. Reads only [begin, end).
const char* find_quote_or_backslash(const char* begin, const char* end);

// The first space from begin up to end, or end when there is none. Reads
// only [begin, end).
const char* find_space(const char* begin, const char* end);

#if !defined(SYSLOG_BURST_LINE_SSE2)
// Per byte of w, 1 in its low bit where the byte is c, else 0: exact in
// every byte (a sum on the low seven bits, no carry into the next byte).
inline uint64_t low_bits_equal(uint64_t w, char c) {
  const uint64_t x = w ^ (byte_ones * static_cast<unsigned char>(c));
  return (~(((x & (0x7F * byte_ones)) + 0x7F * byte_ones) | x) >> 7) & byte_ones;
}

// The low bits of low_bits_equal's bytes as eight bits, the first byte in
// memory lowest: where that byte is the word's lowest, one multiplication
// puts byte i's bit at bit 56 + i, every other product of the sum landing
// on a bit of its own outside those eight.
inline uint64_t gathered_bits(uint64_t hits) {
  if constexpr (std::endian::native == std::endian::little) {
    return (hits * 0x0102040810204080u) >> 56;
  } else {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= ((hits >> (56 - 8 * i)) & 1) << i;
    return bits;
  }
}
#endif

// The quotes and backslashes among the 16 bytes at p, a bit each: bit i
// for p[i]. Reads only those 16 bytes. Inline, as spaces_of_64 below: the
// RFC 5424 shortcut asks for it on every line of syslog-ng's, whose
// sequenceId value ends at the first of them.
inline unsigned quotes_or_backslashes_of_16(const char* p) {
#if defined(SYSLOG_BURST_LINE_SSE2)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(marks));
#else
  unsigned bits = 0;
  for (int w = 0; w < 2; ++w) {
    const uint64_t word = load_word(p + 8 * w);
    bits |=
        static_cast<unsigned>(gathered_bits(low_bits_equal(word, '"') | low_bits_equal(word, '\\')))
        << (8 * w);
  }
  return bits;
#endif
}

// The quotes among the 64 bytes at p, a bit each (bit i for p[i]), and
// whether a backslash is among them. Reads only those 64 bytes. Inline: a
// journal entry's shortcut takes its quotes from it a block at a time, and
// a call per block would cost as much again as the test.
inline uint64_t quotes_of_64(const char* p, bool& backslash) {
#if defined(SYSLOG_BURST_LINE_SSE2)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  uint64_t bits = 0;
  __m128i slashes = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
    bits |= uint64_t{mask} << (16 * i);
    slashes = _mm_or_si128(slashes, _mm_cmpeq_epi8(block, slash));
  }
  backslash = _mm_movemask_epi8(slashes) != 0;
  return bits;
#else
  uint64_t bits = 0;
  uint64_t slashes = 0;
  for (int w = 0; w < 8; ++w) {
    const uint64_t word = load_word(p + 8 * w);
    bits |= gathered_bits(low_bits_equal(word, '"')) << (8 * w);
    slashes |= low_bits_equal(word, '\\');
  }
  backslash = slashes != 0;
  return bits;
#endif
}

// The spaces among the 64 bytes at p, a bit each: bit i for p[i]. Reads
// only those 64 bytes. Inline: every RFC 5424 line the matcher's shortcut
// takes asks for it once, and a call would cost as much again as the
// search, the caller's values saved around it.
inline uint64_t spaces_of_64(const char* p) {
#if defined(SYSLOG_BURST_LINE_SSE2)
  const __m128i spaces = _mm_set1_epi8(' ');
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, spaces)));
    bits |= uint64_t{mask} << (16 * i);
  }
  return bits;
#else
  uint64_t spaces = 0;
  for (int w = 0; w < 8; ++w)
    spaces |= gathered_bits(low_bits_equal(load_word(p + 8 * w), ' ')) << (8 * w);
  return spaces;
#endif
}

#endif  // SYSLOG_BURST_CHECK_LINE_QUOTE_SPACE_SEARCH_H_
