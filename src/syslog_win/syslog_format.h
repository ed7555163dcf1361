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

// The buffer the client formats each datagram into: max_datagram bytes and
// the NUL that formatting writes after them, which is not sent.
constexpr size_t datagram_buffer_size = max_datagram + 1;

// format_syslog_message into the client's datagram buffer. Returns the
// length to send: a message of up to max_datagram bytes whole, a longer one
// cut to max_datagram.
size_t format_datagram(char (&datagram)[datagram_buffer_size], int priority,
                       const syslog_time& time, const syslog_identity& who, const char* format,
                       va_list args);

// Splits "host", "host:port", "[v6]" or "[v6]:port" into host and port
// (port "514" when none is given). False for an empty or malformed value,
// a port outside 1-65535, or parts that do not fit the buffers.
bool parse_server_setting(const char* value, char* host, size_t host_capacity, char* port,
                          size_t port_capacity);

// A name may have several addresses (localhost: ::1 and 127.0.0.1) and the
// server listen on only one of them. Whether a port is open shows only in an
// ICMP error that comes back for a datagram sent to it: the port (or host)
// refused it.

// What trying one address at open found.
enum class probe_result {
  unusable,  // no connected socket could be made for it
  refused,   // an empty datagram sent to it was refused
  accepted,  // nothing came back: a server may be listening
};

// attempt(index, probe, context) connects a socket to address index and,
// when probe is true, sends it an empty datagram and waits a moment for a
// refusal. It keeps the socket as the client's only when it returns accepted.
using try_address_function = probe_result (*)(size_t index, bool probe, void* context);

// The address to send to, of count in the order the resolver gave them:
// tried in turn (probed only when there is a choice, count > 1) until one is
// accepted; when all were refused, the first refused one, tried again without
// a probe (a server may yet start there). count when none can be used.
size_t choose_address(size_t count, try_address_function attempt, void* context);

// After a send to address current of count was refused, for the
// refusals-th time for this message (1 for its first send): the address to
// send it again to, the next one round, or count to give it up -- a single
// address, or every one has refused it.
size_t address_after_refusal(size_t current, size_t count, size_t refusals);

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
