/*
 * Handles exceptions that nothing else catches. installCrashHandler hooks the unhandled-exception
 * filter, std::terminate and the collector's abort hook, and armCrashHandler lets them act. Once
 * armed, crashFilter writes a text report through CrashReportWriter to "tmp-nrt.err", and to
 * standard error when that is a console or pipe, then writes a minidump and ends the process. The
 * terminate and collector hooks raise their failures as system exceptions, so the same filter
 * reports them. The report uses buffers set aside in globals, and gEntered lets only the first
 * crashing thread write.
 */
#include "log/crash_handler.h"

#include <gc.h>
#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <cstdio>
#include <exception>

#include "base/error.h"
#include "base/system_library.h"
#include "log/crash_report.h"
#include "log/stack_walk_win.h"

namespace fero {

namespace {

// Exceptions that the 64-bit C++ runtime raises while throwing; the C runtime's own filter
// answers them so that an uncaught throw reaches std::terminate.
constexpr DWORD kCxxThrow = 0x20474343;
constexpr DWORD kCxxUnwind = 0x21474343;
constexpr DWORD kCxxForcedUnwind = 0x22474343;

// Set by armCrashHandler and never cleared; while it is 0, every hook falls back to the default
// behaviour.
volatile LONG gArmed = 0;
// The first thread to enter crashFilter sets this; any later thread exits at once, so two reports
// never interleave.
volatile LONG gEntered = 0;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

// Everything the report needs lives here: nothing is allocated once the handler runs.
HANDLE gOutputs[2];
// Counts the filled entries of gOutputs: at most two, the report file and standard error.
int gOutputCount = 0;
// Program base and size stay 0 when GetModuleInformation fails; frame lines take them to place an
// address within the program.
std::uintptr_t gProgramBase = 0;
std::uintptr_t gProgramSize = 0;
std::uintptr_t gReturnAddresses[1024];
HMODULE gModules[50];
char gModuleName[CrashReportWriter::kMaxModuleName + 1];

void writeToOutputs(void*, const char* bytes, std::size_t length) {
  for (int i = 0; i < gOutputCount; ++i) {
    DWORD written = 0;
    // Each output gets the whole text; a failed write is ignored, as there is nowhere left to
    // report it.
    WriteFile(gOutputs[i], bytes, static_cast<DWORD>(length), &written, nullptr);
  }
}

[[noreturn]] void endProcess(unsigned code) {
  TerminateProcess(GetCurrentProcess(), code);
  // Reached only if TerminateProcess returns, which keeps the [[noreturn]] promise.
  ExitProcess(code);
}

void writeWalk(CrashReportWriter& report, const CONTEXT& context) {
  std::size_t count = walkStack(context, gReturnAddresses, sizeof gReturnAddresses / sizeof gReturnAddresses[0]);
  for (std::size_t i = 0; i < count; ++i) {
    // A return address is moved back by one so that it falls inside the call instruction rather
    // than just after it; zero slots are skipped.
    if (gReturnAddresses[i] != 0) report.frameLine(gReturnAddresses[i] - 1, gProgramBase, gProgramSize);
  }
  report.deobfuscationLine();
}

void writeRegisters(CrashReportWriter& report, const CONTEXT& c) {
#if defined(__x86_64__)
  static const char* const first[4] = {"RAX", "RBX", "RCX", "RDX"};
  static const char* const second[4] = {"RSI", "RDI", "RSP", "RBP"};
  const std::uintptr_t a[4] = {c.Rax, c.Rbx, c.Rcx, c.Rdx};
  const std::uintptr_t b[4] = {c.Rsi, c.Rdi, c.Rsp, c.Rbp};
#else
  static const char* const first[4] = {"EAX", "EBX", "ECX", "EDX"};
  static const char* const second[4] = {"ESI", "EDI", "ESP", "EBP"};
  const std::uintptr_t a[4] = {c.Eax, c.Ebx, c.Ecx, c.Edx};
  const std::uintptr_t b[4] = {c.Esi, c.Edi, c.Esp, c.Ebp};
#endif
  report.registerLine(first, a);
  report.registerLine(second, b);
}

void writeModules(CrashReportWriter& report, std::uintptr_t faultAddress) {
  HANDLE process = GetCurrentProcess();
  DWORD needed = 0;
  if (!EnumProcessModules(process, gModules, sizeof gModules, &needed)) return;
  DWORD count = needed / sizeof(HMODULE);
  // When more modules are loaded than gModules holds, only the first 50 are listed.
  if (count > sizeof gModules / sizeof gModules[0]) count = sizeof gModules / sizeof gModules[0];
  HMODULE program = GetModuleHandleW(nullptr);
  report.moduleListHeader();
  for (DWORD i = count; i-- > 0;) {
    MODULEINFO info;
    if (!GetModuleInformation(process, gModules[i], &info, sizeof info)) {
      report.moduleFailedLine();
      continue;
    }
    // Leaving one byte spare makes room for the terminator on the next line; a failed call returns
    // 0 and gives an empty name.
    DWORD length = GetModuleBaseNameA(process, gModules[i], gModuleName, sizeof gModuleName - 1);
    gModuleName[length] = '\0';
    report.moduleLine(reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll), info.SizeOfImage, gModuleName,
                      gModules[i] == program, faultAddress);
  }
  report.lineBreak();
}

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                               PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

void writeMinidump(EXCEPTION_POINTERS* info) {
  // The library is loaded only when a dump is due; without it, or without its export, no dump file
  // is written.
  HMODULE dbghelp = loadSystemLibrary(L"DBGHELP.DLL");
  if (dbghelp == nullptr) return;
  auto writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (writeDump == nullptr) return;
  HANDLE file = CreateFileW(L"tmp-ferovane.dmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = GetCurrentThreadId();
  exception.ExceptionPointers = info;
  exception.ClientPointers = FALSE;
  writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, nullptr, nullptr);
  CloseHandle(file);
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  // The C++ runtime's throw and unwind exceptions go to the previous filter, or the search goes
  // on, so an uncaught throw reaches std::terminate and onTerminate instead of being reported
  // here.
  if (code == kCxxThrow || code == kCxxUnwind || code == kCxxForcedUnwind) {
    return gPreviousFilter != nullptr ? gPreviousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
  }
  // While unarmed, the filter declines and the system's default handling runs.
  if (gArmed == 0) return EXCEPTION_CONTINUE_SEARCH;
  if (InterlockedExchange(&gEntered, 1) != 0) ExitThread(kCrashExitCode);

  HANDLE report = CreateFileW(L"tmp-nrt.err", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report != INVALID_HANDLE_VALUE) gOutputs[gOutputCount++] = report;
  HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(standardError);
    // Standard error is used only when it is a console or a pipe; when it is a disk file it
    // receives nothing.
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) gOutputs[gOutputCount++] = standardError;
  }
  // With no output at all, the process ends with no report and no dump.
  if (gOutputCount == 0) endProcess(kCrashExitCode);

  MODULEINFO program;
  if (GetModuleInformation(GetCurrentProcess(), GetModuleHandleW(nullptr), &program, sizeof program)) {
    gProgramBase = reinterpret_cast<std::uintptr_t>(program.lpBaseOfDll);
    gProgramSize = program.SizeOfImage;
  }

  CrashReportWriter writer(writeToOutputs, nullptr);
  writer.header();
  writer.threadLine(GetCurrentThreadId());
  writer.exceptionCodeLine(code);
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  std::uintptr_t faultAddress = 0;
  // Parameter 0 is the Error that onTerminate raised. Its message and recorded frames replace a
  // stack walk, and its first frame becomes the address marked in the module list.
  if (code == kProgramErrorException && record.NumberParameters >= 1) {
    const auto* error = reinterpret_cast<const Error*>(record.ExceptionInformation[0]);
    const std::u16string& message = error->message();
    writer.errorLines(error->typeNumber(), message.data(), message.size(), false);
    const StackFrames& frames = error->frames();
    if (frames && !frames->empty()) {
      faultAddress = frames->front();
      for (std::uintptr_t address : *frames) writer.frameLine(address, gProgramBase, gProgramSize);
      writer.deobfuscationLine();
    }
  } else if (code == kCollectorPanicException && record.NumberParameters >= 2) {
    // Parameter 1 is the last-error code and parameter 0 the message. The stack is walked from the
    // context, and faultAddress stays 0, so no module is marked.
    writer.gcPanicLines(static_cast<std::uint32_t>(record.ExceptionInformation[1]),
                        reinterpret_cast<const char*>(record.ExceptionInformation[0]));
    writeWalk(writer, *info->ContextRecord);
  } else {
    // Any other exception gets its parameters, the registers, the faulting instruction and then
    // the walk; an access violation gives two parameter lines.
    for (DWORD i = 0; i < record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
      writer.parameterLine(record.ExceptionInformation[i]);
    }
    writeRegisters(writer, *info->ContextRecord);
    faultAddress = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    writer.frameLine(faultAddress, gProgramBase, gProgramSize);
    writeWalk(writer, *info->ContextRecord);
  }
  writeModules(writer, faultAddress);

  if (report != INVALID_HANDLE_VALUE) CloseHandle(report);
  // With the count cleared, nothing can write to the report handle after it is closed.
  gOutputCount = 0;
  writeMinidump(info);
  endProcess(kCrashExitCode);
}

// An Error that escapes every handler ends here; armed, it becomes a system exception so the
// crash report shows it.
void onTerminate() {
  if (gArmed != 0) {
    std::exception_ptr current = std::current_exception();
    // Only an Error of the program's own kind is raised. crashFilter then ends the process, so the
    // lines below run only when unarmed or for other exceptions.
    if (const Error* error = errorOf(current)) {
      ULONG_PTR parameter = reinterpret_cast<ULONG_PTR>(error);
      RaiseException(kProgramErrorException, EXCEPTION_NONCONTINUABLE, 1, &parameter);
    }
  }
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void GC_CALLBACK onCollectorAbort(const char* message) {
  // Read first, before any call below can change it.
  DWORD lastError = GetLastError();
  if (message == nullptr) message = "";
  if (gArmed != 0) {
    ULONG_PTR parameters[2] = {reinterpret_cast<ULONG_PTR>(message), lastError};
    // Noncontinuable, so crashFilter reports it and ends the process instead of returning here.
    RaiseException(kCollectorPanicException, EXCEPTION_NONCONTINUABLE, 2, parameters);
  }
  // Written straight to the standard error handle: the C library's formatted output would pull
  // a whole printf implementation into the installer for this one line.
  std::string line = "Fatal error in gc: ";
  line += message;
  line += " [";
  const char* digits = "0123456789ABCDEF";
  bool started = false;
  // Prints the code in hexadecimal without leading zeros but with at least one digit: 0x5 gives
  // "5", 0 gives "0", 0x80070005 gives "80070005".
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned digit = (lastError >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      line += digits[digit];
      started = true;
    }
  }
  line += "]\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  endProcess(kCollectorFatalExitCode);
}

// A 32-bit process on 64-bit Windows: by default an exception raised inside a window callback
// (the collector's fatal error, an escaped error) may be swallowed where the callback returns to
// the system, and the program goes on without its crash report. Windows versions that have this
// policy let the process ask for such exceptions to reach its handlers.
constexpr DWORD kProcessCallbackFilterEnabled = 0x1;

void reportExceptionsFromCallbacks() {
  using GetPolicy = BOOL(WINAPI*)(LPDWORD);
  using SetPolicy = BOOL(WINAPI*)(DWORD);
  // Looked up at run time; where kernel32 lacks either function, the policy is left as it is.
  auto get = systemFunction<GetPolicy>(L"kernel32.dll", "GetProcessUserModeExceptionPolicy");
  auto set = systemFunction<SetPolicy>(L"kernel32.dll", "SetProcessUserModeExceptionPolicy");
  DWORD flags = 0;
  // Only the callback-filter bit is cleared; the other flags are written back as read.
  if (get != nullptr && set != nullptr && get(&flags)) set(flags & ~kProcessCallbackFilterEnabled);
}

}  // namespace

void installCrashHandler() {
  reportExceptionsFromCallbacks();
  // The previous filter is kept so that the runtime's own throw exceptions can be handed on.
  gPreviousFilter = SetUnhandledExceptionFilter(crashFilter);
  gPreviousTerminate = std::set_terminate(onTerminate);
  GC_set_abort_func(onCollectorAbort);
}

void armCrashHandler() { InterlockedExchange(&gArmed, 1); }

}  // namespace fero
