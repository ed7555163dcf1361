// Reads a stream a chunk at a time on a thread of its own, so that copying
// the next chunk out of the kernel and finding its newlines overlap the
// caller's work on the chunk before. Chunks come in stream order, each with
// a bitmap of its newlines (see mark_newlines). Each has room in front of it
// where the caller puts the bytes it carries over from the chunk before (a
// line cut by the chunk's edge), so that no chunk is copied as a whole.
//
// With a classifier, the reading thread also works out the values of the
// lines of chunks not yet taken, but only while it has no free slot to read
// into: the two threads share the work of the lines in the proportion that
// keeps both busy. The caller works out the values of the lines left.
//
// When only one processor is free to the process, a second thread would
// only take turns with the first. Then there is none: next_chunk reads
// each chunk and finds its newlines on the caller's thread, and the caller
// works out every line's value (reading_thread_helps says which case
// applies).
//
// Only the reading thread touches the stream between start_read_ahead and
// stop_read_ahead. Each reader has the chunks' memory to itself (zero
// pages, mapped at its start and given back at its stop), so readers on
// other threads of the same process run at once without sharing any.
#ifndef SYSLOG_BURST_CHECK_READ_READ_AHEAD_H_
#define SYSLOG_BURST_CHECK_READ_READ_AHEAD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// The bytes read into each chunk but the last. At each chunk's end the
// caller holds what its senders still look at, one sender at a time. 2 MiB
// (some 30,000 lines) keeps that to a few instructions a line even for ten
// thousand senders, and each slot's pages cost memory only once used.
constexpr size_t chunk_size = size_t{1} << 21;
// Writable bytes in front of each chunk, for what is carried over.
constexpr size_t chunk_front = size_t{1} << 20;
// Readable bytes after each chunk's last byte; their values are
// unspecified.
constexpr size_t chunk_padding = 64;

// The most lines of a chunk the reading thread may give values to.
constexpr size_t classified_lines = size_t{1} << 17;

// Works out a line's value (the line without its newline). It must depend
// only on the line and context, because it runs on the reading thread
// too.
using line_classifier = int64_t (*)(std::string_view line, const void* context);

struct read_chunk {
  char* data = nullptr;  // the first byte
  size_t size = 0;       // 0 at the end of the stream
  // Bit i % 64 of newlines[i / 64] is set when data[i] is a newline.
  const uint64_t* newlines = nullptr;
  // Call line k the one that ends at the chunk's newline k, counted from 0:
  // line 0 begins in the chunk before, the others in this one. values[k]
  // holds the classifier's value of line k for 0 < k < *classified, read
  // with lines_classified.
  const int64_t* values = nullptr;
  const std::atomic<size_t>* classified = nullptr;
};

struct read_ahead;

// Returns whether a reading thread can run beside the caller: more than
// one processor is free to the process, or the number is unknown.
bool reading_thread_helps();

// Starts reading in. classify (with context) may be nullptr for none. With
// own_thread false there is no reading thread, and next_chunk reads every
// chunk.
read_ahead* start_read_ahead(std::FILE* in, line_classifier classify = nullptr,
                             const void* context = nullptr,
                             bool own_thread = reading_thread_helps());

// How many of chunk's lines have values so far. It may grow while the
// caller works on the chunk, until the reading thread sees it was taken.
inline size_t lines_classified(const read_chunk& chunk) {
  return chunk.classified == nullptr ? 0 : chunk.classified->load(std::memory_order_acquire);
}

// Waits for the next chunk. The carry_size (at most chunk_front) bytes at
// carry are first copied in front of it: carry may point into the chunk
// before, which is given back only then.
read_chunk next_chunk(read_ahead& reader, const char* carry, size_t carry_size);

// Stops the thread, waits for it, and frees everything. Returns false when
// the stream gave a read error.
bool stop_read_ahead(read_ahead* reader);

#endif  // SYSLOG_BURST_CHECK_READ_READ_AHEAD_H_
