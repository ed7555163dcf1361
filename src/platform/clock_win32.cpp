/*
 * Supplies the wall clock and the pause from the Windows API, treating file_time as a FILETIME's
 * two 32-bit halves joined.
 */
#include <windows.h>

#include "platform/clock.h"

namespace {

FILETIME to_filetime(file_time t) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  f.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return f;
}

}  // namespace

file_time current_file_time() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

int compare_file_time(file_time a, file_time b) {
  const FILETIME fa = to_filetime(a);
  const FILETIME fb = to_filetime(b);
  return CompareFileTime(&fa, &fb);
}

void sleep_milliseconds(uint32_t milliseconds) {
  Sleep(milliseconds);
}
