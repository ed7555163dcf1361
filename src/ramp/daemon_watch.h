// What a load costs the daemons that take it: each step's CPU time and
// resident memory of the processes --daemon names, read from the system's
// process files (platform/processes.h) at the step's start and end.
//
// A process is known by its pid and its start time (field 22 of
// /proc/PID/stat): one that is not there at a reading, or whose start time
// has changed (the pid taken by another process), is gone for that step,
// and its figures are not read as 0. The readings are pure functions of the
// files' text; only find_daemons and sample_process read files.
#ifndef SYSLOG_BURST_RAMP_DAEMON_WATCH_H_
#define SYSLOG_BURST_RAMP_DAEMON_WATCH_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A process being watched.
struct watched_process {
  int64_t pid = 0;
  // Its name in /proc/PID/comm.
  std::string name;
  // Its start time, in clock ticks after boot, when it was found.
  uint64_t start_time = 0;
};

// One reading of a watched process.
struct process_sample {
  // Whether the process was there, the same one as when found.
  bool present = false;
  // Its user and system CPU time, in clock ticks.
  uint64_t cpu_ticks = 0;
  // Its resident memory, in bytes.
  uint64_t rss_bytes = 0;
  // The monotonic clock at the reading.
  int64_t at_ns = 0;
};

// A process's cost over one step.
struct daemon_cost {
  // The pid and name; 0 and "" for the sum of all the watched processes.
  int64_t pid = 0;
  std::string name;
  // Whether it went away or was replaced: the figures below are then not known.
  bool gone = false;
  // Its CPU time over the time between the readings, in percent of one CPU.
  double cpu_percent = 0;
  // Its CPU time over the messages the step sent, in microseconds; not known
  // when the step sent none.
  bool has_per_message = false;
  double cpu_us_per_message = 0;
  // Its resident memory at the step's end.
  uint64_t rss_bytes = 0;
};

// Reads /proc/PID/stat's text: utime + stime (fields 14 and 15) and the
// start time (field 22). The name in parentheses may hold spaces and
// parentheses. False for text of another form.
bool parse_proc_stat(std::string_view text, uint64_t& cpu_ticks, uint64_t& start_time);

// Reads the VmRSS line of /proc/PID/status ("VmRSS:    1234 kB") into bytes;
// 0 when there is none (a kernel thread, a zombie). False for a VmRSS line
// of another form.
bool parse_proc_status_rss(std::string_view text, uint64_t& rss_bytes);

// Finds the processes that wanted names, each a pid (all digits) or a name
// matched exactly against /proc/PID/comm (every process of that name).
// False, with the reason in error, when the system has no process files or
// one of them matches no process.
bool find_daemons(const std::vector<std::string>& wanted, std::vector<watched_process>& processes,
                  std::string& error);

// Reads process now; at_ns is the monotonic clock to note.
process_sample sample_process(const watched_process& process, int64_t at_ns);

// The cost of process between two readings, over sent messages.
daemon_cost cost_between(const watched_process& process, const process_sample& start,
                         const process_sample& end, uint32_t sent, int64_t ticks_per_second);

// The sum of costs: gone when any is, the CPU and memory added up.
daemon_cost total_cost(const std::vector<daemon_cost>& costs);

#endif  // SYSLOG_BURST_RAMP_DAEMON_WATCH_H_
