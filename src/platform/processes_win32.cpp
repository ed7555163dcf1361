#include "platform/processes.h"

bool processes_readable() {
  return false;
}

bool read_process_file(int64_t, const char*, std::string&) {
  return false;
}

std::vector<int64_t> list_processes() {
  return {};
}

int64_t cpu_ticks_per_second() {
  return 100;
}
