// Finding the next of a few bytes in a stretch of a line, many bytes at a
// time: a journal entry's quotes and backslashes, which end or escape its
// strings, most of its bytes; an RFC 5424 header's spaces, which end its
// fields.
//
// The implementation is chosen by the build for the target processor: SSE2
// on x86-64, where every processor has it, and word operations elsewhere.
// Both give the same answer.
#ifndef SYSLOG_BURST_CHECK_LINE_FIND_H_
#define SYSLOG_BURST_CHECK_LINE_FIND_H_

#include <cstdint>

// The first quote or backslash from begin up to end, or end when there is
// none. Reads only [begin, end).
const char* find_quote_or_backslash(const char* begin, const char* end);

// The first space from begin up to end, or end when there is none. Reads
// only [begin, end).
const char* find_space(const char* begin, const char* end);

// The spaces among the 64 bytes at p, a bit each: bit i for p[i]. Reads
// only those 64 bytes.
uint64_t spaces_of_64(const char* p);

#endif  // SYSLOG_BURST_CHECK_LINE_FIND_H_
