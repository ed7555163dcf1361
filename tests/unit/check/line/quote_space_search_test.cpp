// find_quote_or_backslash, quotes_or_backslashes_of_16, find_space and spaces_of_64 against a
// byte-by-byte reading of the same text: the first of the bytes sought, or
// all of them, at every place and length, and nothing read past the text. Built once with the
// implementation the build chose and once with the portable one, so that both are held to it on
// every machine that has both; find_byte of word_at_a_time.h, which the portable one's word test
// shares, beside it.
#include "check/line/quote_space_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "check/line/word_at_a_time.h"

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

unsigned quotes_or_backslashes_by_bytes(const std::string& text) {
  unsigned bits = 0;
  for (size_t i = 0; i < 16; ++i)
    bits |= unsigned{text[i] == '"' || text[i] == '\\'} << i;
  return bits;
}

// Exactly 16 bytes of a copy's own, so that a read past them shows.
unsigned found_quotes_or_backslashes(const std::string& text) {
  const std::string copy = text;
  return quotes_or_backslashes_of_16(copy.data());
}

TEST(QuoteSearch, QuotesOrBackslashesOf16) {
  struct marks_case {
    const char* name;
    std::string text;
  };
  const marks_case cases[] = {
      {"none", std::string(16, 'x')},
      {"all quotes", std::string(16, '"')},
      {"all backslashes", std::string(16, '\\')},
      {"the first byte", "\"" + std::string(15, 'x')},
      {"the last byte", std::string(15, 'x') + "\\"},
      {"the first of the second word", std::string(8, 'x') + "\"" + std::string(7, 'x')},
      {"a sequenceId value and its end", "1234567\"] test m"},
      {"an escaped quote in a value", "12\\\"34\"] test me"},
      {"bytes beside them: 0x21, 0x23, 0x5B, 0x5D, 0xA2, 0xDC, 0x00, 0xFF",
       std::string("!#[]\xA2\xDC", 6) + std::string(1, '\0') + "\xFF!#[]\xA2\xDC\xFF\x7F"},
  };
  for (const marks_case& c : cases) {
    ASSERT_EQ(16u, c.text.size()) << c.name;
    EXPECT_EQ(quotes_or_backslashes_by_bytes(c.text), found_quotes_or_backslashes(c.text))
        << c.name;
  }
  std::mt19937 random(13);
  for (int round = 0; round < 2000; ++round) {
    std::string text(16, 'a');
    for (char& c : text) {
      const unsigned r = random() % 8;
      c = r == 0 ? '"' : r == 1 ? '\\' : static_cast<char>(random() % 256);
    }
    EXPECT_EQ(quotes_or_backslashes_by_bytes(text), found_quotes_or_backslashes(text))
        << "round " << round;
  }
}

uint64_t spaces_by_bytes(const std::string& text) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 64; ++i)
    bits |= uint64_t{text[i] == ' '} << i;
  return bits;
}

// Exactly 64 bytes of a copy's own, so that a read past them shows.
uint64_t found_spaces(const std::string& text) {
  const std::string copy = text;
  return spaces_of_64(copy.data());
}

TEST(SpaceSearch, SpacesOf64) {
  struct spaces_case {
    const char* name;
    std::string text;
  };
  const spaces_case cases[] = {
      {"none", std::string(64, 'x')},
      {"all", std::string(64, ' ')},
      {"the first byte", " " + std::string(63, 'x')},
      {"the last byte", std::string(63, 'x') + " "},
      {"each word's first", "        " + std::string(56, '!')},
      {"an RFC 5424 header", "2026-12-22T10:12:32.106053+00:00 vm load - - -  test message 123"},
      {"bytes beside the space: 0x1F, 0x21, 0xA0, 0x00",
       std::string(16, '\x1F') + std::string(16, '!') + std::string(16, '\xA0') +
           std::string(15, '\0') + " "},
  };
  for (const spaces_case& c : cases) {
    ASSERT_EQ(64u, c.text.size()) << c.name;
    EXPECT_EQ(spaces_by_bytes(c.text), found_spaces(c.text)) << c.name;
  }
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text(64, 'a');
    for (char& c : text)
      c = random() % 4 == 0 ? ' ' : static_cast<char>(random() % 256);
    EXPECT_EQ(spaces_by_bytes(text), found_spaces(text)) << "round " << round;
  }
}

TEST(SpaceSearch, FindSpaceEveryLengthAndPlace) {
  std::mt19937 random(5);
  for (size_t length = 0; length < 70; ++length) {
    for (int round = 0; round < 100; ++round) {
      std::string text(length, 'a');
      for (char& c : text)
        c = random() % 30 == 0 ? ' ' : static_cast<char>(random() % 256);
      const std::string copy = text;
      const size_t found =
          static_cast<size_t>(find_space(copy.data(), copy.data() + copy.size()) - copy.data());
      EXPECT_EQ(first_of(text, ' ', ' '), found) << "length " << length << " round " << round;
    }
  }
}

}  // namespace
