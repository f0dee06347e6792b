/*
 * Tests the Windows stack helpers. loadedModules is checked against the system's own module
 * information and against a known code address of the program. recordStackFrames is checked
 * against the function that called it. On builds other than x86-64, walkStack is run over a frame
 * chain built by hand on this thread's stack.
 */
#include "log/stack_walk.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include "base/wide.h"
#include "log/stack_walk_win.h"

namespace fero {
namespace {

TEST(LoadedModulesTest, AgreeWithTheSystemsModuleInformation) {
  ModuleList modules = loadedModules();
  ASSERT_TRUE(modules);
  const HMODULE program = GetModuleHandleW(nullptr);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  int programs = 0;
  bool sawKernel = false;
  for (const LoadedModule& module : *modules) {
    const auto handle = reinterpret_cast<HMODULE>(module.base);
    MODULEINFO info;
    ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), handle, &info, sizeof info));
    EXPECT_EQ(module.size, info.SizeOfImage);
    wchar_t name[MAX_PATH];
    DWORD length = GetModuleBaseNameW(GetCurrentProcess(), handle, name, MAX_PATH);
    EXPECT_EQ(module.name, fromWide(name, length));
    // Exactly one listed module may be the program: the one whose handle equals
    // GetModuleHandleW(nullptr). kernel32.dll must be listed as well.
    EXPECT_EQ(module.program, handle == program);
    programs += module.program ? 1 : 0;
    sawKernel = sawKernel || handle == kernel;
  }
  EXPECT_EQ(programs, 1);
  EXPECT_TRUE(sawKernel);
}

TEST(LoadedModulesTest, ACodeAddressOfTheProgramLiesInTheProgram) {
  ModuleList modules = loadedModules();
  ASSERT_TRUE(modules);
  const auto address = reinterpret_cast<std::uintptr_t>(&loadedModules);
  const LoadedModule* owner = nullptr;
  for (const LoadedModule& module : *modules) {
    // Tests base <= address < base + size as a difference, so base + size is never formed.
    if (address >= module.base && address - module.base < module.size) owner = &module;
  }
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->program);
}

// Kept out of line so that the first recorded return address falls inside this function's own
// code, which the test below bounds from its start.
__attribute__((noinline)) StackFrames recordHere() {
  StackFrames frames = recordStackFrames();
  asm volatile("");  // the call above is not the last instruction
  return frames;
}

TEST(StackWalkTest, FirstRecordedFrameIsTheCaller) {
  StackFrames frames = recordHere();
  ASSERT_TRUE(frames);
  ASSERT_FALSE(frames->empty());
  const auto start = reinterpret_cast<std::uintptr_t>(&recordHere);
  EXPECT_GE(frames->front(), start);
  // Assumes that recordHere's code spans fewer than 0x200 bytes from its entry point.
  EXPECT_LT(frames->front(), start + 0x200) << "the first frame is not inside the function that recorded it";
}

#if !defined(__x86_64__)
TEST(StackWalkTest, AFrameThatStartsAtTheStackPointerIsWalked) {
  // Two saved frames on this thread's stack, the first right at the stack pointer (a function
  // with a frame and no locals): each holds the caller's frame and the return address.
  volatile std::uintptr_t slots[4];
  // slots[0] is the saved frame pointer and points at the caller's frame in slots[2]. slots[2]
  // holds 0, and the test expects the walk to stop there after the two return addresses.
  slots[0] = reinterpret_cast<std::uintptr_t>(&slots[2]);
  slots[1] = 0x1234;
  slots[2] = 0;
  slots[3] = 0x5678;
  CONTEXT context = {};
  context.Esp = context.Ebp = reinterpret_cast<DWORD>(&slots[0]);
  std::uintptr_t addresses[8];
  ASSERT_EQ(walkStack(context, addresses, 8), 2u);
  EXPECT_EQ(addresses[0], 0x1234u);
  EXPECT_EQ(addresses[1], 0x5678u);
}
#endif

}  // namespace
}  // namespace fero
