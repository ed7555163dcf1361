// The Windows syslog client: one UDP socket, connected once to the server so
// that each message costs one send.
// winsock2.h must come before windows.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "syslog.h"
#include "syslog_win/syslog_format.h"

namespace {

struct client_state {
  SOCKET socket = INVALID_SOCKET;
  bool started = false;  // WSAStartup done
  bool tried = false;    // the server was looked up since the last closelog
  const char* ident = nullptr;
  int option = 0;
  int facility = 0;
  char program[MAX_PATH] = "";
  char host[256] = "-";
};

client_state client;
char datagram[max_datagram];

// The program's file name without folder or ".exe", as POSIX's default ident.
const char* program_name() {
  if (client.program[0] == '\0') {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
      return "syslog";
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
      if (*p == '\\' || *p == '/')
        name = p + 1;
    }
    std::snprintf(client.program, sizeof client.program, "%s", name);
    char* dot = std::strrchr(client.program, '.');
    if (dot != nullptr && _stricmp(dot, ".exe") == 0)
      *dot = '\0';
  }
  return client.program;
}

// Says once, on standard error, why nothing will be sent.
void report_problem(server_problem problem, const char* setting, const char* host,
                    const char* port) {
  char line[512];
  describe_server_problem(line, sizeof line, problem, setting, host, port);
  std::fputs(line, stderr);
}

// Looks the server up and connects, once until the next closelog: a server
// that cannot be found is not looked up again for every message, and a
// setting that cannot be read sends nothing rather than sending elsewhere.
void open_client() {
  if (client.tried)
    return;
  client.tried = true;
  if (!client.started) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
      return;
    client.started = true;
    if (gethostname(client.host, sizeof client.host) != 0)
      std::strcpy(client.host, "-");
  }
  char host[256] = "127.0.0.1";
  char port[16] = "514";
  const char* setting = std::getenv("SYSLOG_SERVER");
  if (setting != nullptr && !parse_server_setting(setting, host, sizeof host, port, sizeof port)) {
    report_problem(server_problem::bad_setting, setting, "", "");
    return;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0) {
    report_problem(server_problem::unresolved, setting, host, port);
    return;
  }
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET)
      continue;
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      client.socket = s;
      break;
    }
    closesocket(s);
  }
  freeaddrinfo(found);
  if (client.socket == INVALID_SOCKET)
    report_problem(server_problem::no_socket, setting, host, port);
}

}  // namespace

extern "C" void openlog(const char* ident, int option, int facility) {
  client.ident = ident;
  client.option = option;
  client.facility = facility;
  if (client.socket == INVALID_SOCKET)
    open_client();
}

extern "C" void syslog(int priority, const char* format, ...) {
  if (client.socket == INVALID_SOCKET) {
    open_client();
    if (client.socket == INVALID_SOCKET)
      return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  const syslog_time time{now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  const syslog_identity who{client.ident != nullptr ? client.ident : program_name(), client.host,
                            (client.option & LOG_PID) != 0, GetCurrentProcessId()};
  va_list args;
  va_start(args, format);
  const size_t length =
      format_syslog_message(datagram, sizeof datagram,
                            effective_priority(priority, client.facility), time, who, format, args);
  va_end(args);
  // A lost datagram is not reported, as with any syslog client.
  send(client.socket, datagram, static_cast<int>(length), 0);
}

extern "C" void closelog(void) {
  if (client.socket != INVALID_SOCKET) {
    closesocket(client.socket);
    client.socket = INVALID_SOCKET;
  }
  if (client.started) {
    WSACleanup();
    client.started = false;
  }
  client.tried = false;
  client.ident = nullptr;
}
