// Memory straight from the operating system, on each platform: pages that
// read as zero and cost nothing until they are touched (mmap on POSIX,
// VirtualAlloc on Windows). Nothing here throws or prints. A failure
// returns a null pointer, and the caller decides what to do. One implementation is linked
// per platform, chosen by the build.
#ifndef SYSLOG_BURST_PLATFORM_PAGES_H_
#define SYSLOG_BURST_PLATFORM_PAGES_H_

#include <cstddef>

// Returns size bytes of zeros, page-aligned, or nullptr when the system
// has no memory.
void* map_pages(size_t size);

// Asks the system to map all size bytes at pages (from map_pages) now,
// where it can. It is only a hint and has no effect elsewhere.
void populate_pages(void* pages, size_t size);

// Moves the size bytes at pages (from map_pages), without copying, to the
// start of new_size bytes, the rest zeros, and returns where they now are.
// Returns nullptr, leaving pages as they were, when the system cannot move
// pages or has no memory for the move; the caller then copies them.
void* move_pages(void* pages, size_t size, size_t new_size);

// Gives back what map_pages or move_pages gave, with the same size.
void unmap_pages(void* pages, size_t size);

#endif  // SYSLOG_BURST_PLATFORM_PAGES_H_
