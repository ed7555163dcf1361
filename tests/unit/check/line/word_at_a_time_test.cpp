// The word-at-a-time helpers against a byte-by-byte reading of the same
// text, and the number that ends a message (trailing_number.h) against the
// numbers "%d" writes. Each text is its own allocation of exactly its
// bytes, so that a read past it shows under ASan.
#include "check/line/word_at_a_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "check/line/trailing_number.h"

namespace {

// The searches: the first of the bytes looked for, at every place in
// texts of every length up to 40, and none.
TEST(WordAtATime, FindByteAndEitherAsBytes) {
  std::mt19937 random(3);
  const char bytes[] = {'a', '"', '\\', 'b', '\0', '\x80', '\xFF'};
  for (size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 100; ++round) {
      std::string text(length, 'a');
      for (char& c : text)
        c = bytes[random() % sizeof bytes];
      const std::string copy = text;
      const char* const begin = copy.data();
      const char* const end = begin + copy.size();
      const size_t quote = text.find('"');
      const size_t either = text.find_first_of("\"\\");
      EXPECT_EQ(quote == std::string::npos ? copy.size() : quote,
                static_cast<size_t>(find_byte(begin, end, '"') - begin))
          << "find_byte in \"" << text << '"';
      EXPECT_EQ(either == std::string::npos ? copy.size() : either,
                static_cast<size_t>(find_either(begin, end, '"', '\\') - begin))
          << "find_either in \"" << text << '"';
    }
  }
}

struct digits_case {
  const char* text;
  int count;       // trailing_digits's count
  uint64_t value;  // and value, for up to ten digits
};

// trailing_digits in a text shorter than 16 bytes (read byte by byte) and
// in the same digits after 16 more bytes (read as two words): the same
// count and value.
TEST(WordAtATime, TrailingDigits) {
  const digits_case cases[] = {
      {"", 0, 0},
      {"x", 0, 0},
      {"7", 1, 7},
      {"x0", 1, 0},
      {"message 1234567", 7, 1234567},
      {"12345678", 8, 12345678},
      {"x 123456789", 9, 123456789},
      {"-2147483648", 10, 2147483648u},
      {"9999999999", 10, 9999999999u},
      {"12345678901", 11, 0},  // more than ten: the count alone
      {"00000000000000", 11, 0},
      {"5x", 0, 0},
  };
  for (const digits_case& c : cases) {
    for (const std::string& text :
         {std::string(c.text), std::string("a text of sixteen") + c.text}) {
      uint64_t value = 0;
      const std::string copy = text;
      const int count = trailing_digits(copy.data(), copy.data() + copy.size(), value);
      EXPECT_EQ(c.count, count) << '"' << text << '"';
      if (c.count <= max_number_digits) {
        EXPECT_EQ(c.value, value) << '"' << text << '"';
      }
    }
  }
}

// last_digits_value and digit_bytes_value for every count of digits of a
// word.
TEST(WordAtATime, LastDigitsValue) {
  const char word[] = "xy123456";  // its last six bytes are digits
  for (int count = 0; count <= 6; ++count) {
    const std::string digits = std::string(word + 8 - count, static_cast<size_t>(count));
    const uint64_t want = count == 0 ? 0 : std::stoull(digits);
    EXPECT_EQ(want, last_digits_value(load_word(word), count)) << count << " digits";
  }
  EXPECT_EQ(98765432u, last_digits_value(load_word("98765432"), 8));
  EXPECT_EQ(0u, last_digits_value(load_word("00000000"), 8));
}

struct number_case {
  const char* text;
  bool taken;
  int32_t number;
  size_t start;  // where the number begins, at its sign
};

// The number that ends a message: what "%d" writes, and nothing else.
TEST(TrailingNumber, WhatPercentDWrites) {
  const number_case taken[] = {
      {"0", true, 0, 0},
      {"test message 5", true, 5, 13},
      {"test message -5", true, -5, 13},
      {"-5", true, -5, 0},
      {"test message 2147483647", true, INT32_MAX, 13},
      {"test message -2147483648", true, INT32_MIN, 13},
      {"x1000000000", true, 1000000000, 1},
  };
  const number_case refused[] = {
      {"", false, 0, 0},
      {"-", false, 0, 0},
      {"test message ", false, 0, 0},
      {"test message 05", false, 0, 0},
      {"test message -0", false, 0, 0},
      {"test message 2147483648", false, 0, 0},
      {"test message -2147483649", false, 0, 0},
      {"test message 12345678901", false, 0, 0},
      {"test message 5 ", false, 0, 0},
  };
  for (const number_case& c : taken) {
    const std::string copy = c.text;
    int32_t number = 0;
    const char* start = nullptr;
    ASSERT_TRUE(take_trailing_number(copy.data(), copy.data() + copy.size(), number, start))
        << '"' << c.text << '"';
    EXPECT_EQ(c.number, number) << '"' << c.text << '"';
    EXPECT_EQ(c.start, static_cast<size_t>(start - copy.data())) << '"' << c.text << '"';
  }
  for (const number_case& c : refused) {
    const std::string copy = c.text;
    int32_t number = 0;
    const char* start = nullptr;
    EXPECT_FALSE(take_trailing_number(copy.data(), copy.data() + copy.size(), number, start))
        << '"' << c.text << '"';
  }
}

// Every int32 of a spread of widths, as "%d" writes it after texts short
// and long: read back as itself, its start where the text ends.
TEST(TrailingNumber, EveryWidthReadBack) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const auto number = static_cast<int32_t>(random() >> (random() % 32));
    // Negated as 32-bit unsigned, so that INT32_MIN stays itself.
    const int32_t signed_number =
        round % 2 == 0 ? number : static_cast<int32_t>(0u - static_cast<uint32_t>(number));
    for (const std::string prefix : {"", "m ", "test message "}) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", static_cast<int>(signed_number));
      const std::string copy = prefix + digits;
      int32_t read = 0;
      const char* start = nullptr;
      ASSERT_TRUE(take_trailing_number(copy.data(), copy.data() + copy.size(), read, start))
          << '"' << copy << '"';
      EXPECT_EQ(signed_number, read) << '"' << copy << '"';
      EXPECT_EQ(prefix.size(), static_cast<size_t>(start - copy.data())) << '"' << copy << '"';
    }
  }
}

struct octet_case {
  const char* line;
  bool may_be;
};

// may_be_octet_counted, as the matcher asks it of a line that opens with
// a digit.
TEST(WordAtATime, MayBeOctetCounted) {
  const octet_case cases[] = {
      {"88 <140>1 2026-12-22T10:00:00Z vm load - - - x", true},
      {"1234567890 <13>1 - - - - - - x", true},
      {"12345678901234567890 x", true},  // eight digits and more: left to the full test
      {"2026-12-22T10:00:00.000001+00:00 vm load: x", false},
      {"88 x<140>1 2026-12-22T10:00:00Z", false},
      {"1 <", true},  // shorter than ten bytes
  };
  for (const octet_case& c : cases) {
    EXPECT_EQ(c.may_be, may_be_octet_counted(c.line)) << '"' << c.line << '"';
  }
}

}  // namespace
