#include "check/read/zero_pages.h"

#include <cstring>
#include <new>

#include "platform/pages.h"

void* map_zero_pages(size_t size) {
  void* pages = map_pages(size);
  if (pages == nullptr)
    throw std::bad_alloc();
  return pages;
}

void populate_zero_pages(void* pages, size_t size) {
  populate_pages(pages, size);
}

void* grow_zero_pages(void* pages, size_t size, size_t new_size) {
  if (void* moved = move_pages(pages, size, new_size))
    return moved;
  void* grown = map_zero_pages(new_size);
  std::memcpy(grown, pages, size);
  unmap_pages(pages, size);
  return grown;
}

void unmap_zero_pages(void* pages, size_t size) {
  if (pages != nullptr)
    unmap_pages(pages, size);
}
