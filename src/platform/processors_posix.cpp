#include <sched.h>

#include "platform/processors.h"

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // On a machine with more processors than a cpu_set_t holds this fails.
  // It is then reported as unknown, which is never taken for one.
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 0;
  return CPU_COUNT(&set);
}
