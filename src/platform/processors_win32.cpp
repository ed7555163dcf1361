#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/processors.h"

int usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0)
    return 0;
  return std::popcount(static_cast<uint64_t>(process));
}
