// Well-formed UTF-8 as both the JSON and the SVG writers judge it: the
// length and code point of a sequence, and 0 for every byte that starts
// none, whatever follows it.
#include "check/report/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

struct valid_case {
  const char* name;
  std::string_view bytes;
  size_t length;
  uint32_t code;
};

TEST(Utf8Sequence, WellFormed) {
  const valid_case cases[] = {
      {"ASCII", "a", 1, 'a'},
      {"NUL", std::string_view("\0", 1), 1, 0},
      {"lowest two-byte", "\xc2\x80", 2, 0x80},
      {"highest two-byte", "\xdf\xbf", 2, 0x7ff},
      {"lowest three-byte", "\xe0\xa0\x80", 3, 0x800},
      {"euro sign", "\xe2\x82\xac", 3, 0x20ac},
      {"below the surrogates", "\xed\x9f\xbf", 3, 0xd7ff},
      {"above the surrogates", "\xee\x80\x80", 3, 0xe000},
      {"U+FFFF, well-formed though XML refuses it", "\xef\xbf\xbf", 3, 0xffff},
      {"lowest four-byte", "\xf0\x90\x80\x80", 4, 0x10000},
      {"highest code point", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"only the first sequence counts", "\xc3\xa9z", 2, 0xe9},
  };
  for (const valid_case& c : cases) {
    uint32_t code = 0xdeadbeef;
    EXPECT_EQ(c.length, utf8_sequence(c.bytes, code)) << c.name;
    EXPECT_EQ(c.code, code) << c.name;
  }
}

struct invalid_case {
  const char* name;
  std::string_view bytes;
};

TEST(Utf8Sequence, IllFormed) {
  const invalid_case cases[] = {
      {"empty", ""},
      {"lone continuation byte", "\x80"},
      {"last continuation byte", "\xbf"},
      {"overlong two-byte C0", "\xc0\xaf"},
      {"overlong two-byte C1", "\xc1\xbf"},
      {"overlong three-byte", "\xe0\x9f\xbf"},
      {"overlong four-byte", "\xf0\x8f\xbf\xbf"},
      {"first surrogate", "\xed\xa0\x80"},
      {"last surrogate", "\xed\xbf\xbf"},
      {"just above U+10FFFF", "\xf4\x90\x80\x80"},
      {"lead byte past F4", "\xf5\x80\x80\x80"},
      {"FF", "\xff"},
      {"two-byte cut at the end", "\xc3"},
      {"three-byte cut at the end", "\xe2\x82"},
      {"four-byte cut at the end", "\xf0\x9f\x98"},
      {"second byte ASCII", "\xc3z"},
      {"third byte not a continuation", "\xe2\x82z"},
      {"fourth byte a lead byte", "\xf0\x9f\x98\xc3"},
  };
  for (const invalid_case& c : cases) {
    uint32_t code = 0xdeadbeef;
    EXPECT_EQ(0u, utf8_sequence(c.bytes, code)) << c.name;
    EXPECT_EQ(0xdeadbeefu, code) << c.name << ": code changed";
  }
}

}  // namespace
