/*
 * Replaces global operator new and delete so that, between start and stop, the largest single
 * request is recorded. Memory comes from malloc and free, and a zero-byte request gets one byte so
 * it still returns a pointer.
 */
#include "allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {
bool watching = false;
size_t largest = 0;
}  // namespace

namespace allocation_watch {

void start() {
  largest = 0;
  watching = true;
}

size_t stop() {
  watching = false;
  return largest;
}

}  // namespace allocation_watch

void* operator new(size_t size) {
  if (watching && size > largest) largest = size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
