// find_quote_or_backslash against a byte-by-byte reading of the same text:
// the first of them, at every place and length, and nothing read past the
// text. Built once with the implementation the build chose and once with
// the portable one, so that both are held to it on every machine that has
// both; find_byte of words.h, which the portable one's word test shares,
// beside it.
#include "check/line/quotes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "check/line/words.h"

namespace {

size_t first_of(const std::string& text, char a, char b) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b)
      return i;
  }
  return text.size();
}

// The answers as places in text, from a copy of exactly its bytes (so that
// a read past them shows under the sanitizers).
size_t found_quote_or_backslash(const std::string& text) {
  const std::string copy = text;
  const char* end = copy.data() + copy.size();
  return static_cast<size_t>(find_quote_or_backslash(copy.data(), end) - copy.data());
}

size_t found_byte(const std::string& text, char c) {
  const std::string copy = text;
  const char* end = copy.data() + copy.size();
  return static_cast<size_t>(find_byte(copy.data(), end, c) - copy.data());
}

struct search_case {
  const char* name;
  std::string text;
  size_t either;  // of '"' and '\\'
  size_t quote;   // of '"' alone
};

TEST(QuoteSearch, Table) {
  const search_case cases[] = {
      {"empty", "", 0, 0},
      {"none in a short text", "abc", 3, 3},
      {"none in a long text", "SYSLOG_IDENTIFIER and more of it", 32, 32},
      {"a quote first", "\"abc", 0, 0},
      {"a backslash first", "\\\"abc", 0, 1},
      {"a quote last of a word", "0123456\"", 7, 7},
      {"a quote first of the second word", "01234567\"", 8, 8},
      {"a quote last of a block", "0123456789abcde\"", 15, 15},
      {"a quote first of the second block", "0123456789abcdef\"", 16, 16},
      {"a quote in the tail past the blocks", "0123456789abcdef0123\"", 20, 20},
      {"a backslash before a quote, far on", "0123456789abcdef0123456789\\n\"x", 26, 28},
      {"the bytes a sum could carry into: 0x7F, 0xFF, 0xA2, 0xDC", "\x7F\xFF\xA2\xDC\x22\x5C", 4,
       4},
      {"0x21 and 0x23 beside the quote", "!#!#!#!#!#\"", 10, 10},
      {"0x5B and 0x5D beside the backslash", "[][][][][]\\", 10, 11},
      {"a NUL before the quote", std::string("ab\0cd\"", 6), 5, 5},
  };
  for (const search_case& c : cases) {
    EXPECT_EQ(c.either, first_of(c.text, '"', '\\')) << c.name;
    EXPECT_EQ(c.either, found_quote_or_backslash(c.text)) << c.name;
    EXPECT_EQ(c.quote, first_of(c.text, '"', '"')) << c.name;
    EXPECT_EQ(c.quote, found_byte(c.text, '"')) << c.name;
  }
}

TEST(QuoteSearch, EveryLengthAndPlace) {
  std::mt19937 random(7);
  for (size_t length = 0; length < 70; ++length) {
    for (int round = 0; round < 300; ++round) {
      std::string text(length, 'a');
      for (char& c : text) {
        // Mostly bytes of any value; now and then one of those sought.
        const unsigned r = random() % 40;
        c = r == 0 ? '"' : r == 1 ? '\\' : r == 2 ? ' ' : static_cast<char>(random() % 256);
      }
      const std::string row =
          "length " + std::to_string(length) + " round " + std::to_string(round);
      EXPECT_EQ(first_of(text, '"', '\\'), found_quote_or_backslash(text)) << row;
      for (const char c : {'"', ' ', '\0', '\xFF'}) {
        EXPECT_EQ(first_of(text, c, c), found_byte(text, c)) << row << " byte " << int{c};
      }
    }
  }
}

}  // namespace
