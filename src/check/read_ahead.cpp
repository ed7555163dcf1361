#include "check/read_ahead.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "check/newlines.h"

namespace {

// One being read, one being worked on, one ready: enough to keep both
// threads busy when their speeds differ from chunk to chunk.
constexpr size_t slot_count = 3;
constexpr size_t slot_bytes = chunk_padding + chunk_front + chunk_size + chunk_padding;

struct slot {
  std::unique_ptr<char[]> memory;
  std::unique_ptr<uint64_t[]> newlines;

  size_t size = 0;
  bool filled = false;
};

}  // namespace

struct read_ahead {
  std::FILE* in = nullptr;

  slot slots[slot_count];
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool failed = false;
  size_t next = 0;       // the slot the caller takes next
  bool holding = false;  // whether the caller holds the slot before it
  bool ended = false;    // whether the caller has had the last chunk
  std::thread thread;
};

namespace {

char* chunk_start(slot& s) {
  return s.memory.get() + chunk_padding + chunk_front;
}

void read_all(read_ahead& r) {
  for (size_t i = 0;; i = (i + 1) % slot_count) {
    slot& s = r.slots[i];
    {
      std::unique_lock<std::mutex> hold(r.lock);
      r.changed.wait(hold, [&] { return !s.filled || r.stopping; });
      if (r.stopping)
        return;
    }
    const size_t got = std::fread(chunk_start(s), 1, chunk_size, r.in);
    const bool failed = got < chunk_size && std::ferror(r.in) != 0;
    s.size = got;
    mark_newlines(chunk_start(s), got, s.newlines.get());
    {
      std::lock_guard<std::mutex> hold(r.lock);
      s.filled = true;
      r.failed = r.failed || failed;
    }
    r.changed.notify_all();
    if (got < chunk_size)
      return;
  }
}

}  // namespace

read_ahead* start_read_ahead(std::FILE* in) {
  auto* r = new read_ahead;
  r->in = in;
  for (slot& s : r->slots) {
    s.memory.reset(new char[slot_bytes]);
    s.newlines.reset(new uint64_t[chunk_size / 64]);
    // The padding is read but never counted; give it a value all the same.
    std::memset(s.memory.get(), 0, chunk_padding);
    std::memset(s.memory.get() + slot_bytes - chunk_padding, 0, chunk_padding);
  }
  r->thread = std::thread(read_all, std::ref(*r));
  return r;
}

read_chunk next_chunk(read_ahead& r, const char* carry, size_t carry_size) {
  slot& s = r.slots[r.next];
  read_chunk c;
  c.data = chunk_start(s);
  if (r.ended) {
    // Nothing more is read: an empty chunk, with the carry before it.
    if (carry_size > 0)
      std::memmove(c.data - carry_size, carry, carry_size);
    return c;
  }
  {
    std::unique_lock<std::mutex> hold(r.lock);
    r.changed.wait(hold, [&] { return s.filled; });
  }
  if (carry_size > 0)
    std::memcpy(c.data - carry_size, carry, carry_size);
  if (r.holding) {
    slot& before = r.slots[(r.next + slot_count - 1) % slot_count];
    {
      std::lock_guard<std::mutex> hold(r.lock);
      before.filled = false;
    }
    r.changed.notify_all();
  }
  r.holding = true;
  r.ended = s.size < chunk_size;
  r.next = (r.next + 1) % slot_count;
  c.size = s.size;
  c.newlines = s.newlines.get();
  return c;
}

bool stop_read_ahead(read_ahead* r) {
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->stopping = true;
  }
  r->changed.notify_all();
  r->thread.join();
  const bool ok = !r->failed;
  delete r;
  return ok;
}
