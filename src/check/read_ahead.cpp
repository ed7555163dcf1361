#include "check/read_ahead.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "check/newlines.h"

namespace {

// One being read, one being worked on, one ready: enough to keep both
// threads busy when their speeds differ from chunk to chunk.
constexpr size_t slot_count = 3;
constexpr size_t slot_bytes = chunk_padding + chunk_front + chunk_size + chunk_padding;

// The slots' memory, in static storage: set up once, zero until first used,
// and never handed back, so that starting a reader costs only its thread.
char slot_memory[slot_count][slot_bytes];
uint64_t slot_newlines[slot_count][chunk_size / 64];

struct slot {
  char* memory = nullptr;
  uint64_t* newlines = nullptr;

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
  return s.memory + chunk_padding + chunk_front;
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
    mark_newlines(chunk_start(s), got, s.newlines);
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
  for (size_t i = 0; i < slot_count; ++i) {
    r->slots[i].memory = slot_memory[i];
    r->slots[i].newlines = slot_newlines[i];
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
  c.newlines = s.newlines;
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
