#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/follow.h"

#if defined(__linux__)
#include <sys/inotify.h>
#endif

struct followed_file {
  std::string name;
  int fd = -1;
  bool stream = false;
  bool ended = false;
  // The descriptor's flags before O_NONBLOCK was added, put back at the end.
  int flags = -1;
  // Bytes read of the file open now.
  uint64_t offset = 0;
  // The file open now, to tell a new one of the same name.
  dev_t dev = 0;
  ino_t ino = 0;
  // The inotify watches of its folder and of the file open now (-1: none).
  int folder_watch = -1;
  int file_watch = -1;
};

namespace {

volatile std::sig_atomic_t stop_flag = 0;

void on_stop(int) {
  stop_flag = 1;
}

// One inotify instance for every file followed; -1 where there is none.
int notify_fd() {
#if defined(__linux__)
  static const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd;
#else
  return -1;
#endif
}

// The folder of a name, for a watch that sees the name made anew.
std::string folder_of(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

void watch_file(followed_file& f) {
#if defined(__linux__)
  const int fd = notify_fd();
  if (fd < 0)
    return;
  if (f.folder_watch < 0) {
    // Names only: the open file's growth is its own watch's, whose events
    // inotify folds into one while none is read; the folder's, one for
    // every write and alternating with the file's, would pile up.
    f.folder_watch = inotify_add_watch(fd, folder_of(f.name).c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
  }
  // The file itself too, wherever it is moved to.
  if (f.fd >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    f.file_watch = inotify_add_watch(fd, self.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE);
  }
#else
  (void)f;
#endif
}

void unwatch_file(followed_file& f) {
#if defined(__linux__)
  const int fd = notify_fd();
  if (fd >= 0 && f.file_watch >= 0)
    inotify_rm_watch(fd, f.file_watch);
#endif
  f.file_watch = -1;
}

// Opens the file of f's name; false with errno set when it cannot be.
bool open_named(followed_file& f) {
  int fd = -1;
#if defined(O_NOATIME)
  // Every read of a file that grows would otherwise write its inode's
  // access time anew; only its owner (or root) may ask not to.
  fd = open(f.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM)
#endif
    fd = open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  fstat(fd, &st);
  f.fd = fd;
  f.offset = 0;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  watch_file(f);
  return true;
}

}  // namespace

followed_file* follow_open(const char* name, std::string& error) {
  auto* f = new followed_file;
  if (std::strcmp(name, "-") == 0) {
    f->name = name;
    f->fd = 0;
    struct stat st {};
    f->stream = fstat(0, &st) != 0 || !S_ISREG(st.st_mode);
    if (f->stream) {
      f->flags = fcntl(0, F_GETFL);
      fcntl(0, F_SETFL, f->flags | O_NONBLOCK);
    }
    return f;
  }
  f->name = name;
  if (!open_named(*f)) {
    if (errno != ENOENT) {
      error = std::string("cannot open ") + name + ": " + std::strerror(errno);
      delete f;
      return nullptr;
    }
    // Not there yet: its folder is watched for it.
    watch_file(*f);
    return f;
  }
  struct stat st {};
  fstat(f->fd, &st);
  if (!S_ISREG(st.st_mode)) {
    // A named pipe: read until its writers close it.
    f->stream = true;
    fcntl(f->fd, F_SETFL, fcntl(f->fd, F_GETFL) | O_NONBLOCK);
  }
  return f;
}

void follow_close(followed_file* f) {
  if (f == nullptr)
    return;
  unwatch_file(*f);
  if (f->fd == 0 && f->flags != -1)
    fcntl(0, F_SETFL, f->flags);
  if (f->fd > 0)
    close(f->fd);
  delete f;
}

bool follow_is_stream(const followed_file* f) {
  return f->stream;
}

follow_read_result follow_read(followed_file* f, char* buffer, size_t size) {
  follow_read_result r;
  if (f->fd < 0 || f->ended) {
    r.ended = f->ended;
    return r;
  }
  for (;;) {
    const ssize_t got = read(f->fd, buffer, size);
    if (got > 0) {
      r.bytes = static_cast<size_t>(got);
      f->offset += r.bytes;
      return r;
    }
    if (got == 0) {
      // A file's end is only where it has grown to so far.
      if (f->stream)
        r.ended = f->ended = true;
      return r;
    }
    if (errno == EINTR && stop_flag == 0)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      r.failed = true;
    return r;
  }
}

follow_change follow_check(followed_file* f) {
  if (f->stream)
    return follow_change::none;
  struct stat named {};
  if (f->fd < 0) {
    // Waited for: it is there now.
    return stat(f->name.c_str(), &named) == 0 ? follow_change::replaced : follow_change::none;
  }
  struct stat open_now {};
  if (fstat(f->fd, &open_now) == 0 && static_cast<uint64_t>(open_now.st_size) < f->offset)
    return follow_change::truncated;
  if (stat(f->name.c_str(), &named) != 0)
    return follow_change::none;
  if ((named.st_dev != f->dev || named.st_ino != f->ino) && named.st_size > 0)
    return follow_change::replaced;
  return follow_change::none;
}

bool follow_restart(followed_file* f, follow_change change, std::string& error) {
  if (change == follow_change::truncated) {
    lseek(f->fd, 0, SEEK_SET);
    f->offset = 0;
    return true;
  }
  if (f->fd >= 0) {
    unwatch_file(*f);
    close(f->fd);
    f->fd = -1;
  }
  if (open_named(*f))
    return true;
  if (errno == ENOENT)
    return true;
  error = "cannot open " + f->name + ": " + std::strerror(errno);
  return false;
}

namespace {

// Empties the inotify queue; whether an event in it was of one of files.
bool read_events(int notify, std::span<followed_file* const> files) {
  bool theirs = false;
#if defined(__linux__)
  alignas(inotify_event) char events[4096];
  ssize_t got = 0;
  while ((got = read(notify, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      // An overflow may have dropped any file's event.
      theirs = theirs || (e->mask & IN_Q_OVERFLOW) != 0 ||
               std::any_of(files.begin(), files.end(), [e](const followed_file* f) {
                 return f != nullptr && (e->wd == f->folder_watch || e->wd == f->file_watch);
               });
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
#else
  (void)notify;
  (void)files;
#endif
  return theirs;
}

}  // namespace

void follow_wait(std::span<followed_file* const> files, int timeout_ms) {
  std::vector<pollfd> fds;
  for (followed_file* f : files) {
    if (f != nullptr && f->stream && !f->ended && f->fd >= 0)
      fds.push_back({f->fd, POLLIN, 0});
  }
  // inotify only for the files it watches: a wait for a pipe alone is not
  // woken by every write to a log.
  const bool watched = std::any_of(files.begin(), files.end(), [](const followed_file* f) {
    return f != nullptr && !f->stream && (f->folder_watch >= 0 || f->file_watch >= 0);
  });
  const int notify = watched ? notify_fd() : -1;
  if (notify >= 0)
    fds.push_back({notify, POLLIN, 0});
  const int64_t until = monotonic_milliseconds() + timeout_ms;
  for (;;) {
    if (stop_flag != 0)
      return;
    const int64_t left = until - monotonic_milliseconds();
    if (left <= 0)
      return;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0)
      return;
    if (notify < 0 || fds.back().revents == 0)
      return;
    // A stream's data, or an event of one of the files waited for, ends
    // the wait; the events of the others (a log not read on while a line
    // waits for its report) only empty the queue.
    bool ours = fds.size() > 1 && std::any_of(fds.begin(), fds.end() - 1,
                                              [](const pollfd& p) { return p.revents != 0; });
    if (read_events(notify, files))
      ours = true;
    if (ours || (fds.back().revents & (POLLERR | POLLNVAL)) != 0)
      return;
    // Another file's writes come one after another: looked at no more
    // often than this, so that waiting is not spinning.
    poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left, 10)));
  }
}

void follow_pause(int ms) {
  if (stop_flag == 0)
    poll(nullptr, 0, ms);
}

int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t wall_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool local_classic_time(char (&text)[16]) {
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr)
    return false;
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int n = std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", months[local.tm_mon % 12],
                              local.tm_mday % 100, local.tm_hour % 100, local.tm_min % 100,
                              local.tm_sec % 100);
  return n == 15;
}

bool stream_is_terminal(std::FILE* stream) {
  return isatty(fileno(stream)) == 1;
}

int terminal_columns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll returns at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
  return stop_flag != 0;
}
