// Finds the unit for -U: the unit a process runs in, as journald names it
// in its notices. It reads the text of the process's /proc/PID/cgroup.
// The cgroup v2 line ("0::/user.slice/.../session-3.scope",
// "0::/load.service/worker") names the unit: its innermost service or
// scope, or its last part when it names neither. The text is read whole,
// however long its lines are.
#ifndef SYSLOG_BURST_CHECK_OWN_UNIT_H_
#define SYSLOG_BURST_CHECK_OWN_UNIT_H_

#include <string>
#include <string_view>

// Returns the unit that the cgroup file's text names, or "" when it names
// none (no cgroup v2 line, or only "0::/").
std::string unit_of_cgroup(std::string_view text);

#endif  // SYSLOG_BURST_CHECK_OWN_UNIT_H_
