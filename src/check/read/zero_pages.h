// Memory straight from the operating system that reads as zero and costs
// nothing until it is touched. A page is mapped, and zeroed by the kernel,
// only where something is written. So a large table of which a short run
// uses a little costs only that little, with no zero-fill up front.
#ifndef SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_
#define SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_

#include <cstddef>

// Returns size bytes of zeros, page-aligned. Throws std::bad_alloc when
// the memory cannot be had.
void* map_zero_pages(size_t size);

// Maps all size bytes at pages (from map_zero_pages) at once, where the
// system can. For memory about to be used throughout, this is cheaper than
// a fault per page. It is only a hint: the memory reads and writes the
// same either way.
void populate_zero_pages(void* pages, size_t size);

// Grows the size bytes at pages (from map_zero_pages) to new_size bytes,
// the rest zeros, and returns where they now are; pages is given back.
// Where the system can, the pages are moved, not copied, so the cost does
// not grow with size. Throws std::bad_alloc, leaving pages as they were,
// when there is no memory.
void* grow_zero_pages(void* pages, size_t size, size_t new_size);

// Gives back what map_zero_pages gave, with the same size. nullptr is
// ignored.
void unmap_zero_pages(void* pages, size_t size);

#endif  // SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_
