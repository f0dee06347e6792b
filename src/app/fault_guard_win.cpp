#include "app/fault_guard.h"

#include <windows.h>

#include <exception>

#include "base/values.h"

namespace fero {

namespace {

// The guarded region: one thread, possibly nested.
DWORD gGuardedThread = 0;
int gGuardDepth = 0;
PVOID gHandler = nullptr;

// The fault being turned into an error; written by the handler, read by the function that throws it.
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

std::u16string hex(std::uintptr_t value) { return concat({"0x", toHex(static_cast<std::int64_t>(value))}); }

// Set from the redirection until the error is thrown: a fault in between is not turned into a
// second error (it would redirect again and again).
volatile bool gRedirecting = false;

}  // namespace

// Entered as if the faulting instruction had called it, so unwinding continues through the
// faulting function's frame and its cleanups run.
extern "C" [[noreturn]] __attribute__((used, noinline, force_align_arg_pointer)) void feroRaiseProcessorFault() {
  std::u16string description = concat({faultName(gFaultCode), " (", hex(gFaultCode), ") at ", hex(gFaultAddress)});
  if (gHasAccessInfo) {
    description += (gAccessKind == 1 ? u" writing " : gAccessKind == 8 ? u" executing " : u" reading ") + hex(gAccessAddress);
  }
  ProcessorFault fault(gFaultCode, gFaultAddress, description);
  gRedirecting = false;
  throw fault;
}

#if defined(__x86_64__)
// The faulting instruction's stack may be aligned for a call or not (a leaf function that pushed
// nothing), and the thrown error needs the alignment of a call. So the fault "calls" this
// trampoline, which keeps the faulting frame's stack pointer in its frame register, as its unwind
// data says, aligns the stack and calls on.
asm(R"(
  .text
  .p2align 4
  .globl feroProcessorFaultTrampoline
  .def feroProcessorFaultTrampoline; .scl 2; .type 32; .endef
  .seh_proc feroProcessorFaultTrampoline
feroProcessorFaultTrampoline:
  pushq %rbp
  .seh_pushreg %rbp
  movq %rsp, %rbp
  .seh_setframe %rbp, 0
  .seh_endprologue
  andq $-16, %rsp
  subq $32, %rsp
  call feroRaiseProcessorFault
  int3
  .seh_endproc
)");
extern "C" void feroProcessorFaultTrampoline();
#else
// The frames of DWARF-described code are looked up with the unwinder's own table.
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);
#endif

namespace {

// This program's own image.
std::uintptr_t gImageBase = 0;
std::uintptr_t gImageSize = 0;

void findOwnImage() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&findOwnImage), &module)) {
    return;
  }
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  gImageSize = headers->OptionalHeader.SizeOfImage;
  gImageBase = reinterpret_cast<std::uintptr_t>(base);
}

// Only a fault in this program's own code, described by its unwind tables, can be unwound as an
// error. Anywhere else (system libraries, the C runtime, a call to a null or unmapped address)
// the unwinder cannot pass the faulting frame, or the frame belongs to code that handles its own
// faults: those take their usual course, to the crash handler.
bool isOwnCode(std::uintptr_t address) {
  if (address < gImageBase || address - gImageBase >= gImageSize) return false;
#if defined(__x86_64__)
  DWORD64 imageBase = 0;
  return RtlLookupFunctionEntry(address, &imageBase, nullptr) != nullptr;
#else
  dwarf_eh_bases bases;
  return _Unwind_Find_FDE(reinterpret_cast<void*>(address), &bases) != nullptr;
#endif
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  if (gGuardDepth == 0 || GetCurrentThreadId() != gGuardedThread) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (!isProcessorFault(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  // A fault while an error is being raised or unwound cannot become another error.
  if (gRedirecting || std::uncaught_exceptions() > 0) return EXCEPTION_CONTINUE_SEARCH;
  if (!isOwnCode(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress))) return EXCEPTION_CONTINUE_SEARCH;
  gFaultCode = record->ExceptionCode;
  gFaultAddress = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
  gHasAccessInfo = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
  if (gHasAccessInfo) {
    gAccessKind = record->ExceptionInformation[0];
    gAccessAddress = record->ExceptionInformation[1];
  }
  gRedirecting = true;
  CONTEXT* context = info->ContextRecord;
#ifdef _WIN64
  context->Rsp -= sizeof(DWORD64);
  *reinterpret_cast<DWORD64*>(context->Rsp) = context->Rip;
  context->Rip = reinterpret_cast<DWORD64>(&feroProcessorFaultTrampoline);
#else
  context->Esp -= sizeof(DWORD);
  *reinterpret_cast<DWORD*>(context->Esp) = context->Eip;
  context->Eip = reinterpret_cast<DWORD>(&feroRaiseProcessorFault);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

struct GuardScope {
  DWORD previousThread;
  GuardScope() : previousThread(gGuardedThread) {
    if (gHandler == nullptr) {
      findOwnImage();
      gHandler = AddVectoredExceptionHandler(1, onException);
    }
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
