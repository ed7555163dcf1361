#include "check/read/zero_pages.h"

#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// Not calloc: once a block of this size has been freed, glibc may serve the
// next from its heap, and zero-fill all of it at once there.
void* map_zero_pages(size_t size) {
#ifdef _WIN32
  void* pages = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr)
    throw std::bad_alloc();
#else
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    throw std::bad_alloc();
#endif
  return pages;
}

void populate_zero_pages(void* pages, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  // Linux 5.14 on; an older kernel says EINVAL, and the pages fault in as used.
  madvise(pages, size, MADV_POPULATE_WRITE);
#else
  (void)pages;
  (void)size;
#endif
}

// ThreadSanitizer follows mmap and munmap but not mremap: pages moved there
// keep the shadow of what was mapped at their new place before, and two
// threads' tallies then look like one memory raced on. Its builds copy.
#if defined(__SANITIZE_THREAD__)
#define SYSLOG_BURST_MOVE_PAGES 0
#elif defined(__linux__)
#define SYSLOG_BURST_MOVE_PAGES 1
#else
#define SYSLOG_BURST_MOVE_PAGES 0
#endif

void* grow_zero_pages(void* pages, size_t size, size_t new_size) {
#if SYSLOG_BURST_MOVE_PAGES
  void* grown = mremap(pages, size, new_size, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED)
    throw std::bad_alloc();
  return grown;
#else
  void* grown = map_zero_pages(new_size);
  std::memcpy(grown, pages, size);
  unmap_zero_pages(pages, size);
  return grown;
#endif
}

void unmap_zero_pages(void* pages, size_t size) {
  if (pages == nullptr)
    return;
#ifdef _WIN32
  (void)size;
  VirtualFree(pages, 0, MEM_RELEASE);
#else
  munmap(pages, size);
#endif
}
