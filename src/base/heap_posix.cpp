// Native builds: plain malloc, so the sanitizers see every block.
#include <cstdlib>
#include <new>

#include "base/heap.h"

namespace fero {

std::uint8_t* allocateBytes(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(block);
}

void releaseBytes(std::uint8_t* block) { std::free(block); }

}  // namespace fero
