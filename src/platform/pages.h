// Memory straight from the operating system, on each platform: pages that
// read as zero and cost nothing until they are touched (mmap on POSIX,
// VirtualAlloc on Windows). Nothing here throws or prints: a failure is a
// null pointer, for the caller to decide on. One implementation is linked
// per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_PAGES_H_
#define SYSLOG_BURST_PLATFORM_PAGES_H_

#include <cstddef>

// size bytes of zeros, page-aligned; nullptr when the system has none.
void* map_pages(size_t size);

// Asks the system to map all of size bytes at pages (from map_pages) now,
// where it can; a hint only, without effect elsewhere.
void populate_pages(void* pages, size_t size);

// The size bytes at pages (from map_pages) moved, without copying, to the
// start of new_size bytes, the rest zeros; returns where they now are.
// nullptr, pages left as they were, where the system cannot move pages or
// has no memory for the move: the caller copies them then.
void* move_pages(void* pages, size_t size, size_t new_size);

// Gives back what map_pages or move_pages gave, with the same size.
void unmap_pages(void* pages, size_t size);

#endif  // SYSLOG_BURST_PLATFORM_PAGES_H_
