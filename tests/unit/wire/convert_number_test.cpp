// The numeric option conversion, which must give the same 32-bit result on
// 64-bit Linux as on Windows.
#include <gtest/gtest.h>

#include <cstdint>

#include "wire/wire.h"

namespace {

struct conversion_case {
  const char* text;
  int32_t expected;
};

TEST(ConvertNumber, Table) {
  const conversion_case cases[] = {
      {"0", 0},
      {"5", 5},
      {"  7", 7},
      {"\t\n\v\f\r 9", 9},
      {"+12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x10", 16},
      {"0X1f", 31},
      {"0x", 0},
      {"0xg", 0},
      {"010", 8},
      {"08", 0},
      {"0779", 63},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", -1},
      {"99999999999", -1},
      {"0xffffffff", -1},
      {"0x100000000", -1},
      {"-1", -1},
      {"-2", -2},
      {"-0x10", -16},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MAX},
      {"-4294967295", 1},
      {"-4294967296", -1},
      {"-99999999999", -1},
      {"18446744073709551617", -1},
  };
  for (const conversion_case& c : cases) {
    EXPECT_EQ(c.expected, convert_number(c.text)) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
