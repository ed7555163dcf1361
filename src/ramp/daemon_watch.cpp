#include "ramp/daemon_watch.h"

#include <algorithm>

#include "platform/processes.h"

namespace {

// Reads an unsigned decimal at the front of text, then skips one space.
bool take_field(std::string_view& text, uint64_t& value) {
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < 20 && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[n] - '0');
    ++n;
  }
  if (n == 0 || n == 20)
    return false;
  text.remove_prefix(n);
  if (!text.empty() && (text[0] == ' ' || text[0] == '\n'))
    text.remove_prefix(1);
  return true;
}

// Skips one field of any text up to a space.
bool skip_field(std::string_view& text) {
  const size_t space = text.find(' ');
  if (space == 0 || space == std::string_view::npos)
    return false;
  text.remove_prefix(space + 1);
  return true;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string comm_of(int64_t pid) {
  std::string comm;
  if (!read_process_file(pid, "comm", comm))
    return "";
  if (!comm.empty() && comm.back() == '\n')
    comm.pop_back();
  return comm;
}

bool read_start_time(int64_t pid, uint64_t& start_time) {
  std::string stat;
  uint64_t cpu = 0;
  return read_process_file(pid, "stat", stat) && parse_proc_stat(stat, cpu, start_time);
}

}  // namespace

bool parse_proc_stat(std::string_view text, uint64_t& cpu_ticks, uint64_t& start_time) {
  // Field 2, the name, ends at the last ')' of the line.
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || text.substr(close, 2) != ") ")
    return false;
  text.remove_prefix(close + 2);
  // Fields 3 (the state) to 13, then 14 and 15, 16 to 21, then 22.
  for (int field = 3; field <= 13; ++field) {
    if (!skip_field(text))
      return false;
  }
  uint64_t utime = 0;
  uint64_t stime = 0;
  if (!take_field(text, utime) || !take_field(text, stime))
    return false;
  for (int field = 16; field <= 21; ++field) {
    if (!skip_field(text))
      return false;
  }
  if (!take_field(text, start_time))
    return false;
  cpu_ticks = utime + stime;
  return true;
}

bool parse_proc_status_rss(std::string_view text, uint64_t& rss_bytes) {
  rss_bytes = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, 6) != "VmRSS:")
      continue;
    line.remove_prefix(6);
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
      line.remove_prefix(1);
    uint64_t kib = 0;
    if (!take_field(line, kib) || line != "kB" || kib > UINT64_MAX / 1024)
      return false;
    rss_bytes = kib * 1024;
    return true;
  }
  return true;
}

bool find_daemons(const std::vector<std::string>& wanted, std::vector<watched_process>& processes,
                  std::string& error) {
  processes.clear();
  if (wanted.empty())
    return true;
  if (!processes_readable()) {
    error = "--daemon is not supported on this system: it reads the process files of /proc";
    return false;
  }
  const std::vector<int64_t> pids = list_processes();
  for (const std::string& one : wanted) {
    const size_t before = processes.size();
    if (all_digits(one)) {
      watched_process process;
      process.pid = std::stoll(one);
      if (read_start_time(process.pid, process.start_time)) {
        process.name = comm_of(process.pid);
        processes.push_back(process);
      }
    } else {
      for (const int64_t pid : pids) {
        watched_process process;
        process.pid = pid;
        if (comm_of(pid) == one && read_start_time(pid, process.start_time)) {
          process.name = one;
          processes.push_back(process);
        }
      }
    }
    if (processes.size() == before) {
      error = "--daemon: no process " + std::string(all_digits(one) ? "" : "named ") + one;
      if (!all_digits(one) && one.size() > 15)
        error += " (a name in /proc/PID/comm is at most 15 characters)";
      return false;
    }
  }
  // A process named twice is watched once.
  std::sort(processes.begin(), processes.end(),
            [](const watched_process& a, const watched_process& b) { return a.pid < b.pid; });
  processes.erase(std::unique(processes.begin(), processes.end(),
                              [](const watched_process& a, const watched_process& b) {
                                return a.pid == b.pid;
                              }),
                  processes.end());
  return true;
}

process_sample sample_process(const watched_process& process, int64_t at_ns) {
  process_sample sample;
  sample.at_ns = at_ns;
  std::string stat;
  std::string status;
  uint64_t start_time = 0;
  if (!read_process_file(process.pid, "stat", stat) ||
      !parse_proc_stat(stat, sample.cpu_ticks, start_time) || start_time != process.start_time ||
      !read_process_file(process.pid, "status", status) ||
      !parse_proc_status_rss(status, sample.rss_bytes)) {
    return sample;
  }
  sample.present = true;
  return sample;
}

daemon_cost cost_between(const watched_process& process, const process_sample& start,
                         const process_sample& end, uint32_t sent, int64_t ticks_per_second) {
  daemon_cost cost;
  cost.pid = process.pid;
  cost.name = process.name;
  // A process's CPU time never goes down; when it seems to, it is another.
  cost.gone = !start.present || !end.present || end.cpu_ticks < start.cpu_ticks;
  if (cost.gone)
    return cost;
  const double cpu_seconds =
      static_cast<double>(end.cpu_ticks - start.cpu_ticks) / static_cast<double>(ticks_per_second);
  const int64_t elapsed_ns = end.at_ns - start.at_ns;
  cost.cpu_percent = elapsed_ns > 0 ? cpu_seconds * 1e11 / static_cast<double>(elapsed_ns) : 0;
  cost.has_per_message = sent > 0;
  cost.cpu_us_per_message = sent > 0 ? cpu_seconds * 1e6 / sent : 0;
  cost.rss_bytes = end.rss_bytes;
  return cost;
}

daemon_cost total_cost(const std::vector<daemon_cost>& costs) {
  daemon_cost total;
  total.has_per_message = true;
  for (const daemon_cost& cost : costs) {
    total.gone = total.gone || cost.gone;
    total.has_per_message = total.has_per_message && cost.has_per_message;
    total.cpu_percent += cost.cpu_percent;
    total.cpu_us_per_message += cost.cpu_us_per_message;
    total.rss_bytes += cost.rss_bytes;
  }
  if (total.gone)
    return daemon_cost{0, "", true, 0, false, 0, 0};
  return total;
}
