// Stack frames of the running program: the recorder that fills the frames of every new error,
// and the list of loaded modules that stack traces print names from (Windows builds).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "log/log_format.h"

namespace fero {

// At most this many frames are recorded per error.
inline constexpr std::size_t kMaxRecordedFrames = 4095;

// The return addresses (minus 1) of the calling function's callers, innermost first.
StackFrames recordStackFrames();

// The process's modules (at most 200), the program's own marked; absent when there are more
// or the list can't be read.
ModuleList loadedModules();

}  // namespace fero
