// The Windows syslog client's message form, priority rule and server setting,
// which are platform-free and so tested here.
#include "syslog_win/syslog_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string format(size_t capacity, int priority, const syslog_time& time,
                   const syslog_identity& who, const char* fmt, ...) {
  std::string buffer(capacity + 16, '#');  // guard bytes after the capacity
  va_list args;
  va_start(args, fmt);
  const size_t n = format_syslog_message(buffer.data(), capacity, priority, time, who, fmt, args);
  va_end(args);
  EXPECT_EQ(std::string(16, '#'), buffer.substr(capacity)) << "wrote past the capacity";
  if (capacity > 0) {
    EXPECT_EQ('\0', buffer[n]) << "not terminated";
    EXPECT_EQ(std::strlen(buffer.c_str()), n);
  }
  return buffer.substr(0, n);
}

struct priority_case {
  int priority;
  int facility;
  int expected;
};

TEST(EffectivePriority, Table) {
  const priority_case cases[] = {
      {5, 0, 13},      {0, 0, 8},         {134, 0, 134}, {159, 0, 159}, {5, 128, 133},   {6, 3, 14},
      {1023, 0, 1023}, {1024 + 6, 0, 14}, {-1, 0, 1023}, {8, 0, 8},     {3, 1016, 1019},
  };
  for (const priority_case& c : cases) {
    EXPECT_EQ(c.expected, effective_priority(c.priority, c.facility))
        << "priority " << c.priority << " facility " << c.facility;
  }
}

TEST(FormatSyslogMessage, Rfc3164Form) {
  const syslog_time dec22{12, 22, 2, 5, 9};
  const syslog_time jan1{1, 1, 23, 59, 0};
  EXPECT_EQ("<134>Dec 22 02:05:09 winhost load: test message 7",
            format(1024, 134, dec22, {"load", "winhost", false, 0}, "test message %d", 7));
  EXPECT_EQ("<13>Jan  1 23:59:00 winhost : test message -2147483648",
            format(1024, 13, jan1, {"", "winhost", false, 0}, "test message %d", INT32_MIN));
  EXPECT_EQ("<14>Dec 22 02:05:09 h app[4242]: a b 3.5",
            format(1024, 14, dec22, {"app", "h", true, 4242}, "%s %c %.1f", "a", 'b', 3.5));
}

TEST(FormatSyslogMessage, CutsAtTheCapacity) {
  const syslog_time t{6, 15, 12, 0, 0};
  const std::string long_text(5000, 'x');
  const std::string cut =
      format(max_datagram, 14, t, {"load", "h", false, 0}, "%s", long_text.c_str());
  EXPECT_EQ(max_datagram - 1, cut.size());
  EXPECT_EQ("<14>Jun 15 12:00:00 h load: xxx", cut.substr(0, 31));
  // A header longer than the buffer is cut too.
  const std::string long_ident(300, 'i');
  EXPECT_EQ("<14>Jun 15 12:00:00 h iiiiiiii",
            format(31, 14, t, {long_ident.c_str(), "h", false, 0}, "test message %d", 1));
  EXPECT_EQ("", format(1, 14, t, {"load", "h", false, 0}, "x"));
  EXPECT_EQ("", format(0, 14, t, {"load", "h", false, 0}, "x"));
}

// One datagram as the client formats it, with guard bytes after its buffer.
struct guarded_datagram {
  char bytes[datagram_buffer_size];
  char guard[16];
};

std::string datagram(guarded_datagram& d, const syslog_time& time, const syslog_identity& who,
                     const char* fmt, ...) {
  std::memset(&d, '#', sizeof d);
  va_list args;
  va_start(args, fmt);
  const size_t n = format_datagram(d.bytes, 14, time, who, fmt, args);
  va_end(args);
  return std::string(d.bytes, n);
}

struct datagram_case {
  const char* name;
  size_t whole;  // the length of the message uncut
  size_t sent;
};

TEST(FormatDatagram, UpToMaxDatagramBytesSent) {
  const syslog_time t{6, 15, 12, 0, 0};
  const syslog_identity who{"load", "h", false, 0};
  const std::string header = "<14>Jun 15 12:00:00 h load: ";
  const std::string tail = " test message 1234";
  const datagram_case cases[] = {
      {"a short message", 60, 60},
      {"one byte under the limit", max_datagram - 1, max_datagram - 1},
      {"exactly the limit", max_datagram, max_datagram},
      {"one byte over the limit", max_datagram + 1, max_datagram},
      {"far over the limit", 5000, max_datagram},
  };
  for (const datagram_case& c : cases) {
    const std::string padding(c.whole - header.size() - tail.size(), 'x');
    const std::string whole = header + padding + tail;
    guarded_datagram d;
    const std::string sent = datagram(d, t, who, "%s test message %d", padding.c_str(), 1234);
    EXPECT_EQ(c.sent, sent.size()) << c.name;
    EXPECT_EQ(whole.substr(0, c.sent), sent) << c.name;
    EXPECT_EQ(std::string(sizeof d.guard, '#'), std::string(d.guard, sizeof d.guard))
        << c.name << ": wrote past the buffer";
  }
}

struct server_case {
  const char* value;
  const char* host;
  const char* port;
};

TEST(ParseServerSetting, Accepted) {
  const server_case cases[] = {
      {"127.0.0.1", "127.0.0.1", "514"},
      {"127.0.0.1:15140", "127.0.0.1", "15140"},
      {"logs.example:6514", "logs.example", "6514"},
      {"localhost", "localhost", "514"},
      {"[::1]:5514", "::1", "5514"},
      {"[::1]", "::1", "514"},
      {"::1", "::1", "514"},
      {"fe80::1:2", "fe80::1:2", "514"},
      {"h:65535", "h", "65535"},
  };
  for (const server_case& c : cases) {
    char host[64];
    char port[8];
    ASSERT_TRUE(parse_server_setting(c.value, host, sizeof host, port, sizeof port)) << c.value;
    EXPECT_STREQ(c.host, host) << c.value;
    EXPECT_STREQ(c.port, port) << c.value;
  }
}

TEST(ParseServerSetting, Rejected) {
  const char* cases[] = {
      "",       ":514",   "host:",        "host:51x4",  "host:-1", "[::1",
      "[::1]x", "[]:514", "host:1234567", "host:65536", "host:0",
  };
  for (const char* value : cases) {
    char host[64] = "unchanged";
    char port[8] = "";
    EXPECT_FALSE(parse_server_setting(value, host, sizeof host, port, sizeof port)) << value;
  }
  EXPECT_FALSE(parse_server_setting(nullptr, nullptr, 0, nullptr, 0));
}

struct problem_case {
  const char* name;
  server_problem problem;
  const char* setting;
  const char* host;
  const char* port;
  const char* expected;
};

TEST(DescribeServerProblem, Table) {
  const problem_case cases[] = {
      {"bad port", server_problem::bad_setting, "127.0.0.1:5514x", "", "",
       "syslog: SYSLOG_SERVER \"127.0.0.1:5514x\" is not host, host:port, [v6] or [v6]:port; "
       "nothing is sent\n"},
      {"empty setting", server_problem::bad_setting, "", "", "",
       "syslog: SYSLOG_SERVER \"\" is not host, host:port, [v6] or [v6]:port; nothing is sent\n"},
      {"unknown host", server_problem::unresolved, "no-such-host.invalid:514",
       "no-such-host.invalid", "514",
       "syslog: the syslog server \"no-such-host.invalid\" cannot be resolved; nothing is sent\n"},
      {"no socket", server_problem::no_socket, "[::1]:5514", "::1", "5514",
       "syslog: no socket can be connected to the syslog server \"::1\" port 5514; nothing is "
       "sent\n"},
      {"no setting", server_problem::no_socket, nullptr, "127.0.0.1", "514",
       "syslog: no socket can be connected to the syslog server \"127.0.0.1\" port 514; nothing "
       "is sent\n"},
  };
  for (const problem_case& c : cases) {
    char buffer[256];
    const size_t n =
        describe_server_problem(buffer, sizeof buffer, c.problem, c.setting, c.host, c.port);
    EXPECT_EQ(std::string(c.expected), std::string(buffer, n)) << c.name;
    EXPECT_EQ('\0', buffer[n]) << c.name;
  }
}

TEST(DescribeServerProblem, CutsAtTheCapacity) {
  const std::string long_value(300, 'v');
  char buffer[40];
  const size_t n = describe_server_problem(buffer, sizeof buffer, server_problem::bad_setting,
                                           long_value.c_str(), "", "");
  EXPECT_EQ(sizeof buffer - 1, n);
  EXPECT_EQ("syslog: SYSLOG_SERVER \"vvvvvvvvvvvvvvvv", std::string(buffer, n));
  EXPECT_EQ(0u, describe_server_problem(buffer, 0, server_problem::unresolved, "", "h", "514"));
}

// A scripted try_address: the results in call order ('a' accepted, 'r'
// refused, 'u' unusable), and the calls made ("0p" probed, "0" not).
struct scripted_tries {
  const char* results;
  size_t next = 0;
  std::string calls;
};

probe_result scripted_try(size_t index, bool probe, void* context) {
  scripted_tries& s = *static_cast<scripted_tries*>(context);
  if (!s.calls.empty())
    s.calls += ' ';
  s.calls += std::to_string(index) + (probe ? "p" : "");
  const char r = s.results[s.next] != '\0' ? s.results[s.next++] : 'u';
  return r == 'a'   ? probe_result::accepted
         : r == 'r' ? probe_result::refused
                    : probe_result::unusable;
}

struct choose_case {
  const char* name;
  size_t count;
  const char* results;
  const char* calls;
  size_t chosen;
};

TEST(ChooseAddress, Table) {
  const choose_case cases[] = {
      {"one address, not probed", 1, "a", "0", 0},
      {"one address, unusable", 1, "u", "0", 1},
      {"first accepted", 2, "a", "0p", 0},
      {"first refused", 2, "ra", "0p 1p", 1},
      {"first unusable", 2, "ua", "0p 1p", 1},
      {"first two refused", 3, "rra", "0p 1p 2p", 2},
      {"all refused: the first again", 3, "rrra", "0p 1p 2p 0", 0},
      {"all refused or unusable: the first refused", 3, "urra", "0p 1p 2p 1", 1},
      {"all refused, and then unusable", 2, "rru", "0p 1p 0", 2},
      {"none usable", 2, "uu", "0p 1p", 2},
      {"no address", 0, "", "", 0},
  };
  for (const choose_case& c : cases) {
    scripted_tries tries{c.results, 0, ""};
    EXPECT_EQ(c.chosen, choose_address(c.count, scripted_try, &tries)) << c.name;
    EXPECT_EQ(std::string(c.calls), tries.calls) << c.name;
  }
}

struct refusal_case {
  size_t current;
  size_t count;
  size_t refusals;
  size_t next;
};

TEST(AddressAfterRefusal, Table) {
  const refusal_case cases[] = {
      {0, 1, 1, 1},  // one address: given up, not sent there again
      {0, 2, 1, 1}, {1, 2, 1, 0}, {1, 2, 2, 2}, {0, 2, 2, 2}, {0, 3, 1, 1}, {1, 3, 2, 2},
      {2, 3, 3, 3}, {2, 3, 1, 0}, {2, 3, 2, 0}, {0, 0, 1, 0}, {5, 3, 1, 3},
  };
  for (const refusal_case& c : cases) {
    EXPECT_EQ(c.next, address_after_refusal(c.current, c.count, c.refusals))
        << "current " << c.current << " count " << c.count << " refusals " << c.refusals;
  }
}

TEST(AddressAfterRefusal, EveryAddressOnceForAMessage) {
  for (size_t count = 1; count <= 4; ++count) {
    for (size_t start = 0; start < count; ++start) {
      std::string visited(count, '.');
      visited[start] = '#';
      size_t at = start;
      size_t refusals = 1;
      for (; (at = address_after_refusal(at, count, refusals)) != count; ++refusals)
        visited[at] = visited[at] == '.' ? '#' : '2';
      EXPECT_EQ(std::string(count, '#'), visited) << "count " << count << " start " << start;
      EXPECT_EQ(count, refusals) << "count " << count << " start " << start;
    }
  }
}

}  // namespace
