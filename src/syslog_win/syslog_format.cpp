#include "syslog_win/syslog_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int level_mask = 0x07;
constexpr int facility_mask = 0x03f8;
constexpr int user_facility = 1 << 3;

const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Refuses rather than cuts: an empty part or one without room for its terminating zero leaves the
// target untouched.
bool copy_part(const char* from, size_t length, char* to, size_t capacity) {
  if (length == 0 || length >= capacity)
    return false;
  std::memcpy(to, from, length);
  to[length] = '\0';
  return true;
}

}  // namespace

// Facility 0 counts as no facility, so LOG_KERN cannot be told from a bare level. Level 3 with
// default 0 gives 3 | 8 = 11; with LOG_DAEMON (24) it gives 27.
int effective_priority(int priority, int default_facility) {
  priority &= level_mask | facility_mask;
  if ((priority & facility_mask) == 0) {
    const int facility = default_facility & facility_mask;
    priority |= facility != 0 ? facility : user_facility;
  }
  return priority;
}

size_t format_syslog_message(char* buffer, size_t capacity, int priority, const syslog_time& time,
                             const syslog_identity& who, const char* format, va_list args) {
  if (capacity == 0)
    return 0;
  // A month outside 1 to 12 becomes January, which keeps the index inside month_names.
  const int month = time.month >= 1 && time.month <= 12 ? time.month - 1 : 0;
  int n;
  if (who.with_pid) {
    n = std::snprintf(buffer, capacity, "<%d>%s %2d %02d:%02d:%02d %s %s[%lu]: ", priority,
                      month_names[month], time.day, time.hour, time.minute, time.second, who.host,
                      who.ident, who.pid);
  } else {
    n = std::snprintf(buffer, capacity, "<%d>%s %2d %02d:%02d:%02d %s %s: ", priority,
                      month_names[month], time.day, time.hour, time.minute, time.second, who.host,
                      who.ident);
  }
  if (n < 0)
    return 0;
  size_t length = static_cast<size_t>(n);
  // snprintf returns the length it wanted, not what it wrote. A header that fills the buffer
  // leaves no room for the body, and capacity - length below would wrap around.
  if (length >= capacity)
    return capacity - 1;
  const int body = std::vsnprintf(buffer + length, capacity - length, format, args);
  if (body > 0)
    length += static_cast<size_t>(body);
  // The sum may exceed what was stored: with capacity 100, a header of 30 and a body of 90 give
  // 120, and 99 is returned.
  return length < capacity ? length : capacity - 1;
}

size_t format_datagram(char (&datagram)[datagram_buffer_size], int priority,
                       const syslog_time& time, const syslog_identity& who, const char* format,
                       va_list args) {
  return format_syslog_message(datagram, sizeof datagram, priority, time, who, format, args);
}

// On false the host may already have been written, since the port is checked after it; use neither
// output then.
bool parse_server_setting(const char* value, char* host, size_t host_capacity, char* port,
                          size_t port_capacity) {
  if (value == nullptr || *value == '\0')
    return false;
  const char* host_start = value;
  size_t host_length;
  const char* rest;
  if (*value == '[') {
    const char* close = std::strchr(value, ']');
    if (close == nullptr)
      return false;
    host_start = value + 1;
    host_length = static_cast<size_t>(close - host_start);
    rest = close + 1;
    if (*rest != '\0' && *rest != ':')
      return false;
  } else {
    const char* colon = std::strchr(value, ':');
    if (colon != nullptr && std::strchr(colon + 1, ':') != nullptr) {
      // A bare IPv6 address: no port can be told apart from it.
      host_length = std::strlen(value);
      rest = value + host_length;
    } else {
      host_length = colon != nullptr ? static_cast<size_t>(colon - value) : std::strlen(value);
      rest = value + host_length;
    }
  }
  if (!copy_part(host_start, host_length, host, host_capacity))
    return false;
  if (*rest == '\0')
    return copy_part("514", 3, port, port_capacity);
  const char* digits = rest + 1;
  const size_t port_length = std::strlen(digits);
  // Five digits at most keep number at 99999 or below, so it cannot overflow. An empty port, as in
  // "host:", passes here and is refused below as 0.
  if (port_length > 5)
    return false;
  unsigned long number = 0;
  for (size_t i = 0; i < port_length; ++i) {
    if (digits[i] < '0' || digits[i] > '9')
      return false;
    number = number * 10 + static_cast<unsigned long>(digits[i] - '0');
  }
  if (number == 0 || number > 65535)
    return false;
  return copy_part(digits, port_length, port, port_capacity);
}

size_t describe_server_problem(char* buffer, size_t capacity, server_problem problem,
                               const char* setting, const char* host, const char* port) {
  if (capacity == 0)
    return 0;
  setting = setting != nullptr ? setting : "";
  host = host != nullptr ? host : "";
  port = port != nullptr ? port : "";
  int n = 0;
  switch (problem) {
    case server_problem::bad_setting:
      n = std::snprintf(buffer, capacity,
                        "syslog: SYSLOG_SERVER \"%s\" is not host, host:port, [v6] or [v6]:port; "
                        "nothing is sent\n",
                        setting);
      break;
    case server_problem::unresolved:
      n = std::snprintf(buffer, capacity,
                        "syslog: the syslog server \"%s\" cannot be resolved; nothing is sent\n",
                        host);
      break;
    case server_problem::no_socket:
      n = std::snprintf(buffer, capacity,
                        "syslog: no socket can be connected to the syslog server \"%s\" port %s; "
                        "nothing is sent\n",
                        host, port);
      break;
  }
  if (n < 0)
    return 0;
  const size_t length = static_cast<size_t>(n);
  return length < capacity ? length : capacity - 1;
}

size_t choose_address(size_t count, try_address_function attempt, void* context) {
  const bool probe = count > 1;
  size_t first_refused = count;
  for (size_t i = 0; i < count; ++i) {
    const probe_result result = attempt(i, probe, context);
    if (result == probe_result::accepted)
      return i;
    if (result == probe_result::refused && first_refused == count)
      first_refused = i;
  }
  if (first_refused < count && attempt(first_refused, false, context) == probe_result::accepted)
    return first_refused;
  return count;
}

// Steps round the list, from 2 back to 0 of three, until refusals reaches count; this bound stops
// endless cycling when every address refuses.
size_t address_after_refusal(size_t current, size_t count, size_t refusals) {
  if (count <= 1 || refusals >= count || current >= count)
    return count;
  return current + 1 < count ? current + 1 : 0;
}
