// -U's unit: the unit a process runs in, as journald names it in its
// notices, read from the text of its /proc/PID/cgroup. The cgroup v2 line
// ("0::/user.slice/.../session-3.scope", "0::/load.service/worker") names
// it: its innermost service or scope, or its last part where it names
// none. The text is read whole, whatever the length of its lines.
#ifndef SYSLOG_BURST_CHECK_OWN_UNIT_H_
#define SYSLOG_BURST_CHECK_OWN_UNIT_H_

#include <string>
#include <string_view>

// The unit the cgroup file's text names, or "" where it names none (no
// cgroup v2 line, or only "0::/").
std::string unit_of_cgroup(std::string_view text);

#endif  // SYSLOG_BURST_CHECK_OWN_UNIT_H_
