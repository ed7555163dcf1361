// Every reader cuts bytes into the same lines, however the bytes come: one
// feed, two feeds split at any byte, a byte at a time, the caller's own
// buffer (as the follower keeps it), a stream read on this thread, and a
// stream read by the reading thread in chunks. A line too long is counted
// once, a carriage return stays part of its line, and the last line needs
// no newline.
#include "check/read/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "check/read/each_line.h"
#include "temp_file.h"

namespace {

// What a reader gave: each whole line as itself, each cut line as this.
const std::string cut_mark = "<cut>";

using events = std::vector<std::string>;

struct split_case {
  const char* name;
  std::string bytes;
  events expected;
  // Whether the bytes are split at every byte (short cases) or only at the
  // places around the limit (the long ones: every byte would take minutes).
  bool every_boundary = true;
};

std::string long_line(size_t size, char fill = 'x') {
  return std::string(size, fill);
}

std::vector<split_case> cases() {
  const size_t max = max_line_length;
  std::string binary;
  for (int c = 0; c < 256; ++c) {
    if (c != '\n')
      binary.push_back(static_cast<char>(c));
  }
  return {
      {"empty", "", {}},
      {"one line", "abc\n", {"abc"}},
      {"last line without a newline", "abc\ndef", {"abc", "def"}},
      {"empty lines", "\n\na\n", {"", "", "a"}},
      {"carriage return kept", "a\r\nb\r\n\r\n", {"a\r", "b\r", "\r"}},
      {"lone carriage return", "a\rb\n", {"a\rb"}},
      {"NUL bytes", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
      {"binary", binary + "\n" + binary, {binary, binary}},
      {"line of the limit is whole",
       "a\n" + long_line(max) + "\nb\n",
       {"a", long_line(max), "b"},
       false},
      {"line past the limit is cut once",
       "a\n" + long_line(max + 1) + "\nb\n",
       {"a", cut_mark, "b"},
       false},
      {"far past the limit, cut once", long_line(3 * max + 5) + "\nb", {cut_mark, "b"}, false},
      {"last line past the limit, no newline", "a\n" + long_line(max + 1), {"a", cut_mark}, false},
      {"last line of the limit, no newline", "a\n" + long_line(max), {"a", long_line(max)}, false},
  };
}

// Where a case's bytes are split in two.
std::vector<size_t> boundaries_of(const split_case& c) {
  std::vector<size_t> at;
  if (c.every_boundary) {
    for (size_t k = 0; k <= c.bytes.size(); ++k)
      at.push_back(k);
    return at;
  }
  const size_t max = max_line_length;
  for (const size_t k : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, max - 1, max, max + 1, max + 2,
                         max + 3, max + 4, c.bytes.size() - 1, c.bytes.size()}) {
    if (k <= c.bytes.size())
      at.push_back(k);
  }
  return at;
}

// The lines of the feeds, through feed_lines. Each line is read only when
// the hook says its memory is about to be reused, so that a line whose
// memory was changed before then shows.
events feed_all(const std::vector<std::string_view>& feeds) {
  line_feeder feeder;
  events got;
  std::vector<std::string_view> pending;
  const auto each_line = [&](std::string_view line) { pending.push_back(line); };
  const auto each_cut = [&] { pending.push_back({}); };
  const auto reused = [&] {
    for (const std::string_view line : pending)
      got.push_back(line.data() == nullptr ? cut_mark : std::string(line));
    pending.clear();
  };
  for (const std::string_view feed : feeds)
    EXPECT_TRUE(feed_lines(feeder, feed.data(), feed.size(), each_line, each_cut, reused));
  reused();
  EXPECT_TRUE(end_feed(
      feeder, [&](std::string_view line) { got.emplace_back(line); },
      [&] { got.push_back(cut_mark); }));
  return got;
}

// The lines of the feeds, through cut_lines over a buffer of the caller's
// that keeps the line not yet ended in front, as the follower's does.
events cut_all(const std::vector<std::string_view>& feeds) {
  line_cutter cutter;
  std::string buffer;
  events got;
  const auto each_line = [&](std::string_view line) { got.emplace_back(line); };
  const auto each_cut = [&] { got.push_back(cut_mark); };
  for (const std::string_view feed : feeds) {
    buffer.append(feed);
    const cut_result r = cut_lines(cutter, buffer.data(), buffer.size(), each_line, each_cut);
    EXPECT_FALSE(r.stopped);
    buffer.erase(0, r.used);
  }
  EXPECT_TRUE(end_lines(cutter, buffer.data(), buffer.size(), each_line, each_cut));
  return got;
}

events plain_lines_of(const std::string& bytes) {
  events got;
  std::FILE* f = file_with(bytes);
  EXPECT_NE(f, nullptr);
  if (f == nullptr)
    return got;
  EXPECT_TRUE(for_each_plain_line(
      f, [&](std::string_view line) { got.emplace_back(line); }, [&] { got.push_back(cut_mark); }));
  std::fclose(f);
  return got;
}

events chunked_lines_of(const std::string& bytes) {
  events got;
  std::FILE* f = file_with(bytes);
  EXPECT_NE(f, nullptr);
  if (f == nullptr)
    return got;
  EXPECT_TRUE(for_each_line<nullptr>(
      f, nullptr, [&](std::string_view line, int64_t) { got.emplace_back(line); },
      [&] { got.push_back(cut_mark); }, [] {}));
  std::fclose(f);
  return got;
}

TEST(LineSplitter, OneFeed) {
  for (const split_case& c : cases()) {
    EXPECT_EQ(feed_all({c.bytes}), c.expected) << c.name;
    EXPECT_EQ(cut_all({c.bytes}), c.expected) << c.name;
  }
}

TEST(LineSplitter, TwoFeedsSplitAtEachBoundary) {
  for (const split_case& c : cases()) {
    const std::string_view all(c.bytes);
    for (const size_t k : boundaries_of(c)) {
      const std::vector<std::string_view> feeds = {all.substr(0, k), all.substr(k)};
      EXPECT_EQ(feed_all(feeds), c.expected) << c.name << ", split at " << k;
      EXPECT_EQ(cut_all(feeds), c.expected) << c.name << ", split at " << k;
    }
  }
}

TEST(LineSplitter, AByteAtATimeWithEmptyFeedsBetween) {
  for (const split_case& c : cases()) {
    if (!c.every_boundary)
      continue;
    std::vector<std::string_view> feeds;
    for (size_t k = 0; k < c.bytes.size(); ++k) {
      feeds.emplace_back(c.bytes.data() + k, 1);
      feeds.emplace_back();
    }
    EXPECT_EQ(feed_all(feeds), c.expected) << c.name;
    EXPECT_EQ(cut_all(feeds), c.expected) << c.name;
  }
}

TEST(LineSplitter, StreamReadersGiveTheSameLines) {
  for (const split_case& c : cases()) {
    EXPECT_EQ(plain_lines_of(c.bytes), c.expected) << c.name;
    EXPECT_EQ(chunked_lines_of(c.bytes), c.expected) << c.name;
  }
}

// A line refused stays the first of the bytes not used, and comes again.
TEST(LineSplitter, ARefusedLineComesAgain) {
  const std::string bytes = "a\nheld\nb\ntail";
  line_cutter cutter;
  events got;
  bool refuse = true;
  const auto each_line = [&](std::string_view line) {
    if (line == "held" && refuse)
      return false;
    got.emplace_back(line);
    return true;
  };
  const auto each_cut = [&] { got.push_back(cut_mark); };
  cut_result r = cut_lines(cutter, bytes.data(), bytes.size(), each_line, each_cut);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.used, 2u);
  EXPECT_EQ(got, (events{"a"}));
  refuse = false;
  r = cut_lines(cutter, bytes.data() + 2, bytes.size() - 2, each_line, each_cut);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.used, 7u);  // "held\nb\n": "tail" is not ended yet
  EXPECT_TRUE(end_lines(cutter, bytes.data() + 9, bytes.size() - 9, each_line, each_cut));
  EXPECT_EQ(got, (events{"a", "held", "b", "tail"}));
}

// The feeder says whether it is inside a line, which a report's reader
// needs to know before it calls a report complete.
TEST(LineSplitter, FeederKnowsWhenItIsInsideALine) {
  line_feeder feeder;
  const auto ignore_line = [](std::string_view) {};
  const auto ignore_cut = [] {};
  EXPECT_FALSE(feeder_mid_line(feeder));
  feed_lines(feeder, "ab", 2, ignore_line, ignore_cut);
  EXPECT_TRUE(feeder_mid_line(feeder));
  feed_lines(feeder, "\n", 1, ignore_line, ignore_cut);
  EXPECT_FALSE(feeder_mid_line(feeder));
  const std::string too_long = long_line(max_line_length + 1);
  feed_lines(feeder, too_long.data(), too_long.size(), ignore_line, ignore_cut);
  EXPECT_TRUE(feeder_mid_line(feeder)) << "a cut line not yet skipped to its newline";
  feed_lines(feeder, "x\n", 2, ignore_line, ignore_cut);
  EXPECT_FALSE(feeder_mid_line(feeder));
}

}  // namespace
