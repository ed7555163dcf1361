// The Windows syslog client: one UDP socket, connected once to the server so
// that each message costs one send. Of a name's addresses it uses the first
// that does not refuse an empty datagram at open, and moves on to the next
// when a send is refused later.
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

// The addresses of a name kept, at most; the rest are not tried.
constexpr size_t max_addresses = 16;
// How long an empty datagram sent at open waits for a refusal, and the step
// of the wait.
constexpr int probe_wait_ms = 100;
constexpr int probe_step_ms = 10;

struct server_address {
  sockaddr_storage address;
  int length;
  int family;
};

struct client_state {
  SOCKET socket = INVALID_SOCKET;
  bool started = false;  // WSAStartup done
  bool tried = false;    // the server was looked up since the last closelog
  const char* ident = nullptr;
  int option = 0;
  int facility = 0;
  char program[MAX_PATH] = "";
  char host[256] = "-";
  server_address addresses[max_addresses];
  size_t address_count = 0;
  size_t current = 0;  // the address the socket is connected to
};

client_state client;
char datagram[datagram_buffer_size];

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

// The errors an ICMP message back from an address gives a UDP socket: the
// port (or the host or network) refused an earlier datagram.
bool is_refusal(int error) {
  return error == WSAECONNRESET || error == WSAECONNREFUSED || error == WSAEHOSTUNREACH ||
         error == WSAENETUNREACH;
}

SOCKET connect_address(size_t index) {
  const server_address& a = client.addresses[index];
  const SOCKET s = ::socket(a.family, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET)
    return s;
  if (connect(s, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Sends an empty datagram (which receivers ignore) and waits a moment for its
// refusal: wine gives it in SO_ERROR; Windows makes the socket readable and
// gives it to the next receive.
bool probe_refused(SOCKET s) {
  if (send(s, "", 0, 0) == SOCKET_ERROR)
    return true;
  for (int waited = 0;; waited += probe_step_ms) {
    int error = 0;
    int size = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
        is_refusal(error))
      return true;
    if (waited >= probe_wait_ms)
      return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval step{0, probe_step_ms * 1000};
    if (select(0, &readable, nullptr, nullptr, &step) == 1) {
      char byte;
      // Readable: this does not block. A datagram back is an answer.
      return recv(s, &byte, 1, 0) == SOCKET_ERROR && is_refusal(WSAGetLastError());
    }
  }
}

// What choose_address tries each address with: the socket is kept as the
// client's when the address is accepted.
probe_result take_address(size_t index, bool probe, void*) {
  const SOCKET s = connect_address(index);
  if (s == INVALID_SOCKET)
    return probe_result::unusable;
  if (probe && probe_refused(s)) {
    closesocket(s);
    return probe_result::refused;
  }
  client.socket = s;
  client.current = index;
  return probe_result::accepted;
}

// A send was refused (the ICMP error of an earlier datagram): the message
// goes again to the next address round, to each at most once.
void send_elsewhere(int length) {
  size_t at = client.current;
  for (size_t refusals = 1;; ++refusals) {
    at = address_after_refusal(at, client.address_count, refusals);
    if (at == client.address_count)
      return;
    const SOCKET s = connect_address(at);
    if (s == INVALID_SOCKET)
      continue;
    closesocket(client.socket);
    client.socket = s;
    client.current = at;
    if (send(s, datagram, length, 0) != SOCKET_ERROR || !is_refusal(WSAGetLastError()))
      return;
  }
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
  client.address_count = 0;
  for (addrinfo* a = found; a != nullptr && client.address_count < max_addresses; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage))
      continue;
    server_address& kept = client.addresses[client.address_count++];
    std::memcpy(&kept.address, a->ai_addr, a->ai_addrlen);
    kept.length = static_cast<int>(a->ai_addrlen);
    kept.family = a->ai_family;
  }
  freeaddrinfo(found);
  if (choose_address(client.address_count, take_address, nullptr) == client.address_count)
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
  const size_t length = format_datagram(datagram, effective_priority(priority, client.facility),
                                        time, who, format, args);
  va_end(args);
  // A lost datagram is not reported, as with any syslog client; a refused
  // one goes to the name's next address.
  if (send(client.socket, datagram, static_cast<int>(length), 0) == SOCKET_ERROR &&
      is_refusal(WSAGetLastError()))
    send_elsewhere(static_cast<int>(length));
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
  client.address_count = 0;
  client.ident = nullptr;
}
