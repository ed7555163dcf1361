// has_colon_space against a byte-by-byte reading of the same stretch. Built
// once with the implementation the build chose and once with the portable
// one, so that both are held to it on every machine that has both.
#include "check/line/colon_space_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

bool by_bytes(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ':' && text[i + 1] == ' ')
      return true;
  }
  return false;
}

struct pairs_case {
  const char* name;
  std::string text;
  bool found;
};

TEST(HasColonSpace, Table) {
  const pairs_case cases[] = {
      {"empty", "", false},
      {"one byte", ":", false},
      {"the pair alone", ": ", true},
      {"a classic header", "Dec 22 10:00:01 vm", false},
      {"an RFC 3339 header", "2026-12-22T10:00:01.000001+00:00 vm", false},
      {"an ident before", "2026-12-22T10:00:01.000001+00:00 vm evil: x", true},
      {"the pair at the very end", "2026-12-22T10:00:01.000001+00:00 vm:", false},
      {"a colon last, its space past the end", "Dec 22 10:00:01 vm:", false},
      {"the pair across 16 bytes", "0123456789abcde: f", true},
      {"the pair across 17 bytes", "0123456789abcdef: ", true},
      {"the pair first in a long text", ": 0123456789abcdefghijklmnopqrstuvwxyz", true},
      {"a space then a colon", "0123456789abcdefghij :k", false},
      {"an IPv6 host", "Dec 22 10:00:01 2001:db8::1", false},
  };
  for (const pairs_case& c : cases) {
    EXPECT_EQ(c.found, by_bytes(c.text)) << c.name;
    // Its own allocation of exactly its bytes, so that a read past them shows.
    const std::string copy = c.text;
    EXPECT_EQ(c.found, has_colon_space(copy.data(), copy.data() + copy.size())) << c.name;
  }
}

TEST(HasColonSpace, EveryLengthAndPlace) {
  std::mt19937 random(42);
  for (size_t length = 0; length < 80; ++length) {
    for (int round = 0; round < 200; ++round) {
      std::string text(length, 'a');
      for (char& c : text) {
        const unsigned r = random() % 8;
        c = r == 0 ? ':' : r == 1 ? ' ' : static_cast<char>('a' + r);
      }
      EXPECT_EQ(by_bytes(text), has_colon_space(text.data(), text.data() + text.size()))
          << '"' << text << '"';
    }
  }
}

// header_has_pair against the bytes, for every header size it reads, with
// pairs at each place and bytes near them: ": " with its space inside the
// header, or " <" in its first 16 bytes. Each header its own allocation of
// exactly its bytes, so that a read past them shows.
TEST(HeaderHasPair, EverySizeAndPlace) {
  if (!has_header_pairs)
    GTEST_SKIP() << "no inline header test on this processor";
  const auto want = [](const std::string& header) {
    return by_bytes(header) || header.substr(0, 17).find(" <") != std::string::npos;
  };
  std::mt19937 random(7);
  const char bytes[] = {':', ' ', '<', 'a', '0'};
  size_t found = 0;
  for (size_t size = header_pairs_minimum; size <= header_pairs_maximum; ++size) {
    std::vector<std::string> headers;
    headers.emplace_back(size, 'a');
    for (size_t at = 0; at + 1 < size; ++at) {
      for (const char* pair : {": ", " <", ":a", "a "}) {
        std::string h(size, 'a');
        h[at] = pair[0];
        h[at + 1] = pair[1];
        headers.push_back(h);
      }
    }
    for (int round = 0; round < 200; ++round) {
      std::string h(size, 'a');
      for (char& c : h)
        c = bytes[random() % sizeof bytes];
      headers.push_back(h);
    }
    for (const std::string& header : headers) {
      const std::string copy = header;
      EXPECT_EQ(want(header), header_has_pair(copy.data(), copy.size())) << '"' << header << '"';
      found += want(header);
    }
  }
  EXPECT_GT(found, 1000u);
}

}  // namespace
