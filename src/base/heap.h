// Large pointer-free blocks (payload bytes, file contents) come from the collector's
// pointer-free allocation in the Windows builds, so the collector never scans them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fero {

// Returns a block of at least `size` bytes (contents undefined), or throws std::bad_alloc.
std::uint8_t* allocateBytes(std::size_t size);
// Gives a block back early; the collector would reclaim it anyway once unreachable.
void releaseBytes(std::uint8_t* block);

}  // namespace fero
