#include "app/fault_guard.h"

#include <windows.h>

#include "base/values.h"

namespace fero {

namespace {

// The guarded region: one thread, possibly nested.
DWORD gGuardedThread = 0;
int gGuardDepth = 0;
PVOID gHandler = nullptr;

// The fault being turned into an error; written by the handler, read by raiseFault.
DWORD gFaultCode = 0;
std::uintptr_t gFaultAddress = 0;
ULONG_PTR gAccessKind = 0;
ULONG_PTR gAccessAddress = 0;
bool gHasAccessInfo = false;

bool isProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      // A stack overflow leaves no stack to throw on; breakpoints and the runtime's own
      // exceptions are not faults.
      return false;
  }
}

std::u16string faultName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return u"access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return u"integer division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return u"illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
      return u"privileged instruction";
    case EXCEPTION_IN_PAGE_ERROR:
      return u"page error";
    default:
      return u"processor fault";
  }
}

std::u16string hex(std::uintptr_t value) { return u"0x" + toHex(static_cast<std::int64_t>(value)); }

// Entered as if the faulting instruction had called it, so unwinding continues through the
// faulting function's frame and its cleanups run.
[[noreturn]] __attribute__((used, noinline, force_align_arg_pointer)) void raiseFault() {
  std::u16string description = faultName(gFaultCode) + u" (" + hex(gFaultCode) + u") at " + hex(gFaultAddress);
  if (gHasAccessInfo) {
    description += (gAccessKind == 1 ? u" writing " : gAccessKind == 8 ? u" executing " : u" reading ") + hex(gAccessAddress);
  }
  throw ProcessorFault(gFaultCode, gFaultAddress, description);
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  if (gGuardDepth == 0 || GetCurrentThreadId() != gGuardedThread) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (!isProcessorFault(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  gFaultCode = record->ExceptionCode;
  gFaultAddress = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
  gHasAccessInfo = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
  if (gHasAccessInfo) {
    gAccessKind = record->ExceptionInformation[0];
    gAccessAddress = record->ExceptionInformation[1];
  }
  CONTEXT* context = info->ContextRecord;
#ifdef _WIN64
  context->Rsp -= sizeof(DWORD64);
  *reinterpret_cast<DWORD64*>(context->Rsp) = context->Rip;
  context->Rip = reinterpret_cast<DWORD64>(&raiseFault);
#else
  context->Esp -= sizeof(DWORD);
  *reinterpret_cast<DWORD*>(context->Esp) = context->Eip;
  context->Eip = reinterpret_cast<DWORD>(&raiseFault);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

struct GuardScope {
  DWORD previousThread;
  GuardScope() : previousThread(gGuardedThread) {
    if (gHandler == nullptr) gHandler = AddVectoredExceptionHandler(1, onException);
    gGuardedThread = GetCurrentThreadId();
    ++gGuardDepth;
  }
  ~GuardScope() {
    --gGuardDepth;
    gGuardedThread = previousThread;
  }
};

}  // namespace

ProcessorFault::ProcessorFault(std::uint32_t code, std::uintptr_t address, std::u16string description)
    : Error(std::move(description)), code_(code), address_(address) {}

int runWithFaultHandling(bool armed, const std::function<int()>& body) {
  if (!armed) return body();
  GuardScope scope;
  return body();
}

}  // namespace fero
