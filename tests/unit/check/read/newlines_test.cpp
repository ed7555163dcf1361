// mark_newlines against a byte-by-byte reading of the same block. Built once
// with the implementation the build chose and once with the portable one.
#include "check/read/newlines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t block_size = 4096;

struct newline_case {
  const char* name;
  size_t size;
  char fill;                     // every other byte, padding included
  std::vector<size_t> newlines;  // positions, some may lie past size
};

std::vector<uint64_t> expected_bits(const std::string& block, size_t size) {
  std::vector<uint64_t> bits((size + 63) / 64, 0);
  for (size_t i = 0; i < size; ++i) {
    if (block[i] == '\n')
      bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  return bits;
}

TEST(MarkNewlines, MatchesAByteByByteReading) {
  const newline_case cases[] = {
      {"one byte, a newline", 1, 'x', {0}},
      {"one byte, none", 1, 'x', {}},
      {"word edges", 128, 'x', {0, 63, 64, 127}},
      {"a newline just past size is not counted", 100, 'x', {99, 100, 127}},
      {"many words", block_size, 'x', {0, 15, 16, 31, 32, 4094, 4095}},
      {"many words less one byte", block_size - 1, 'x', {4094, 4095}},
      {"nothing but newlines", 200, '\n', {}},
  };
  for (const newline_case& c : cases) {
    // The padding mark_newlines may read, holding newlines that must not count.
    std::string block(block_size + 64, c.fill);
    for (size_t at : c.newlines)
      block[at] = '\n';
    std::vector<uint64_t> bits(block_size / 64, ~uint64_t{0});
    mark_newlines(block.data(), c.size, bits.data());
    const std::vector<uint64_t> want = expected_bits(block, c.size);
    for (size_t w = 0; w < want.size(); ++w)
      EXPECT_EQ(want[w], bits[w]) << c.name << ", word " << w;
  }
}

TEST(MarkNewlines, TakesEveryByteValue) {
  // Bytes that differ from '\n' in one bit, and the high ones, are not newlines.
  std::string block(256 + 64, 'x');
  for (int i = 0; i < 256; ++i)
    block[static_cast<size_t>(i)] = static_cast<char>(i);
  std::vector<uint64_t> bits(block_size / 64, 0);
  mark_newlines(block.data(), 256, bits.data());
  EXPECT_EQ(uint64_t{1} << '\n', bits[0]);
  for (size_t w = 1; w < 4; ++w)
    EXPECT_EQ(0u, bits[w]) << "word " << w;
}

}  // namespace
