// Finds the newlines of a stretch of text at once, as a bitmap, so that a
// reader can walk from line to line without searching for each one.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it, and plain word operations
// elsewhere. Both give the same bits.
#ifndef SYSLOG_BURST_CHECK_READ_NEWLINES_H_
#define SYSLOG_BURST_CHECK_READ_NEWLINES_H_

#include <cstddef>
#include <cstdint>

// Fills bits[0 .. (size + 63) / 64 - 1]: bit i % 64 of bits[i / 64] is set
// when data[i] is '\n', and clear for i >= size. data must be readable up to
// the next multiple of 64 bytes past size.
void mark_newlines(const char* data, size_t size, uint64_t* bits);

#endif  // SYSLOG_BURST_CHECK_READ_NEWLINES_H_
