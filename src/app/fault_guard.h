// Turns processor faults (access violation, division by zero, illegal instruction, ...) inside
// a guarded call into ordinary errors, so the top-level handler reports them like any other
// error instead of the process dying silently.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"

namespace fero {

class ProcessorFault : public Error {
 public:
  ProcessorFault(std::uint32_t code, std::uintptr_t address, std::u16string description);
  std::uint32_t code() const { return code_; }
  std::uintptr_t address() const { return address_; }
  int typeNumber() const override { return 8; }

 private:
  std::uint32_t code_;
  std::uintptr_t address_;
};

// Runs `body` on the calling thread; with `armed`, a processor fault raised by the body (on
// this thread) is thrown as a ProcessorFault from the faulting instruction. Unarmed, faults
// take their usual course (the crash handler).
int runWithFaultHandling(bool armed, const std::function<int()>& body);

}  // namespace fero
