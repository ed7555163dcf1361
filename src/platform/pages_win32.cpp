#include <windows.h>

#include "platform/pages.h"

void* map_pages(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Committed pages are mapped on first touch; there is nothing to ask.
void populate_pages(void*, size_t) {}

// VirtualAlloc's pages cannot be moved: the caller copies them.
void* move_pages(void*, size_t, size_t) {
  return nullptr;
}

void unmap_pages(void* pages, size_t) {
  VirtualFree(pages, 0, MEM_RELEASE);
}
