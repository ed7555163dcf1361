// The senders' hosts, looked up by a line's HOSTNAME field: which senders
// name the host a line comes from, in the order given, and the number that
// the first of them whose message it is finds in it. A lookup costs a few
// instructions for a host of up to 15 bytes (the fast path of
// host_finder.h), however many senders there are; equal idents on
// different hosts are told apart. Senders of any host are not in it: the
// engine has them try every line. What the table holds inside is its own.
#ifndef SYSLOG_BURST_CHECK_HOST_TABLE_H_
#define SYSLOG_BURST_CHECK_HOST_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "check/line/line_matcher.h"

struct host_table;

struct host_table_deleter {
  void operator()(host_table* table) const;
};
using host_table_ptr = std::unique_ptr<host_table, host_table_deleter>;

// The value a reader gives a line of some sender's: the sender's index in
// the top 32 bits, the message's number (as 32 bits) in the low ones; or
// no_message_number.
inline int64_t sender_line_value(uint32_t sender, int64_t number) {
  return static_cast<int64_t>((uint64_t{sender} << 32) | static_cast<uint32_t>(number));
}

// What host_line_value gives, when asked to tell it apart, for a line whose
// host has no sender (or that names none): the senders of any host are then
// to try it.
constexpr int64_t no_sender_of_host = no_message_number + 1;

// An empty table with room for senders senders.
host_table_ptr make_host_table(size_t senders);

// Adds sender index sender, of host (not empty), whose message lines
// finder finds: it comes after the senders of its host added before it.
// The table keeps pointers to finder, its matcher and host's bytes: all
// three must outlive it and stay where they are.
void add_host_sender(host_table& table, uint32_t sender, std::string_view host,
                     const message_finder& finder);

// The first sender of host, + 1; 0 for none (or an empty host).
uint32_t first_sender_of_host(const host_table& table, std::string_view host);
// The sender of the same host after sender index sender, + 1; 0 for none.
uint32_t next_sender_of_host(const host_table& table, uint32_t sender);

// The value of a line (sender_line_value) that a sender of the line's host
// finds a message number in, the senders of that host tried in order; or
// no_message_number. tell_no_sender: a line whose host has no sender gives
// no_sender_of_host instead. Called from a reading loop: its own function,
// since the loop and the lookup, inline together, leave each other too few
// registers.
template <bool tell_no_sender>
int64_t host_line_value(const host_table& table, std::string_view line);

#endif  // SYSLOG_BURST_CHECK_HOST_TABLE_H_
