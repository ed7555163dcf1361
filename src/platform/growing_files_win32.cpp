#include <io.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/growing_files.h"

namespace {

// A stream that cannot be read without waiting (a pipe that cannot be
// looked into, such as wine's pipe of a Unix pipe, or a console) is read
// by a thread of its own. That thread's reads wait; the follower's never
// do.
struct stream_reader {
  std::mutex lock;
  // Signalled when the follower has taken bytes and there is room again.
  std::condition_variable taken;
  // Bytes read and not yet taken: at most reader_room bytes and a chunk.
  std::vector<char> bytes;
  bool ended = false;
  bool failed = false;
};

constexpr DWORD reader_chunk = DWORD{1} << 16;
// The writer is held back once this much waits. The follower reads no
// further while a line waits for its report, and the thread must not read
// on without limit meanwhile.
constexpr size_t reader_room = size_t{4} << 20;

}  // namespace

struct followed_file {
  std::string name;
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Standard input, not closed at the end.
  bool borrowed = false;
  bool stream = false;
  bool pipe = false;
  bool ended = false;
  // Whether the name has named a file since it was opened.
  bool appeared = false;
  // Bytes read of the file open now.
  uint64_t offset = 0;
  // The file open now, to tell it apart from a new one of the same name.
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  // A stream read by a thread of its own, once one is needed.
  std::shared_ptr<stream_reader> reader;
};

namespace {

volatile LONG stop_flag = 0;

BOOL WINAPI on_stop(DWORD) {
  InterlockedExchange(&stop_flag, 1);
  return TRUE;
}

std::string last_error_text() {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, text, sizeof text, nullptr);
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
    s.pop_back();
  return s;
}

// Opens a handle on name that lets a writer append to, rename and delete
// the file meanwhile.
HANDLE open_shared(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool identity_of(HANDLE h, DWORD& volume, DWORD& high, DWORD& low, uint64_t& size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info))
    return false;
  volume = info.dwVolumeSerialNumber;
  high = info.nFileIndexHigh;
  low = info.nFileIndexLow;
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

bool open_named(followed_file& f) {
  const HANDLE h = open_shared(f.name);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  uint64_t size = 0;
  identity_of(h, f.volume, f.index_high, f.index_low, size);
  f.handle = h;
  f.offset = 0;
  f.appeared = true;
  return true;
}

// Returns whether the last error says all of a pipe's writers closed it.
bool pipe_closed_error() {
  const DWORD e = GetLastError();
  return e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA || e == ERROR_PIPE_NOT_CONNECTED ||
         e == ERROR_HANDLE_EOF;
}

// The reading thread of a stream. It hands over what it reads until the
// stream ends. It holds the shared state, never the followed_file, so it
// may be left blocked in ReadFile when the follower is done; the
// process's end ends it.
void read_stream(HANDLE handle, std::shared_ptr<stream_reader> r) {
  std::vector<char> chunk(reader_chunk);
  for (;;) {
    {
      std::unique_lock<std::mutex> held(r->lock);
      r->taken.wait(held, [&r] { return r->bytes.size() < reader_room; });
    }
    DWORD got = 0;
    const BOOL read = ReadFile(handle, chunk.data(), reader_chunk, &got, nullptr);
    const bool closed = !read && pipe_closed_error();
    std::lock_guard<std::mutex> held(r->lock);
    if (!read || got == 0) {
      r->ended = read || closed;
      r->failed = !r->ended;
      return;
    }
    r->bytes.insert(r->bytes.end(), chunk.data(), chunk.data() + got);
  }
}

void start_reader(followed_file& f) {
  f.reader = std::make_shared<stream_reader>();
  std::thread(read_stream, f.handle, f.reader).detach();
}

follow_read_result take_read(followed_file& f, char* buffer, size_t size) {
  follow_read_result r;
  stream_reader& reader = *f.reader;
  std::lock_guard<std::mutex> held(reader.lock);
  r.bytes = std::min(size, reader.bytes.size());
  if (r.bytes > 0) {
    std::memcpy(buffer, reader.bytes.data(), r.bytes);
    reader.bytes.erase(reader.bytes.begin(),
                       reader.bytes.begin() + static_cast<ptrdiff_t>(r.bytes));
    reader.taken.notify_one();
    f.offset += r.bytes;
  } else if (reader.failed) {
    r.failed = true;
  } else if (reader.ended) {
    r.ended = f.ended = true;
  }
  return r;
}

bool missing_error() {
  const DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

}  // namespace

followed_file* follow_open(const char* name, std::string& error) {
  auto* f = new followed_file;
  f->name = name;
  if (std::strcmp(name, "-") == 0) {
    f->handle = GetStdHandle(STD_INPUT_HANDLE);
    f->borrowed = true;
    f->appeared = true;
    const DWORD type = GetFileType(f->handle);
    f->stream = type != FILE_TYPE_DISK;
    f->pipe = type == FILE_TYPE_PIPE;
    return f;
  }
  if (!open_named(*f)) {
    if (missing_error())
      return f;
    error = std::string("cannot open ") + name + ": " + last_error_text();
    delete f;
    return nullptr;
  }
  if (GetFileType(f->handle) != FILE_TYPE_DISK) {
    f->stream = true;
    f->pipe = GetFileType(f->handle) == FILE_TYPE_PIPE;
  }
  return f;
}

struct pipe_writer {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

followed_file* follow_open_pipe(pipe_writer*& writer, std::string& error) {
  HANDLE read_end = INVALID_HANDLE_VALUE;
  HANDLE write_end = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&read_end, &write_end, nullptr, 1 << 16)) {
    error = "cannot make a pipe: " + last_error_text();
    return nullptr;
  }
  auto* f = new followed_file;
  f->name = "pipe";
  f->handle = read_end;
  f->stream = true;
  f->pipe = true;
  f->appeared = true;
  writer = new pipe_writer{write_end};
  return f;
}

bool pipe_write(pipe_writer* writer, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(writer->handle, text.data() + done, want, &wrote, nullptr) || wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

void pipe_close(pipe_writer* writer) {
  if (writer == nullptr)
    return;
  CloseHandle(writer->handle);
  delete writer;
}

void follow_close(followed_file* f) {
  if (f == nullptr)
    return;
  // A stream's reading thread may still be waiting in ReadFile on the
  // handle, so the handle is left open until the process ends.
  if (!f->borrowed && !f->reader && f->handle != INVALID_HANDLE_VALUE)
    CloseHandle(f->handle);
  delete f;
}

bool follow_is_stream(const followed_file* f) {
  return f->stream;
}

bool follow_missing(const followed_file* f) {
  return !f->appeared;
}

uint64_t follow_unread(const followed_file* f) {
  if (f->handle == INVALID_HANDLE_VALUE || f->ended)
    return 0;
  if (f->reader) {
    std::lock_guard<std::mutex> held(f->reader->lock);
    return f->reader->bytes.size();
  }
  if (f->pipe) {
    DWORD available = 0;
    return PeekNamedPipe(f->handle, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
  }
  if (f->stream)
    return 0;
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  uint64_t size = 0;
  if (!identity_of(f->handle, volume, high, low, size) || size <= f->offset)
    return 0;
  return size - f->offset;
}

follow_read_result follow_read(followed_file* f, char* buffer, size_t size) {
  follow_read_result r;
  if (f->handle == INVALID_HANDLE_VALUE || f->ended) {
    r.ended = f->ended;
    return r;
  }
  if (f->reader)
    return take_read(*f, buffer, size);
  // A stream that is no pipe (a console) cannot be asked what it holds.
  if (f->stream && !f->pipe) {
    start_reader(*f);
    return take_read(*f, buffer, size);
  }
  DWORD want = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
  if (f->pipe) {
    DWORD available = 0;
    if (!PeekNamedPipe(f->handle, nullptr, 0, nullptr, &available, nullptr)) {
      if (pipe_closed_error()) {
        r.ended = f->ended = true;
        return r;
      }
      if (GetLastError() != ERROR_NOT_SUPPORTED) {
        r.failed = true;
        return r;
      }
      // A pipe that cannot be looked into (wine's, of a Unix pipe).
      start_reader(*f);
      return take_read(*f, buffer, size);
    } else if (available == 0) {
      return r;
    } else {
      want = available < want ? available : want;
    }
  }
  DWORD got = 0;
  if (!ReadFile(f->handle, buffer, want, &got, nullptr)) {
    if (pipe_closed_error())
      r.ended = f->ended = f->stream;
    else
      r.failed = true;
    return r;
  }
  if (got == 0 && f->stream)
    r.ended = f->ended = true;
  r.bytes = got;
  f->offset += got;
  return r;
}

follow_change follow_check(followed_file* f) {
  if (f->stream)
    return follow_change::none;
  if (f->handle == INVALID_HANDLE_VALUE) {
    const HANDLE h = open_shared(f->name);
    if (h == INVALID_HANDLE_VALUE)
      return follow_change::none;
    CloseHandle(h);
    return follow_change::replaced;
  }
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  uint64_t size = 0;
  if (identity_of(f->handle, volume, high, low, size) && size < f->offset)
    return follow_change::truncated;
  const HANDLE h = open_shared(f->name);
  if (h == INVALID_HANDLE_VALUE)
    return follow_change::none;
  const bool known = identity_of(h, volume, high, low, size);
  CloseHandle(h);
  if (known && (volume != f->volume || high != f->index_high || low != f->index_low) && size > 0)
    return follow_change::replaced;
  return follow_change::none;
}

bool follow_restart(followed_file* f, follow_change change, bool& continued, std::string& error) {
  continued = false;
  if (change == follow_change::truncated) {
    LARGE_INTEGER start{};
    SetFilePointerEx(f->handle, start, nullptr, FILE_BEGIN);
    f->offset = 0;
    return true;
  }
  if (f->handle != INVALID_HANDLE_VALUE)
    CloseHandle(f->handle);
  f->handle = INVALID_HANDLE_VALUE;
  if (open_named(*f) || missing_error())
    return true;
  error = "cannot open " + f->name + ": " + last_error_text();
  return false;
}

void follow_wait(std::span<followed_file* const>, int timeout_ms) {
  // No notification of a file's growth is asked for. Instead it sleeps a
  // short time, in steps so that a stop is seen soon.
  for (int slept = 0; slept < timeout_ms && stop_flag == 0; slept += 10)
    Sleep(10);
}

void follow_pause(int ms) {
  for (int slept = 0; slept < ms && stop_flag == 0; slept += 10)
    Sleep(10);
}

int64_t monotonic_milliseconds() {
  return static_cast<int64_t>(GetTickCount64());
}

int64_t wall_microseconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100-nanosecond ticks since 1601; the Unix epoch is 11644473600 s later.
  return static_cast<int64_t>(ticks / 10) - int64_t{11644473600} * 1000000;
}

bool local_classic_time(char (&text)[16]) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int n =
      std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", months[(local.wMonth + 11) % 12],
                    local.wDay % 100, local.wHour % 100, local.wMinute % 100, local.wSecond % 100);
  return n == 15;
}

bool stream_is_terminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

int terminal_columns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetConsoleScreenBufferInfo(h, &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

void catch_stop_signals() {
  SetConsoleCtrlHandler(on_stop, TRUE);
}

bool stop_requested() {
  return stop_flag != 0;
}
