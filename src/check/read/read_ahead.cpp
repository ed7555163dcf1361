#include "check/read/read_ahead.h"

#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "check/read/newlines.h"
#include "check/read/zero_pages.h"
#include "platform/processors.h"

namespace {

// Three slots: one being read, one being worked on and one ready. That is
// enough to keep both threads busy when their speeds vary from chunk to
// chunk.
constexpr size_t slot_count = 3;
constexpr size_t slot_bytes = chunk_padding + chunk_front + chunk_size + chunk_padding;

// How many lines get values between two checks of whether there is
// reading to do or the chunk was taken.
constexpr size_t classify_step = 256;

// Each slot's memory is one block: the chunk with its front and padding,
// its newline bits and its lines' values. All the slots of a reader lie in
// one mapping of zero pages of its own, so readers share nothing and a
// page costs memory only once it is used.
constexpr size_t newline_words = chunk_size / 64;
constexpr size_t slot_block =
    slot_bytes + newline_words * sizeof(uint64_t) + classified_lines * sizeof(int64_t);
static_assert(slot_bytes % alignof(uint64_t) == 0, "the newline bits follow the chunk aligned");

struct slot {
  char* memory = nullptr;
  uint64_t* newlines = nullptr;
  int64_t* values = nullptr;
  size_t size = 0;
  bool filled = false;  // under the lock
  // Published by the reading thread as it goes (release), read by the
  // caller (acquire): values[1 .. classified - 1] are set.
  std::atomic<size_t> classified{0};
  // Set by the caller when it takes the chunk, after which no more values
  // are needed.
  std::atomic<bool> taken{false};
  // Owned by the reading thread: how far it has classified the chunk.
  size_t word = 0;       // in newlines
  uint64_t pending = 0;  // the bits of newlines[word] not yet walked
  size_t line = 0;
  size_t start = 0;
  bool classify_done = true;
};

}  // namespace

struct read_ahead {
  std::FILE* in = nullptr;
  // The slots' memory: slot_count blocks of slot_block bytes.
  char* memory = nullptr;
  line_classifier classify = nullptr;
  const void* context = nullptr;
  slot slots[slot_count];
  std::mutex lock;
  std::condition_variable changed;
  bool stopping = false;
  bool failed = false;
  size_t next = 0;       // the slot the caller takes next
  bool holding = false;  // whether the caller holds the slot before it
  bool ended = false;    // whether the caller has had the last chunk
  // Whether a reading thread runs. Without one, next_chunk reads.
  bool own_thread = true;
  std::thread thread;
};

namespace {

char* chunk_start(slot& s) {
  return s.memory + chunk_padding + chunk_front;
}

// Gives values to up to classify_step more lines of the chunk. Returns
// false when there are no more to do.
bool classify_some(const read_ahead& r, slot& s) {
  if (s.classify_done || s.taken.load(std::memory_order_relaxed)) {
    s.classify_done = true;
    return false;
  }
  const char* data = chunk_start(s);
  const size_t words = (s.size + 63) / 64;
  const size_t stop = s.line + classify_step;
  while (s.word < words) {
    if (s.pending == 0) {
      if (++s.word < words)
        s.pending = s.newlines[s.word];
      continue;
    }
    const size_t newline = 64 * s.word + static_cast<size_t>(std::countr_zero(s.pending));
    s.pending &= s.pending - 1;
    if (s.line > 0) {
      s.values[s.line] = r.classify(std::string_view(data + s.start, newline - s.start), r.context);
    }
    s.start = newline + 1;
    if (++s.line == stop || s.line == classified_lines) {
      s.classified.store(s.line, std::memory_order_release);
      s.classify_done = s.line == classified_lines;
      return !s.classify_done;
    }
  }
  s.classified.store(s.line, std::memory_order_release);
  s.classify_done = true;
  return false;
}

// Reads the next chunk into s and finds its newlines. Returns its size.
size_t fill_slot(const read_ahead& r, slot& s) {
  const size_t got = std::fread(chunk_start(s), 1, chunk_size, r.in);
  s.size = got;
  mark_newlines(chunk_start(s), got, s.newlines);
  s.classified.store(0, std::memory_order_relaxed);
  s.taken.store(false, std::memory_order_relaxed);
  s.word = 0;
  s.pending = got > 0 ? s.newlines[0] : 0;
  s.line = 0;
  s.start = 0;
  s.classify_done = r.classify == nullptr;
  return got;
}

// The reading thread's loop. Reading comes first: a chunk is read as soon
// as a slot is free. Values are worked out only while waiting for a slot,
// for the oldest chunk the caller has not yet taken.
void read_all(read_ahead& r) {
  uint64_t read = 0;      // chunks read; the next goes to slot read % slot_count
  uint64_t classify = 0;  // the oldest chunk that may want values
  bool at_end = false;
  for (;;) {
    while (classify < read && r.slots[classify % slot_count].classify_done)
      ++classify;
    const bool has_work = classify < read;
    slot& s = r.slots[read % slot_count];
    bool can_fill = false;
    {
      std::unique_lock<std::mutex> hold(r.lock);
      r.changed.wait(hold,
                     [&] { return r.stopping || (!at_end && !s.filled) || has_work || at_end; });
      if (r.stopping || (at_end && !has_work))
        return;
      can_fill = !at_end && !s.filled;
    }
    if (can_fill) {
      const size_t got = fill_slot(r, s);
      const bool failed = got < chunk_size && std::ferror(r.in) != 0;
      {
        std::lock_guard<std::mutex> hold(r.lock);
        s.filled = true;
        r.failed = r.failed || failed;
      }
      r.changed.notify_all();
      ++read;
      at_end = got < chunk_size;
      // The slot just filled held the chunk slot_count before, which is now
      // gone.
      if (read > slot_count && classify < read - slot_count)
        classify = read - slot_count;
      continue;
    }
    if (!classify_some(r, r.slots[classify % slot_count]))
      ++classify;
  }
}

// next_chunk without a reading thread. The chunk is read here and no line
// gets a value; the caller works them all out.
read_chunk read_chunk_here(read_ahead& r, const char* carry, size_t carry_size) {
  slot& s = r.slots[r.next];
  read_chunk c;
  c.data = chunk_start(s);
  // carry lies in the slot before, untouched by this read.
  if (carry_size > 0)
    std::memmove(c.data - carry_size, carry, carry_size);
  if (r.ended)
    return c;
  const size_t got = fill_slot(r, s);
  r.failed = r.failed || (got < chunk_size && std::ferror(r.in) != 0);
  r.ended = got < chunk_size;
  r.next = (r.next + 1) % slot_count;
  c.size = got;
  c.newlines = s.newlines;
  c.values = s.values;
  c.classified = &s.classified;
  return c;
}

}  // namespace

bool reading_thread_helps() {
  return usable_processors() != 1;
}

read_ahead* start_read_ahead(std::FILE* in, line_classifier classify, const void* context,
                             bool own_thread) {
  auto* r = new read_ahead;
  r->own_thread = own_thread;
  r->in = in;
  r->classify = classify;
  r->context = context;
  r->memory = static_cast<char*>(map_zero_pages(slot_count * slot_block));
  for (size_t i = 0; i < slot_count; ++i) {
    char* block = r->memory + i * slot_block;
    r->slots[i].memory = block;
    r->slots[i].newlines = reinterpret_cast<uint64_t*>(block + slot_bytes);
    r->slots[i].values =
        reinterpret_cast<int64_t*>(block + slot_bytes + newline_words * sizeof(uint64_t));
  }
  if (own_thread)
    r->thread = std::thread(read_all, std::ref(*r));
  return r;
}

read_chunk next_chunk(read_ahead& r, const char* carry, size_t carry_size) {
  if (!r.own_thread)
    return read_chunk_here(r, carry, carry_size);
  slot& s = r.slots[r.next];
  read_chunk c;
  c.data = chunk_start(s);
  if (r.ended) {
    // Nothing more was read: give an empty chunk, with the carry before it.
    if (carry_size > 0)
      std::memmove(c.data - carry_size, carry, carry_size);
    return c;
  }
  {
    std::unique_lock<std::mutex> hold(r.lock);
    r.changed.wait(hold, [&] { return s.filled; });
  }
  s.taken.store(true, std::memory_order_relaxed);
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
  c.values = s.values;
  c.classified = &s.classified;
  return c;
}

bool stop_read_ahead(read_ahead* r) {
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->stopping = true;
  }
  r->changed.notify_all();
  if (r->thread.joinable())
    r->thread.join();
  const bool ok = !r->failed;
  unmap_zero_pages(r->memory, slot_count * slot_block);
  delete r;
  return ok;
}
