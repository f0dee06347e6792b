/*
 * Checks the process helpers against a real child program, fero_test_child.exe, found next to the
 * test executable. Each test builds a command line with childCommand, starts it through
 * startProcess and reads the outcome from the child's exit code, so the child's modes (exit,
 * sleep, env, cwd) carry every check. Tests that start sleeping children end them themselves.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/error.h"
#include "base/file_path.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "process/process.h"

namespace fero {
namespace {

// fero_test_child.exe sits next to the test program.
std::u16string childPath() {
  // parent() is dereferenced without a check, so the test's path must have a containing folder.
  return FilePath::parse(ownExecutablePath()).parent()->join(u"fero_test_child.exe").text();
}

std::u16string childCommand(std::initializer_list<std::u16string> arguments) {
  // Each element goes through quoteArgument and is separated by one space, and the child splits
  // the line back with CommandLineToArgvW.
  std::u16string line = quoteArgument(childPath());
  for (const std::u16string& argument : arguments) line += u" " + quoteArgument(argument);
  return line;
}

ProcessStart startChild(std::initializer_list<std::u16string> arguments) {
  std::optional<ProcessStart> started =
      startProcess(std::nullopt, childCommand(arguments), std::nullopt, std::nullopt, false, true, nullptr);
  // wantHandles is true, so an empty result breaks the contract and is raised to stop the test.
  if (!started) throw std::runtime_error("no handles");
  return std::move(*started);
}

std::int32_t runChild(std::initializer_list<std::u16string> arguments) {
  ProcessStart child = startChild(arguments);
  waitForObject(child.process.get(), INFINITE);
  return getExitCode(child.process.get());
}

// GetHandleInformation fails on a closed handle, which is how the tests see that handles were
// released.
bool isOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(ProcessTest, ExitCodesComeBackWhole) {
  // The list holds values above 16 bits and negative ones; -1073741819 is 0xC0000005 read as
  // int32, which shows that all 32 bits survive the cast.
  const std::int32_t codes[] = {0, 1, 100, 201, 501, 127, 65536 + 44, -1, -1073741819};
  for (std::int32_t code : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(runChild({u"exit", fromAscii(std::to_string(code))}), code);
  }
}

TEST(ProcessTest, HandlesAreReturnedOnlyWhenAskedFor) {
  // With wantHandles false the child still runs, but nothing is returned.
  EXPECT_FALSE(startProcess(std::nullopt, childCommand({u"exit", u"0"}), std::nullopt, std::nullopt, false, false,
                            nullptr)
                   .has_value());

  std::optional<ProcessStart> some =
      startProcess(childPath(), childCommand({u"exit", u"3"}), std::nullopt, std::nullopt, false, true, nullptr);
  ASSERT_TRUE(some.has_value());
  HANDLE process = some->process.get();
  HANDLE thread = some->thread.get();
  EXPECT_TRUE(isOpen(process));
  EXPECT_TRUE(isOpen(thread));
  waitForObject(process, INFINITE);
  EXPECT_EQ(getExitCode(process), 3);
  // Resetting the optional destroys the ProcessStart, which must close both handles.
  some.reset();
  EXPECT_FALSE(isOpen(process));
  EXPECT_FALSE(isOpen(thread));
}

TEST(ProcessTest, AFailedStartRaises) {
  try {
    // No application is given, so the command line's first token names the program, and a missing
    // file must raise with a not-found code.
    startProcess(std::nullopt, u"C:\\no\\such\\program.exe", std::nullopt, std::nullopt, false, true, nullptr);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_TRUE(error.code() == ERROR_FILE_NOT_FOUND || error.code() == ERROR_PATH_NOT_FOUND) << error.code();
  }
}

TEST(ProcessTest, EnvironmentAndDirectoryReachTheChild) {
  // Two NUL-terminated entries; the NUL that closes the block comes from c_str() inside
  // startProcess.
  std::u16string block = u"FEROVANE_CHILD=blue";
  block += u'\0';
  block += u"OTHER=1";
  block += u'\0';
  std::optional<ProcessStart> withEnvironment = startProcess(
      childPath(), childCommand({u"env", u"FEROVANE_CHILD", u"blue"}), block, std::nullopt, false, true, nullptr);
  waitForObject(withEnvironment->process.get(), INFINITE);
  EXPECT_EQ(getExitCode(withEnvironment->process.get()), 0);

  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // The child compares directories case-insensitively, so the system folder's letter case doesn't
  // matter.
  std::u16string directory = fromWide(system, length);
  std::optional<ProcessStart> inDirectory =
      startProcess(std::nullopt, childCommand({u"cwd", directory}), std::nullopt, directory, false, true, nullptr);
  waitForObject(inDirectory->process.get(), INFINITE);
  EXPECT_EQ(getExitCode(inDirectory->process.get()), 0);
}

TEST(ProcessTest, StartsUnderAToken) {
  TokenHandle token;
  // The test's own token is used, so the start runs as the same user, and the test accepts either
  // success or one of the known refusal codes.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token.put()));
  try {
    std::optional<ProcessStart> started = startProcess(childPath(), childCommand({u"exit", u"42"}), std::nullopt,
                                                       std::nullopt, false, true, token.get());
    ASSERT_TRUE(started.has_value());
    waitForObject(started->process.get(), INFINITE);
    EXPECT_EQ(getExitCode(started->process.get()), 42);
  } catch (const IoError& error) {
    // Systems without CreateProcessWithTokenW fail the start with ERROR_NOT_SUPPORTED; a
    // system that has it may still refuse (ERROR_CALL_NOT_IMPLEMENTED, ERROR_PRIVILEGE_NOT_HELD).
    EXPECT_TRUE(error.code() == ERROR_NOT_SUPPORTED || error.code() == ERROR_CALL_NOT_IMPLEMENTED ||
                error.code() == ERROR_PRIVILEGE_NOT_HELD)
        << toUtf8(error.text());
  }
}

TEST(ProcessTest, WaitsOnSeveralObjects) {
  ProcessStart sleeper = startChild({u"sleep", u"60000"});
  ProcessStart quick = startChild({u"exit", u"5"});
  std::vector<HANDLE> both = {sleeper.process.get(), quick.process.get()};
  // The quick child ends first, so the any-wait returns index 1, and the sleeper keeps the next
  // two waits at WAIT_TIMEOUT after 10 ms.
  EXPECT_EQ(waitForObjects(both, false, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(waitForObjects({sleeper.process.get()}, false, 10), static_cast<std::uint32_t>(WAIT_TIMEOUT));
  EXPECT_EQ(waitForObjects(both, true, 10), static_cast<std::uint32_t>(WAIT_TIMEOUT));

  // Still running: the system's still-active code. Ended by force: the code given.
  EXPECT_EQ(getExitCode(sleeper.process.get()), static_cast<std::int32_t>(STILL_ACTIVE));
  terminateProcess(sleeper.process.get(), 77);
  waitForObject(sleeper.process.get(), INFINITE);
  EXPECT_EQ(getExitCode(sleeper.process.get()), 77);
  // Once both have ended, a wait-all returns WAIT_OBJECT_0.
  EXPECT_EQ(waitForObjects(both, true, INFINITE), WAIT_OBJECT_0);
}

TEST(ProcessTest, FailedWaitsAndCallsRaise) {
  // 65 handles is one more than the wait allows, so the call itself fails and SystemError is
  // raised.
  std::vector<HANDLE> tooMany(65, GetCurrentProcess());
  EXPECT_THROW(waitForObjects(tooMany, false, 0), SystemError);
  EXPECT_THROW(waitForObject(reinterpret_cast<HANDLE>(0x7654), 0), SystemError);
  EXPECT_THROW(getExitCode(reinterpret_cast<HANDLE>(0x7654)), IoError);
  EXPECT_THROW(terminateProcess(reinterpret_cast<HANDLE>(0x7654), 1), IoError);
  EXPECT_THROW(processMemoryCounters(reinterpret_cast<HANDLE>(0x7654)), IoError);
  EXPECT_THROW(loadLibrary(std::u16string(u"no-such-library-here.dll")), IoError);
  EXPECT_EQ(loadLibrary(std::nullopt), nullptr);
  // The library is expected to be found in the system folder.
  EXPECT_NE(loadLibrary(std::u16string(u"riched20.dll")), nullptr);
}

TEST(ProcessTest, OpensProcessesById) {
  ProcessHandle own = openProcess(PROCESS_QUERY_INFORMATION, false, GetCurrentProcessId());
  EXPECT_EQ(GetProcessId(own.get()), GetCurrentProcessId());
  try {
    // The system answers this identifier with ERROR_INVALID_PARAMETER, which openProcess must pass
    // through unchanged.
    openProcess(PROCESS_QUERY_INFORMATION, false, 0xFFFFFFF0);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
  }
}

// Whatever runs besides the test, starts sleeping children until the system has exactly
// `total` processes and checks that every one of them is listed once.
TEST(ProcessTest, ListsAllProcessesAroundTheFirstBufferSize) {
  std::vector<ProcessStart> children;
  // 99, 100 and 101 straddle listProcessIds's first buffer of 100 entries, so 100 fills it exactly
  // and forces the doubling path; children pile up across the three rounds.
  for (std::size_t total : {99u, 100u, 101u}) {
    SCOPED_TRACE(total);
    std::size_t present = listProcessIds().size();
    // Children can only be added, so the test fails when more processes than total already run.
    ASSERT_LE(present, total);
    while (present < total) {
      children.push_back(startChild({u"sleep", u"120000"}));
      ++present;
    }
    std::vector<std::uint32_t> ids = listProcessIds();
    EXPECT_EQ(ids.size(), total);
    std::set<std::uint32_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(unique.count(GetCurrentProcessId()), 1u);
    for (const ProcessStart& child : children) EXPECT_EQ(unique.count(GetProcessId(child.process.get())), 1u);
  }
  // Every child is ended and waited for, so none outlives the test.
  for (const ProcessStart& child : children) terminateProcess(child.process.get(), 0);
  for (const ProcessStart& child : children) waitForObject(child.process.get(), INFINITE);
}

TEST(ProcessTest, OwnExecutablePathAndMemory) {
  std::u16string path = ownExecutablePath();
  // Longer than the first 30-character buffer, so it came back through the growing buffer.
  ASSERT_GT(path.size(), 30u);
  // The growing buffer must be cut to the real length, with no NUL left inside.
  EXPECT_EQ(path.find(u'\0'), std::u16string::npos);
  wchar_t expected[4096];
  DWORD length = GetModuleFileNameW(nullptr, expected, 4096);
  EXPECT_EQ(path, fromWide(expected, length));

  ProcessMemoryCounters counters = processMemoryCounters(currentProcess());
  EXPECT_GT(counters.workingSetSize, 0u);
  // The peak can never be below the current working set.
  EXPECT_GE(counters.peakWorkingSetSize, counters.workingSetSize);
}

}  // namespace
}  // namespace fero
