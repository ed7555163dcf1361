#include <dirent.h>
#include <unistd.h>

#include <cstdio>

#include "platform/processes.h"

bool processes_readable() {
  return access("/proc/self/stat", R_OK) == 0;
}

bool read_process_file(int64_t pid, const char* name, std::string& text) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    return false;
  text.clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    text.append(chunk, n);
  const bool read = std::ferror(in) == 0;
  std::fclose(in);
  return read;
}

std::vector<int64_t> list_processes() {
  std::vector<int64_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return pids;
  while (const dirent* entry = readdir(proc)) {
    int64_t pid = 0;
    const char* p = entry->d_name;
    for (; *p >= '0' && *p <= '9' && pid < 100000000000; ++p)
      pid = pid * 10 + (*p - '0');
    if (*p == '\0' && p != entry->d_name)
      pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

int64_t cpu_ticks_per_second() {
  return sysconf(_SC_CLK_TCK);
}
