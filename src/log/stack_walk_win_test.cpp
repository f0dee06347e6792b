#include "log/stack_walk.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include "base/wide.h"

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
    if (address >= module.base && address - module.base < module.size) owner = &module;
  }
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->program);
}

}  // namespace
}  // namespace fero
