// The stack walk shared by the error recorder and the crash handler. It allocates nothing, so
// the crash handler can use it when the heap is broken.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace fero {

struct StackRange {
  std::uintptr_t limit;  // lowest committed address
  std::uintptr_t base;   // one past the highest address
};
StackRange currentStack();

// The return addresses of the frames above the one described by `start`, innermost first;
// returns how many were stored.
std::size_t walkStack(const CONTEXT& start, std::uintptr_t* returnAddresses, std::size_t max);

}  // namespace fero
