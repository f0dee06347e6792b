/*
 * Windows implementations of the process helpers: starting programs with or without another user's
 * token, waits, exit codes, the process list, the program's own path, memory counters, shell open
 * and library loading. Each wraps one or two system calls and turns failures into IoError, or into
 * SystemError for waits, through checkIo and the throw helpers. Strings reach the system as wide
 * pointers, and an absent optional string becomes a null pointer. CreateProcessWithTokenW is
 * looked up at run time, so the program still loads where that function is missing.
 */
#include <windows.h>
// after windows.h, which they build on
#include <psapi.h>
#include <shellapi.h>

#include "base/handles.h"
#include "base/system_library.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "process/process.h"

namespace fero {

namespace {

using CreateProcessWithToken = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                             LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// Looked up once; Windows before Vista has no such function.
CreateProcessWithToken createProcessWithToken() {
  // The static is initialised once, thread-safely, on the first call; a null result is kept too,
  // and startProcess turns it into ERROR_NOT_SUPPORTED.
  static const CreateProcessWithToken function =
      systemFunction<CreateProcessWithToken>(L"advapi32.dll", "CreateProcessWithTokenW");
  return function;
}

// An absent string becomes a null pointer, which these system calls take as the default.
const wchar_t* optionalWide(const std::optional<std::u16string>& text) { return text ? wide(*text) : nullptr; }

}  // namespace

std::optional<ProcessStart> startProcess(const std::optional<std::u16string>& application,
                                         const std::u16string& commandLine,
                                         const std::optional<std::u16string>& environment,
                                         const std::optional<std::u16string>& directory, bool inheritHandles,
                                         bool wantHandles, HANDLE token) {
  // The system may write into the command line, so it gets its own NUL-terminated copy.
  std::u16string writableCommandLine = commandLine;
  // CreateProcessW may write into the command-line buffer, so the const_cast applies only to the
  // local copy and never to the caller's string.
  wchar_t* commandLineBuffer = const_cast<wchar_t*>(wide(writableCommandLine));
  // The block's entries each end in NUL; c_str() adds the NUL that closes the block.
  void* environmentBlock = environment ? const_cast<wchar_t*>(wide(*environment)) : nullptr;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // The environment block is UTF-16, so this flag is needed; it is passed even when there is no
  // block.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  // A null token starts the program as the installer's own user and honours inheritHandles, while
  // the token path ignores inheritHandles and loads the user's profile.
  if (token == nullptr) {
    checkIo(CreateProcessW(optionalWide(application), commandLineBuffer, nullptr, nullptr, inheritHandles, flags,
                           environmentBlock, optionalWide(directory), &startup, &info));
  } else {
    CreateProcessWithToken start = createProcessWithToken();
    if (start == nullptr) throwIoError(ERROR_NOT_SUPPORTED);
    checkIo(start(token, LOGON_WITH_PROFILE, optionalWide(application), commandLineBuffer, flags, environmentBlock,
                  optionalWide(directory), &startup, &info));
  }
  // The handles go into ProcessStart before the wantHandles check, so returning nullopt drops them
  // at the end of scope, as the header's promise to close them requires.
  ProcessStart started;
  started.process.reset(info.hProcess);
  started.thread.reset(info.hThread);
  if (!wantHandles) return std::nullopt;
  return started;
}

void waitForObject(HANDLE object, std::uint32_t timeoutMillis) {
  // Only WAIT_FAILED raises, so a time-out passes exactly like a signal.
  if (WaitForSingleObject(object, timeoutMillis) == WAIT_FAILED) throwLastSystemError();
}

std::uint32_t waitForObjects(const std::vector<HANDLE>& objects, bool waitAll, std::uint32_t timeoutMillis) {
  // The wait is alertable (TRUE), so a queued APC can end it with WAIT_IO_COMPLETION; more than 64
  // handles makes the call fail and raise SystemError.
  DWORD result = WaitForMultipleObjectsEx(static_cast<DWORD>(objects.size()), objects.data(), waitAll,
                                          timeoutMillis, TRUE);
  if (result == WAIT_FAILED) throwLastSystemError();
  return result;
}

std::int32_t getExitCode(HANDLE process) {
  DWORD code = 0;
  checkIo(GetExitCodeProcess(process, &code));
  // The cast keeps all 32 bits, so 0xFFFFFFFF comes back as -1 and 0xC0000005 as -1073741819.
  return static_cast<std::int32_t>(code);
}

void terminateProcess(HANDLE process, std::uint32_t exitCode) { checkIo(TerminateProcess(process, exitCode)); }

ProcessHandle openProcess(std::uint32_t access, bool inheritHandle, std::uint32_t processId) {
  // OpenProcess reports failure as a null handle rather than INVALID_HANDLE_VALUE, so the null
  // test catches it.
  ProcessHandle process(OpenProcess(access, inheritHandle, processId));
  if (!process) throwLastIoError();
  return process;
}

std::vector<std::uint32_t> listProcessIds() {
  // A full buffer can't be told from a truncated one, so only a partly filled one is final.
  std::size_t room = 100;
  for (;;) {
    std::vector<DWORD> ids(room);
    DWORD bytes = 0;
    checkIo(EnumProcesses(ids.data(), static_cast<DWORD>(room * sizeof(DWORD)), &bytes));
    std::size_t count = bytes / sizeof(DWORD);
    // For example, room 100 with 99 processes gives count 99 and returns; with 100 processes the
    // buffer is full, so room doubles to 200 and the list is read again.
    if (count < room) return std::vector<std::uint32_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
    room *= 2;
  }
}

std::u16string processImagePath(HANDLE process) {
  // 32768 characters fits the longest extended-length path; length returns as the characters
  // written without the NUL, and the string is cut to that.
  std::u16string buffer(32768, u'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  checkIo(QueryFullProcessImageNameW(process, 0, reinterpret_cast<wchar_t*>(&buffer[0]), &length));
  buffer.resize(length);
  return buffer;
}

std::u16string ownExecutablePath() {
  // A short buffer makes GetModuleFileNameW truncate and return size, so only a length below size
  // is final; a 45-character path fails at 30 and fits at 60.
  DWORD size = 30;
  for (;;) {
    std::u16string buffer(size, u'\0');
    DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(&buffer[0]), size);
    if (length == 0) throwLastIoError();
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
    size *= 2;
  }
}

std::vector<std::u16string> commandLineArguments() {
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(GetCommandLineW(), &count);
  LocalMemory owned(elements);
  std::vector<std::u16string> arguments;
  // A failed split gives an empty list instead of raising; element 0, the program path, is
  // skipped.
  if (elements == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(fromWide(elements[i]));
  return arguments;
}

ProcessMemoryCounters processMemoryCounters(HANDLE process) {
  // cb must be set before the call, and each SIZE_T field is widened to 64 bits.
  PROCESS_MEMORY_COUNTERS system = {};
  system.cb = sizeof(system);
  checkIo(GetProcessMemoryInfo(process, &system, sizeof(system)));
  ProcessMemoryCounters counters;
  counters.pageFaultCount = system.PageFaultCount;
  counters.pagefileUsage = system.PagefileUsage;
  counters.peakPagefileUsage = system.PeakPagefileUsage;
  counters.peakWorkingSetSize = system.PeakWorkingSetSize;
  counters.quotaNonPagedPoolUsage = system.QuotaNonPagedPoolUsage;
  counters.quotaPagedPoolUsage = system.QuotaPagedPoolUsage;
  counters.quotaPeakNonPagedPoolUsage = system.QuotaPeakNonPagedPoolUsage;
  counters.quotaPeakPagedPoolUsage = system.QuotaPeakPagedPoolUsage;
  counters.workingSetSize = system.WorkingSetSize;
  return counters;
}

HANDLE currentProcess() { return GetCurrentProcess(); }

void shellOpen(HWND owner, const std::optional<std::u16string>& verb, const std::optional<std::u16string>& file,
               const std::optional<std::u16string>& parameters, const std::optional<std::u16string>& directory,
               int showCommand) {
  // The returned value is dropped, so a failed open passes silently.
  ShellExecuteW(owner, optionalWide(verb), optionalWide(file), optionalWide(parameters), optionalWide(directory),
                showCommand);
}

HMODULE loadLibrary(const std::optional<std::u16string>& name) {
  // An absent name is no error and makes no load attempt, while a failed load raises with the name
  // passed to the error.
  if (!name) return nullptr;
  HMODULE module = loadSystemLibrary(wide(*name));
  if (module == nullptr) throwLastIoError(*name);
  return module;
}

}  // namespace fero
