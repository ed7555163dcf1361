// How many processors this process may run on: the ones its affinity mask
// allows (taskset, a container's cpuset, a job object), which may be fewer
// than the machine has. A reader uses it to tell whether a second thread
// can run beside the first at all. One implementation is linked per
// platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_PROCESSORS_H_
#define SYSLOG_BURST_PLATFORM_PROCESSORS_H_

// Returns how many processors the process may run on, or 0 when that
// cannot be told.
int usable_processors();

#endif  // SYSLOG_BURST_PLATFORM_PROCESSORS_H_
