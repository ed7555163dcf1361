// The platform-free part of the Windows syslog client: the RFC 3164 form of
// one message, the priority rule and the reading of the server setting. Pure
// functions into caller-owned buffers; nothing is allocated.
#ifndef SYSLOG_BURST_SYSLOG_WIN_SYSLOG_FORMAT_H_
#define SYSLOG_BURST_SYSLOG_WIN_SYSLOG_FORMAT_H_

#include <cstdarg>
#include <cstddef>

// Longest datagram sent, the classic RFC 3164 limit; longer messages are cut.
constexpr size_t max_datagram = 1024;

// Local time of a message, as RFC 3164 writes it.
struct syslog_time {
  int month;  // 1-12
  int day;    // 1-31
  int hour;
  int minute;
  int second;
};

// What openlog set, and the host name the header carries.
struct syslog_identity {
  const char* ident;  // written as given; may be empty
  const char* host;   // this machine's name
  bool with_pid;      // LOG_PID: "ident[pid]: "
  unsigned long pid;  // the process id, when with_pid
};

// The priority value sent: only level and facility bits are kept, and a value
// without facility bits gets default_facility (LOG_USER when that is 0).
int effective_priority(int priority, int default_facility);

// Writes "<PRI>Mmm dd hh:mm:ss HOST IDENT: " and then the message formatted
// from format and args into buffer, cut at capacity. Returns the length
// written (no terminating NUL is counted; one is written when capacity > 0).
size_t format_syslog_message(char* buffer, size_t capacity, int priority, const syslog_time& time,
                             const syslog_identity& who, const char* format, va_list args);

// Splits "host", "host:port", "[v6]" or "[v6]:port" into host and port
// (port "514" when none is given). False for an empty or malformed value,
// a port outside 1-65535, or parts that do not fit the buffers.
bool parse_server_setting(const char* value, char* host, size_t host_capacity, char* port,
                          size_t port_capacity);

// What keeps the client from sending anything, said once on standard error
// when it opens.
enum class server_problem {
  bad_setting,  // SYSLOG_SERVER cannot be read
  unresolved,   // the host has no address
  no_socket,    // no address of the host could be given a connected socket
};

// Writes the line (newline included) that tells of problem into buffer, cut
// at capacity: setting is SYSLOG_SERVER's value, host and port what it named.
// Returns the length written, as format_syslog_message does.
size_t describe_server_problem(char* buffer, size_t capacity, server_problem problem,
                               const char* setting, const char* host, const char* port);

#endif  // SYSLOG_BURST_SYSLOG_WIN_SYSLOG_FORMAT_H_
