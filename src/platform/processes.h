// The files a system keeps on its processes, for watching what a load costs
// a daemon.
//
// On Linux these are /proc/PID/stat, status and comm, read whole; elsewhere
// nothing can be read and processes_readable() says so. What the files
// mean is read above this layer. One implementation is linked per
// platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_PROCESSES_H_
#define SYSLOG_BURST_PLATFORM_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

// Returns whether this system has process files to read.
bool processes_readable();

// Reads the file name ("stat", "status", "comm") of process pid into text.
// Returns false when the process or the file is not there.
bool read_process_file(int64_t pid, const char* name, std::string& text);

// Returns the ids of the current processes, in no order.
std::vector<int64_t> list_processes();

// Returns the clock ticks per second, the unit of a process's CPU times.
int64_t cpu_ticks_per_second();

#endif  // SYSLOG_BURST_PLATFORM_PROCESSES_H_
