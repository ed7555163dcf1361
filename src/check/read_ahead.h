// Reading a stream a chunk at a time on a thread of its own, so that copying
// the next chunk out of the kernel overlaps the caller's work on the one
// before. Chunks come in stream order. Each has room in front of it where
// the caller puts the bytes it carries over from the chunk before (a line
// cut by the chunk's edge), so that no chunk is copied as a whole.
//
// Only the reading thread touches the stream between start_read_ahead and
// stop_read_ahead.
#ifndef SYSLOG_BURST_CHECK_READ_AHEAD_H_
#define SYSLOG_BURST_CHECK_READ_AHEAD_H_

#include <cstddef>
#include <cstdio>

// Bytes read into one chunk, the last one excepted.
constexpr size_t chunk_size = size_t{1} << 20;
// Writable bytes in front of each chunk, for what is carried over.
constexpr size_t chunk_front = size_t{1} << 20;
// Readable bytes after each chunk's last byte, of no given value.
constexpr size_t chunk_padding = 64;

struct read_ahead;

// Starts reading in.
read_ahead* start_read_ahead(std::FILE* in);

// Waits for the next chunk and sets data to its first byte; returns its
// size, 0 at the end of the stream. The carry_size (at most chunk_front)
// bytes at carry are first copied in front of it: carry may point into the
// chunk before, which is given back only then.
size_t next_chunk(read_ahead& reader, const char* carry, size_t carry_size, char*& data);

// Stops the thread, waiting for it, and frees everything. False when the
// stream gave a read error.
bool stop_read_ahead(read_ahead* reader);

#endif  // SYSLOG_BURST_CHECK_READ_AHEAD_H_
