#include <sys/mman.h>

#include "platform/pages.h"

// This does not use calloc: once a block of this size has been freed,
// glibc may serve the next one from its heap and zero-fill all of it at
// once.
void* map_pages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void populate_pages(void* pages, size_t size) {
#if defined(MADV_POPULATE_WRITE)
  // Linux 5.14 on; an older kernel says EINVAL, and the pages fault in as used.
  madvise(pages, size, MADV_POPULATE_WRITE);
#else
  (void)pages;
  (void)size;
#endif
}

// ThreadSanitizer follows mmap and munmap but not mremap. Pages moved by
// mremap keep the shadow of what was mapped at their new place before, and
// two threads' tallies then look like one memory raced on. So its builds
// copy instead.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
void* move_pages(void* pages, size_t size, size_t new_size) {
  void* moved = mremap(pages, size, new_size, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}
#else
void* move_pages(void*, size_t, size_t) {
  return nullptr;
}
#endif

void unmap_pages(void* pages, size_t size) {
  munmap(pages, size);
}
