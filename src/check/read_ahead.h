// Reading a stream a chunk at a time on a thread of its own, so that copying
// the next chunk out of the kernel, and finding its newlines, overlap the
// caller's work on the chunk before. Chunks come in stream order, each with
// a bitmap of its newlines (see mark_newlines). Each has room in front of it
// where the caller puts the bytes it carries over from the chunk before (a
// line cut by the chunk's edge), so that no chunk is copied as a whole.
//
// Only the reading thread touches the stream between start_read_ahead and
// stop_read_ahead. The chunks' memory is the module's own: one reader at a
// time in a process.
#ifndef SYSLOG_BURST_CHECK_READ_AHEAD_H_
#define SYSLOG_BURST_CHECK_READ_AHEAD_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes read into one chunk, the last one excepted.
constexpr size_t chunk_size = size_t{1} << 20;
// Writable bytes in front of each chunk, for what is carried over.
constexpr size_t chunk_front = size_t{1} << 20;
// Readable bytes after each chunk's last byte, of no given value.
constexpr size_t chunk_padding = 64;

struct read_chunk {
  char* data = nullptr;  // the first byte
  size_t size = 0;       // 0 at the end of the stream
  // Bit i % 64 of newlines[i / 64] is set when data[i] is a newline.
  const uint64_t* newlines = nullptr;
};

struct read_ahead;

// Starts reading in.
read_ahead* start_read_ahead(std::FILE* in);

// Waits for the next chunk. The carry_size (at most chunk_front) bytes at
// carry are first copied in front of it: carry may point into the chunk
// before, which is given back only then.
read_chunk next_chunk(read_ahead& reader, const char* carry, size_t carry_size);

// Stops the thread, waiting for it, and frees everything. False when the
// stream gave a read error.
bool stop_read_ahead(read_ahead* reader);

#endif  // SYSLOG_BURST_CHECK_READ_AHEAD_H_
