#include <dirent.h>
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
#include <string_view>
#include <utility>
#include <vector>

#include "platform/growing_files.h"

#if defined(__linux__)
#include <sys/inotify.h>
#endif

// Bytes kept from what was read of a file, to tell whether it still holds
// them where they were read: its first bytes and the last ones before the
// read position.
constexpr size_t digest_size = 64;

struct followed_file {
  std::string name;
  int fd = -1;
  bool stream = false;
  bool ended = false;
  // A named pipe, read until a writer has come and gone.
  bool fifo = false;
  // The descriptor's flags before O_NONBLOCK was added, restored at the
  // end.
  int flags = -1;
  // Bytes read of the file open now.
  uint64_t offset = 0;
  // The file open now, to tell it apart from a new one of the same name.
  dev_t dev = 0;
  ino_t ino = 0;
  // Whether the name has named a file since it was opened.
  bool appeared = false;
  // The first bytes of the file open now, and the last bytes read of it.
  char head[digest_size] = {};
  size_t head_size = 0;
  char tail[digest_size] = {};
  size_t tail_size = 0;
  // The last few files read to their end, so no rotated file is read
  // twice.
  std::vector<std::pair<dev_t, ino_t>> done;
  // The inotify watches of its folder and of the file open now (-1 for
  // none).
  int folder_watch = -1;
  int file_watch = -1;
};

namespace {

volatile std::sig_atomic_t stop_flag = 0;

void on_stop(int) {
  stop_flag = 1;
}

// One inotify instance shared by every file followed, or -1 when there is
// none.
int notify_fd() {
#if defined(__linux__)
  static const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd;
#else
  return -1;
#endif
}

// Returns the folder of a name, for a watch that sees the name made anew.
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
    // Watch only names here. The open file's growth goes to its own watch,
    // whose events inotify folds into one while none is read. Folder
    // events would come one for every write, alternating with the file's,
    // and would pile up.
    f.folder_watch = inotify_add_watch(fd, folder_of(f.name).c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
  }
  // Watch the file itself too, wherever it is moved to.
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

// Opens path as the file f reads now, from its start. Returns false, with
// errno set, when it cannot. It never waits: a named pipe is opened
// without blocking, and its writer may come later.
bool open_path(followed_file& f, const std::string& path) {
  int fd = -1;
#if defined(O_NOATIME)
  // Otherwise every read of a growing file would update its inode's access
  // time. Only its owner (or root) may ask not to.
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
  if (fd < 0 && errno == EPERM)
#endif
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st {};
  fstat(fd, &st);
  f.fd = fd;
  f.offset = 0;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.head_size = 0;
  f.tail_size = 0;
  f.appeared = true;
  watch_file(f);
  return true;
}

bool open_named(followed_file& f) {
  return open_path(f, f.name);
}

// Keeps the first and the last bytes of what a read added at file offset
// before.
void keep_digest(followed_file& f, const char* bytes, size_t size, uint64_t before) {
  if (before < digest_size) {
    const size_t take = std::min(size, digest_size - static_cast<size_t>(before));
    std::memcpy(f.head + before, bytes, take);
    f.head_size = static_cast<size_t>(before) + take;
  }
  if (size >= digest_size) {
    std::memcpy(f.tail, bytes + size - digest_size, digest_size);
    f.tail_size = digest_size;
    return;
  }
  const size_t kept = std::min(f.tail_size, digest_size - size);
  std::memmove(f.tail, f.tail + f.tail_size - kept, kept);
  std::memcpy(f.tail + kept, bytes, size);
  f.tail_size = kept + size;
}

enum class digest_match { same, other, failed };

// Returns whether fd holds the bytes of f's digest where f read them, up
// to at. Sets failed on a read error, which is not a truncation.
digest_match holds_digest(int fd, const followed_file& f, uint64_t at) {
  char got[digest_size];
  const auto compare = [&](const char* kept, size_t size, uint64_t from) {
    const ssize_t n = pread(fd, got, size, static_cast<off_t>(from));
    if (n < 0)
      return digest_match::failed;
    return static_cast<size_t>(n) == size && std::memcmp(got, kept, size) == 0
               ? digest_match::same
               : digest_match::other;
  };
  const digest_match head = f.head_size > 0 ? compare(f.head, f.head_size, 0) : digest_match::same;
  if (head != digest_match::same || f.tail_size == 0)
    return head;
  return compare(f.tail, f.tail_size, at - f.tail_size);
}

// A file that a rotation made from the followed name: NAME.N in its folder.
struct rotated_file {
  uint64_t number = 0;
  std::string path;
  struct stat st {};
};

bool same_file(const struct stat& st, dev_t dev, ino_t ino) {
  return st.st_dev == dev && st.st_ino == ino;
}

bool later_or_same(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// Returns the regular files NAME.N (N of 1 to 9 digits) beside the
// followed name, the oldest (the highest N) first.
std::vector<rotated_file> rotated_files(const followed_file& f) {
  std::vector<rotated_file> out;
  const std::string folder = folder_of(f.name);
  const size_t slash = f.name.rfind('/');
  const std::string base = (slash == std::string::npos ? f.name : f.name.substr(slash + 1)) + ".";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return out;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= base.size() || entry.size() > base.size() + 9 ||
        entry.substr(0, base.size()) != base) {
      continue;
    }
    rotated_file r;
    bool digits = true;
    for (const char c : entry.substr(base.size())) {
      digits = digits && c >= '0' && c <= '9';
      r.number = r.number * 10 + static_cast<uint64_t>(c - '0');
    }
    r.path = (slash == std::string::npos ? std::string() : f.name.substr(0, slash + 1)) +
             std::string(entry);
    if (digits && stat(r.path.c_str(), &r.st) == 0 && S_ISREG(r.st.st_mode))
      out.push_back(std::move(r));
  }
  closedir(dir);
  std::sort(out.begin(), out.end(),
            [](const rotated_file& a, const rotated_file& b) { return a.number > b.number; });
  return out;
}

// Returns the rotated file to read after the one open now, which was read
// to its end, and before the file the name names (named, when there is
// one). When the open file is now NAME.K, that is the oldest of NAME.K-1
// .. NAME.1 present. When it is under no such name (removed, compressed),
// that is the oldest NAME.N written no earlier than it and not read yet.
// Returns none when the name's file is next.
bool next_rotated(const followed_file& f, const struct stat* named, rotated_file& next) {
  struct stat open_now {};
  if (fstat(f.fd, &open_now) != 0)
    return false;
  const std::vector<rotated_file> all = rotated_files(f);
  const auto found = std::find_if(
      all.begin(), all.end(), [&](const rotated_file& r) { return same_file(r.st, f.dev, f.ino); });
  for (const rotated_file& r : all) {
    if (same_file(r.st, f.dev, f.ino) ||
        (named != nullptr && same_file(r.st, named->st_dev, named->st_ino))) {
      continue;
    }
    const bool between = found != all.end()
                             ? r.number < found->number
                             : later_or_same(r.st.st_mtim, open_now.st_mtim) &&
                                   std::none_of(f.done.begin(), f.done.end(), [&](const auto& d) {
                                     return same_file(r.st, d.first, d.second);
                                   });
    if (between) {
      next = r;
      return true;
    }
  }
  return false;
}

// Closes the file open now, which was read to its end.
void close_open(followed_file& f) {
  if (f.fd < 0)
    return;
  f.done.emplace_back(f.dev, f.ino);
  if (f.done.size() > 64)
    f.done.erase(f.done.begin());
  unwatch_file(f);
  close(f.fd);
  f.fd = -1;
}

}  // namespace

followed_file* follow_open(const char* name, std::string& error) {
  auto* f = new followed_file;
  if (std::strcmp(name, "-") == 0) {
    f->name = name;
    f->fd = 0;
    f->appeared = true;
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
    // Not there yet, so its folder is watched for it.
    watch_file(*f);
    return f;
  }
  struct stat st {};
  fstat(f->fd, &st);
  if (!S_ISREG(st.st_mode)) {
    // A named pipe: read until its writers close it.
    f->stream = true;
    f->fifo = S_ISFIFO(st.st_mode);
  }
  return f;
}

struct pipe_writer {
  int fd = -1;
};

followed_file* follow_open_pipe(pipe_writer*& writer, std::string& error) {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  auto* f = new followed_file;
  f->name = "pipe";
  f->fd = ends[0];
  f->stream = true;
  f->appeared = true;
  writer = new pipe_writer{ends[1]};
  return f;
}

bool pipe_write(pipe_writer* writer, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(writer->fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

void pipe_close(pipe_writer* writer) {
  if (writer == nullptr)
    return;
  close(writer->fd);
  delete writer;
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

bool follow_missing(const followed_file* f) {
  return !f->appeared;
}

uint64_t follow_unread(const followed_file* f) {
  if (f->fd < 0 || f->ended)
    return 0;
  if (f->stream) {
    int waiting = 0;
    return ioctl(f->fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<uint64_t>(waiting)
                                                                : 0;
  }
  struct stat st {};
  if (fstat(f->fd, &st) != 0 || static_cast<uint64_t>(st.st_size) <= f->offset)
    return 0;
  return static_cast<uint64_t>(st.st_size) - f->offset;
}

follow_read_result follow_read(followed_file* f, char* buffer, size_t size) {
  follow_read_result r;
  if (f->fd < 0 || f->ended) {
    r.ended = f->ended;
    return r;
  }
  // A file cut and written again past where it was read now holds other
  // bytes there. That is a truncation, whatever its size.
  if (!f->stream && f->offset > 0) {
    const digest_match held = holds_digest(f->fd, *f, f->offset);
    r.truncated = held == digest_match::other;
    r.failed = held == digest_match::failed;
    if (held != digest_match::same)
      return r;
  }
  for (;;) {
    const ssize_t got = read(f->fd, buffer, size);
    if (got > 0) {
      r.bytes = static_cast<size_t>(got);
      if (!f->stream)
        keep_digest(*f, buffer, r.bytes, f->offset);
      f->offset += r.bytes;
      return r;
    }
    if (got == 0) {
      // A file's end is only where it has grown to so far. Neither is a
      // named pipe's end before any writer came (no hang-up yet).
      pollfd p{f->fd, POLLIN, 0};
      if (f->stream && (!f->fifo || (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0)))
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
  const bool named_there = stat(f->name.c_str(), &named) == 0;
  if (f->fd < 0) {
    // The file waited for is there now.
    return named_there ? follow_change::replaced : follow_change::none;
  }
  struct stat open_now {};
  if (fstat(f->fd, &open_now) == 0 && static_cast<uint64_t>(open_now.st_size) < f->offset)
    return follow_change::truncated;
  if (named_there && same_file(named, f->dev, f->ino))
    return follow_change::none;
  // The open file is done once a later one holds something, because the
  // writer has moved on. It may write on in this one until it opens the
  // new one.
  rotated_file next;
  if (next_rotated(*f, named_there ? &named : nullptr, next) && next.st.st_size > 0)
    return follow_change::replaced;
  return named_there && named.st_size > 0 ? follow_change::replaced : follow_change::none;
}

namespace {

// Opens path without waiting. Returns -1 when it cannot.
int open_quietly(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Makes fd, whose file is st, the one f reads now, at offset at. The file
// open before is done.
void switch_to(followed_file& f, int fd, const struct stat& st, uint64_t at) {
  close_open(f);
  f.fd = fd;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.offset = at;
  if (at == 0) {
    f.head_size = 0;
    f.tail_size = 0;
  }
  watch_file(f);
}

}  // namespace

bool follow_restart(followed_file* file, follow_change change, bool& continued,
                    std::string& error) {
  continued = false;
  if (change == follow_change::truncated) {
    // A copy made before the truncation (copytruncate's NAME.1) holds what
    // was read and what was not read yet. Reading goes on from there in
    // the newest copy that holds the bytes read.
    const uint64_t at = file->offset;
    const std::vector<rotated_file> all = rotated_files(*file);
    for (auto r = all.rbegin(); r != all.rend(); ++r) {
      if (same_file(r->st, file->dev, file->ino) || static_cast<uint64_t>(r->st.st_size) < at)
        continue;
      const int fd = open_quietly(r->path);
      struct stat st {};
      if (fd >= 0 && fstat(fd, &st) == 0 && holds_digest(fd, *file, at) == digest_match::same &&
          lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0) {
        switch_to(*file, fd, st, at);
        continued = true;
        return true;
      }
      if (fd >= 0)
        close(fd);
    }
    lseek(file->fd, 0, SEEK_SET);
    file->offset = 0;
    file->head_size = 0;
    file->tail_size = 0;
    return true;
  }
  if (file->fd >= 0) {
    // Read a rotated file between the one open and the name's. A rename
    // may move it on between the look and the open, so it is looked for
    // again.
    for (int tries = 0; tries < 3; ++tries) {
      struct stat named {};
      const bool named_there = stat(file->name.c_str(), &named) == 0;
      rotated_file next;
      if (!next_rotated(*file, named_there ? &named : nullptr, next))
        break;
      const int fd = open_quietly(next.path);
      struct stat st {};
      if (fd >= 0 && fstat(fd, &st) == 0 && same_file(st, next.st.st_dev, next.st.st_ino)) {
        switch_to(*file, fd, st, 0);
        return true;
      }
      if (fd >= 0)
        close(fd);
    }
    close_open(*file);
  }
  if (open_named(*file))
    return true;
  if (errno == ENOENT)
    return true;
  error = "cannot open " + file->name + ": " + std::strerror(errno);
  return false;
}

namespace {

// Empties the inotify queue. Returns whether an event in it was for one of
// files.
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
  // Poll inotify only when a file of this wait has a watch, so a wait for a
  // pipe alone is not woken by every write to a log.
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
    // A stream's data, or an event for one of the files waited for, ends
    // the wait. Events for other files (a log not read on while a line
    // waits for its report) only empty the queue.
    bool ours = fds.size() > 1 && std::any_of(fds.begin(), fds.end() - 1,
                                              [](const pollfd& p) { return p.revents != 0; });
    if (read_events(notify, files))
      ours = true;
    if (ours || (fds.back().revents & (POLLERR | POLLNVAL)) != 0)
      return;
    // Another file's writes come one after another, so the queue is
    // looked at no more often than this, and waiting does not spin.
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
  // No SA_RESTART, so a wait in poll returns at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
  return stop_flag != 0;
}
