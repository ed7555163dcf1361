// The reading thread hands over every byte once, in order, with what the
// caller carries over in front of each chunk, its newlines marked and the
// right values for the lines it worked out; and says when reading failed.
#include "check/read/read_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "temp_file.h"

namespace {

// Bytes of every value, newlines among them about one in 256; seed gives
// another text of the same kind.
std::string pattern(size_t size, uint32_t seed = 12345) {
  std::string text(size, '\0');
  uint32_t x = seed;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return text;
}

// A value that tells lines apart: their size and first byte.
int64_t line_value(std::string_view line, const void* context) {
  const int64_t salt = *static_cast<const int64_t*>(context);
  return salt + static_cast<int64_t>(line.size()) * 256 +
         (line.empty() ? 0 : static_cast<unsigned char>(line[0]));
}

// Reads all of in, carrying the last carry_size bytes (or fewer) of each
// chunk into the next, and checks that they arrive in front of it, that the
// newline bits are right and that the lines the reading thread gave values
// have the right ones. pause is how long to wait before taking each chunk;
// valued counts the lines that came with values. own_thread false: the
// chunks are read on this thread, as with one processor free.
std::string read_through(std::FILE* in, size_t carry_size, bool& ok, size_t& chunks,
                         std::chrono::milliseconds pause = {}, size_t* valued = nullptr,
                         bool own_thread = true) {
  const int64_t salt = 7;
  read_ahead* reader = start_read_ahead(in, line_value, &salt, own_thread);
  std::string all;
  const char* carry = nullptr;
  size_t carried = 0;
  std::string expected_carry;
  chunks = 0;
  for (;;) {
    std::this_thread::sleep_for(pause);
    const read_chunk c = next_chunk(*reader, carry, carried);
    EXPECT_EQ(expected_carry, std::string(c.data - carried, carried)) << "chunk " << chunks;
    size_t line = 0;
    size_t start = 0;
    for (size_t i = 0; i < c.size; ++i) {
      const bool marked = (c.newlines[i / 64] >> (i % 64)) & 1;
      if (marked != (c.data[i] == '\n')) {
        ADD_FAILURE() << "chunk " << chunks << ", byte " << i << ": newline bit " << marked;
        break;
      }
      if (!marked)
        continue;
      if (line > 0 && line < lines_classified(c)) {
        const std::string_view text(c.data + start, i - start);
        EXPECT_EQ(line_value(text, &salt), c.values[line])
            << "chunk " << chunks << ", line " << line;
        if (valued != nullptr)
          ++*valued;
      }
      ++line;
      start = i + 1;
    }
    EXPECT_LE(lines_classified(c), std::min(line, classified_lines)) << "chunk " << chunks;
    all.append(c.data, c.size);
    ++chunks;
    if (c.size < chunk_size)
      break;
    carried = std::min(carry_size, c.size);
    carry = c.data + c.size - carried;
    expected_carry.assign(carry, carried);
  }
  // Asked again after the end: nothing more.
  EXPECT_EQ(0u, next_chunk(*reader, carry, carried).size);
  ok = stop_read_ahead(reader);
  return all;
}

struct size_case {
  const char* name;
  size_t size;
  size_t chunks;
};

TEST(ReadAhead, HandsOverEveryByteInOrder) {
  const size_case cases[] = {
      {"empty", 0, 1},
      {"one byte", 1, 1},
      {"a chunk less one byte", chunk_size - 1, 1},
      {"a chunk", chunk_size, 2},
      {"a chunk and one byte", chunk_size + 1, 2},
      {"more than the slots", 5 * chunk_size + 17, 6},
  };
  for (const bool own_thread : {true, false}) {
    for (const size_case& c : cases) {
      const std::string text = pattern(c.size);
      std::FILE* in = file_with(text);
      ASSERT_NE(nullptr, in);
      bool ok = false;
      size_t chunks = 0;
      const std::string got = read_through(in, 100, ok, chunks, {}, nullptr, own_thread);
      std::fclose(in);
      const std::string row = std::string(c.name) + (own_thread ? "" : ", on this thread");
      EXPECT_TRUE(ok) << row;
      EXPECT_EQ(c.chunks, chunks) << row;
      EXPECT_TRUE(got == text) << row << ": " << got.size() << " bytes of " << text.size();
    }
  }
}

TEST(ReadAhead, GivesValuesWhileTheCallerIsBusy) {
  // A caller slower than the reading thread: the chunks ahead get values.
  const std::string text = pattern(3 * chunk_size + 9);
  std::FILE* in = file_with(text);
  ASSERT_NE(nullptr, in);
  bool ok = false;
  size_t chunks = 0;
  size_t valued = 0;
  const std::string got =
      read_through(in, 100, ok, chunks, std::chrono::milliseconds(100), &valued);
  std::fclose(in);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(got == text);
  EXPECT_GT(valued, 0u);
}

TEST(ReadAhead, WaitsForAPipeToFillEachChunk) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const std::string text = pattern(3 * chunk_size + 5);
  std::thread writer([&] {
    for (size_t at = 0; at < text.size(); at += 4000) {
      const size_t n = std::min<size_t>(4000, text.size() - at);
      if (write(fds[1], text.data() + at, n) != static_cast<ssize_t>(n))
        break;
    }
    close(fds[1]);
  });
  std::FILE* in = fdopen(fds[0], "r");
  bool ok = false;
  size_t chunks = 0;
  const std::string got = read_through(in, chunk_front, ok, chunks);
  writer.join();
  std::fclose(in);
  EXPECT_TRUE(ok);
  EXPECT_EQ(4u, chunks);
  EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();
}

struct reader_pair_case {
  const char* name;
  size_t sizes[2];
  size_t carry;
};

// Two readers of one process at once, on two threads, each with a stream of
// its own: each hands over its own stream's bytes and values, none of the
// other's, so no memory of a reader is another's.
TEST(ReadAhead, TwoReadersAtOnce) {
  const reader_pair_case cases[] = {
      {"equal streams of many chunks", {5 * chunk_size + 3, 5 * chunk_size + 3}, 100},
      {"a long stream next to a short one", {6 * chunk_size + 11, 200}, 100},
      {"long carries", {4 * chunk_size, 3 * chunk_size + 7}, chunk_front},
  };
  for (const reader_pair_case& c : cases) {
    std::string texts[2];
    std::string got[2];
    bool ok[2] = {false, false};
    size_t chunks[2] = {0, 0};
    std::FILE* in[2];
    for (int i = 0; i < 2; ++i) {
      texts[i] = pattern(c.sizes[i], 1000u + static_cast<uint32_t>(i));
      in[i] = file_with(texts[i]);
      ASSERT_NE(nullptr, in[i]) << c.name;
    }
    std::thread second([&] { got[1] = read_through(in[1], c.carry, ok[1], chunks[1]); });
    got[0] = read_through(in[0], c.carry, ok[0], chunks[0]);
    second.join();
    for (int i = 0; i < 2; ++i) {
      std::fclose(in[i]);
      EXPECT_TRUE(ok[i]) << c.name << ", reader " << i;
      EXPECT_EQ(c.sizes[i] / chunk_size + 1, chunks[i]) << c.name << ", reader " << i;
      EXPECT_TRUE(got[i] == texts[i])
          << c.name << ", reader " << i << ": " << got[i].size() << " bytes of " << texts[i].size();
    }
  }
}

TEST(ReadAhead, ReportsAReadError) {
  // A directory opens as a stream on Linux, and every read of it fails.
  for (const bool own_thread : {true, false}) {
    std::FILE* in = std::fopen("/", "r");
    ASSERT_NE(nullptr, in);
    bool ok = true;
    size_t chunks = 0;
    EXPECT_EQ("", read_through(in, 0, ok, chunks, {}, nullptr, own_thread)) << own_thread;
    std::fclose(in);
    EXPECT_FALSE(ok) << (own_thread ? "reading thread" : "on this thread");
  }
}

}  // namespace
