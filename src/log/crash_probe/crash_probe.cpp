// A program that starts like the installer (collector, logger, crash handler) and then fails on
// purpose in the way named by its argument, for the crash handler's tests:
//   av        writes through a null pointer
//   error     lets an error of the program's own kind escape
//   gcpanic   calls the collector's fatal-error hook as the collector does when it gives up
//   gclong    the same with a 300-character message
//   guard-framed, guard-leaf, guard-memcpy, guard-nullcall, guard-unmapped
//             a processor fault inside the fault guard, as the installer runs its install
//             sequence: in a function of the program with a frame, in one without (a leaf that
//             leaves the stack as the call left it), in the C runtime's memcpy, in a call through
//             a null pointer and in a call to an address where nothing is mapped. Exits 4 when the
//             fault came back as an error.
//   policy    exits with the process's user-mode exception policy flags once the crash handler
//             is installed, or 200 where Windows has no such policy
// With FEROVANE_LOG containing "nohandler" the handler stays unarmed, as in the installer.
#include <gc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "app/fault_guard.h"
#include "base/error.h"
#include "log/crash_handler.h"
#include "log/logging.h"

namespace {

__attribute__((noinline)) void failWith(const std::string& mode) {
  if (mode == "av") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (mode == "error") {
    throw fero::InstallerError(u"Escaped on purpose \u00e4");
  } else if (mode == "gcpanic") {
    GC_get_abort_func()("Simulated collector panic");
  } else if (mode == "gclong") {
    GC_get_abort_func()(std::string(300, 'x').c_str());
  }
}

volatile int* volatile gNowhere = nullptr;
using Copy = void* (*)(void*, const void*, std::size_t);
Copy volatile gCopy = std::memcpy;
using Function = int (*)();

__attribute__((noinline)) int faultInFramedFunction() {
  volatile int local = 1;
  return *gNowhere + local;
}

__attribute__((noinline, optimize("O2", "omit-frame-pointer"))) int faultInLeaf() { return *gNowhere; }

__attribute__((noinline)) int faultInMemcpy() {
  char buffer[64];
  gCopy(buffer, const_cast<int*>(gNowhere), sizeof buffer);
  return buffer[0];
}

__attribute__((noinline)) int callNull() {
  Function volatile function = nullptr;
  return function();
}

__attribute__((noinline)) int callUnmapped() {
  void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  VirtualFree(page, 0, MEM_RELEASE);
  Function volatile function = reinterpret_cast<Function>(page);
  return function();
}

int guarded(const std::string& mode) {
  Function body = mode == "guard-framed"     ? faultInFramedFunction
                  : mode == "guard-leaf"     ? faultInLeaf
                  : mode == "guard-memcpy"   ? faultInMemcpy
                  : mode == "guard-nullcall" ? callNull
                  : mode == "guard-unmapped" ? callUnmapped
                                             : nullptr;
  if (body == nullptr) return 3;
  try {
    fero::runWithFaultHandling(true, body);
  } catch (const fero::ProcessorFault&) {
    return 4;
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  GC_INIT();
  fero::startLogging();
  fero::installCrashHandler();
  const char* settings = std::getenv("FEROVANE_LOG");
  if (settings == nullptr || std::strstr(settings, "nohandler") == nullptr) fero::armCrashHandler();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode.rfind("guard-", 0) == 0) return guarded(mode);
  if (mode == "policy") {
    using GetPolicy = BOOL(WINAPI*)(LPDWORD);
    auto get = reinterpret_cast<GetPolicy>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessUserModeExceptionPolicy")));
    DWORD flags = 0;
    return get != nullptr && get(&flags) ? static_cast<int>(flags) : 200;
  }
  failWith(mode);
  return 3;
}
