// Memory straight from the operating system that reads as zero and costs
// nothing until it is touched: a page is mapped (and zeroed by the kernel)
// only where something is written, so that a large table of which a short
// run uses a little costs that little, and no zero-fill up front.
#ifndef SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_
#define SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_

#include <cstddef>

// size bytes of zeros, page-aligned; throws std::bad_alloc when there are none.
void* map_zero_pages(size_t size);

// Maps all of size bytes at pages (from map_zero_pages) at once, where the
// system can: for memory about to be used throughout, cheaper than a fault
// per page. Only a hint: the memory reads and writes the same either way.
void populate_zero_pages(void* pages, size_t size);

// The size bytes at pages (from map_zero_pages) as the first size of
// new_size bytes, the rest zeros; returns where they now are, pages given
// back. Where the system can, the pages are moved, not copied: the cost
// does not grow with size. Throws std::bad_alloc, pages left as they were,
// when there is no memory.
void* grow_zero_pages(void* pages, size_t size, size_t new_size);

// Gives back what map_zero_pages gave, with the same size; nullptr is ignored.
void unmap_zero_pages(void* pages, size_t size);

#endif  // SYSLOG_BURST_CHECK_READ_ZERO_PAGES_H_
