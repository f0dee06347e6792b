// Windows builds: the program's heap is the collector's. Every C++ object comes from it
// (uncollectable, because the C runtime keeps pointers to some of them in memory the collector
// does not scan, such as exception objects), and large byte blocks come from its pointer-free
// allocation.
#include <gc.h>

#include <cstdlib>
#include <new>

#include "base/heap.h"

namespace fero {

std::uint8_t* allocateBytes(std::size_t size) {
  void* block = GC_MALLOC_ATOMIC(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(block);
}

void releaseBytes(std::uint8_t* block) { GC_FREE(block); }

}  // namespace fero

void* operator new(std::size_t size) {
  void* p = GC_MALLOC_UNCOLLECTABLE(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return GC_MALLOC_UNCOLLECTABLE(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return GC_MALLOC_UNCOLLECTABLE(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { GC_FREE(p); }
void operator delete[](void* p) noexcept { GC_FREE(p); }
void operator delete(void* p, std::size_t) noexcept { GC_FREE(p); }
void operator delete[](void* p, std::size_t) noexcept { GC_FREE(p); }
