#include <cstring>

#include "check/read/newlines.h"

// Works a byte at a time. It is simple, and the compiler may vectorise it
// where the processor allows.
void mark_newlines(const char* data, size_t size, uint64_t* bits) {
  std::memset(bits, 0, (size + 63) / 64 * sizeof *bits);
  for (size_t i = 0; i < size; ++i)
    bits[i / 64] |= uint64_t{data[i] == '\n'} << (i % 64);
}
