#include "log/stack_walk.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

#include "base/wide.h"
#include "log/stack_walk_win.h"

namespace fero {

StackRange currentStack() {
  auto* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
  return {reinterpret_cast<std::uintptr_t>(tib->StackLimit), reinterpret_cast<std::uintptr_t>(tib->StackBase)};
}

#if defined(__x86_64__)

// The 64-bit build keeps no chain of saved frame pointers (the frame register points into the
// middle of the frame), so its frames are found through the unwind tables instead.
std::size_t walkStack(const CONTEXT& start, std::uintptr_t* returnAddresses, std::size_t max) {
  CONTEXT context = start;
  StackRange stack = currentStack();
  std::size_t count = 0;
  while (count < max) {
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {
      // A leaf function: the return address is on top of the stack.
      if (context.Rsp < stack.limit || context.Rsp + 8 > stack.base) break;
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
    } else {
      void* handlerData = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                       nullptr);
    }
    if (context.Rip == 0 || context.Rsp < stack.limit || context.Rsp >= stack.base) break;
    returnAddresses[count++] = context.Rip;
  }
  return count;
}

#else

// Follows the saved frame pointers while each frame lies above the previous one and inside the
// thread's stack.
std::size_t walkStack(const CONTEXT& start, std::uintptr_t* returnAddresses, std::size_t max) {
  StackRange stack = currentStack();
  std::uintptr_t top = stack.base - sizeof(void*);
  std::uintptr_t previous = start.Esp;
  std::uintptr_t frame = start.Ebp;
  std::size_t count = 0;
  while (count < max && frame % 4 == 0 && frame > previous && frame < top) {
    auto* slots = reinterpret_cast<const std::uintptr_t*>(frame);
    returnAddresses[count++] = slots[1];
    previous = frame;
    frame = slots[0];
  }
  return count;
}

#endif

StackFrames recordStackFrames() {
  CONTEXT context;
  RtlCaptureContext(&context);
  std::vector<std::uintptr_t> addresses(kMaxRecordedFrames);
  addresses.resize(walkStack(context, addresses.data(), addresses.size()));
  for (std::uintptr_t& address : addresses) {
    if (address != 0) --address;
  }
  return addresses;
}

ModuleList loadedModules() {
  constexpr DWORD kMaxModules = 200;
  HMODULE modules[kMaxModules];
  DWORD needed = 0;
  HANDLE process = GetCurrentProcess();
  if (!EnumProcessModules(process, modules, sizeof modules, &needed) || needed > sizeof modules) return std::nullopt;
  HMODULE program = GetModuleHandleW(nullptr);
  std::vector<LoadedModule> result;
  for (DWORD i = 0; i < needed / sizeof(HMODULE); ++i) {
    MODULEINFO info;
    if (!GetModuleInformation(process, modules[i], &info, sizeof info)) continue;
    wchar_t name[MAX_PATH];
    DWORD length = GetModuleBaseNameW(process, modules[i], name, MAX_PATH);
    LoadedModule module;
    module.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
    module.size = info.SizeOfImage;
    module.name = fromWide(name, length);
    module.program = modules[i] == program;
    result.push_back(std::move(module));
  }
  return result;
}

}  // namespace fero
