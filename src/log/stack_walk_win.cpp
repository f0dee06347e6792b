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
// thread's stack. The first frame may start right at the stack pointer: a function with a frame
// and no locals has ESP == EBP.
std::size_t walkStack(const CONTEXT& start, std::uintptr_t* returnAddresses, std::size_t max) {
  StackRange stack = currentStack();
  std::uintptr_t top = stack.base - sizeof(void*);
  std::uintptr_t previous = start.Esp;
  std::uintptr_t frame = start.Ebp;
  std::size_t count = 0;
  while (count < max && frame % 4 == 0 && (frame > previous || (count == 0 && frame == previous)) && frame < top) {
    auto* slots = reinterpret_cast<const std::uintptr_t*>(frame);
    returnAddresses[count++] = slots[1];
    previous = frame;
    frame = slots[0];
  }
  return count;
}

#endif

__attribute__((noinline)) StackFrames recordStackFrames() {
  CONTEXT context;
#if defined(__x86_64__)
  RtlCaptureContext(&context);
#else
  // On x86 the captured context describes the caller's caller, which would lose the innermost
  // frame; this function's own frame starts the walk instead, so its first entry is the return
  // address into the caller, as on x86_64.
  context.Ebp = reinterpret_cast<DWORD>(__builtin_frame_address(0));
  context.Esp = context.Ebp;
#endif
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
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed) || needed > sizeof modules) {
    return std::nullopt;
  }
  HMODULE program = GetModuleHandleW(nullptr);
  std::vector<LoadedModule> result;
  for (DWORD i = 0; i < needed / sizeof(HMODULE); ++i) {
    // Our own modules are mapped: their size is read from their headers and their name asked
    // of the loader, both in this process. (GetModuleInformation and GetModuleBaseNameW read
    // the loader's list as if from another process, which costs milliseconds per module under
    // Wine, and the list is made for every logged error.)
    const auto* base = reinterpret_cast<const std::uint8_t*>(modules[i]);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) continue;
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (headers->Signature != IMAGE_NT_SIGNATURE) continue;
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(modules[i], path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) continue;
    DWORD start = length;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
    LoadedModule module;
    module.base = reinterpret_cast<std::uintptr_t>(base);
    module.size = headers->OptionalHeader.SizeOfImage;
    module.name = fromWide(path + start, length - start);
    module.program = modules[i] == program;
    result.push_back(std::move(module));
  }
  return result;
}

}  // namespace fero
