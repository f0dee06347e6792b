/*
 * Tests the crash handler end to end. Each test runs crash_probe.exe, which sits beside the test
 * program, in a fresh temporary folder with a chosen mode. It then reads back the exit code, the
 * report "tmp-nrt.err", the minidump and the redirected standard error. expectLines matches the
 * report line by line against regular expressions, where "FRAMES" matches a run of stack frames,
 * then checks the module list that ends every report. Each test covers one path of crashFilter,
 * the fault guard or the unarmed fallbacks.
 */
#include "log/crash_handler.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fero {
namespace {

std::wstring probePath() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // The folder of this test program, keeping its trailing backslash.
  return folder.substr(0, folder.rfind(L'\\') + 1) + L"crash_probe.exe";
}

struct ProbeRun {
  DWORD exitCode = 0;
  bool reportWritten = false;
  bool endsWithLineBreak = false;
  std::vector<std::string> report;  // lines without "\r\n"
  std::uint64_t dumpSize = 0;
  std::string standardError;
  bool hung = false;  // ended by the test after its time
};

std::string readFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the probe in a fresh folder with standard error redirected to a disk file there.
ProbeRun runProbe(const std::wstring& mode, const wchar_t* feroLog = nullptr, DWORD timeoutMs = 120000) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id and mode keep runs and cases apart; any FEROVANE_LOG value adds "-nohandler" to
  // the folder name.
  std::wstring folder = std::wstring(temp) + L"fero-crash-" + std::to_wstring(GetCurrentProcessId()) + L"-" + mode +
                        (feroLog != nullptr ? L"-nohandler" : L"");
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring errPath = folder + L"\\stderr.txt";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // The handle is inheritable so the probe writes both output streams to it; being a disk file, it
  // is not one of crashFilter's outputs.
  HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = err;
  startup.hStdError = err;
  // Set only around CreateProcessW so the probe inherits it; a null value removes the variable.
  SetEnvironmentVariableW(L"FEROVANE_LOG", feroLog);
  std::wstring commandLine = L"\"" + probePath() + L"\" " + mode;
  PROCESS_INFORMATION process = {};
  ProbeRun run;
  BOOL started = CreateProcessW(probePath().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process);
  SetEnvironmentVariableW(L"FEROVANE_LOG", nullptr);
  // The probe holds its own inherited copy, so this one can be closed at once.
  CloseHandle(err);
  EXPECT_TRUE(started) << GetLastError();
  if (!started) return run;
  // On timeout the probe is killed with exit code 1 and hung is set, so a hang fails the test
  // instead of blocking it.
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_TIMEOUT) {
    run.hung = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  std::wstring reportPath = folder + L"\\tmp-nrt.err";
  std::wstring dumpPath = folder + L"\\tmp-ferovane.dmp";
  run.reportWritten = GetFileAttributesW(reportPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::string text = readFile(reportPath);
  run.endsWithLineBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
  // Splits on "\r\n"; a trailing line break adds no empty last line, since the loop stops at the
  // text's end.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    run.report.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Missing files read as empty, so a dump size of 0 or an empty text means nothing was written.
  run.dumpSize = readFile(dumpPath).size();
  run.standardError = readFile(errPath);
  DeleteFileW(reportPath.c_str());
  DeleteFileW(dumpPath.c_str());
  DeleteFileW(errPath.c_str());
  RemoveDirectoryW(folder.c_str());
  return run;
}

// Addresses are full-width uppercase hexadecimal: 16 digits in a 64-bit build, 8 in a 32-bit one.
const std::string kAddress = sizeof(void*) == 8 ? "[0-9A-F]{16}" : "[0-9A-F]{8}";
// A frame is either an offset into the program ("@+0x...") or an absolute address.
const std::string kFrame = "  at (@\\+0x[0-9A-F]+|0x" + kAddress + ")";
const std::string kDeobfuscation = "(Deobfuscation file: win32_i386_ansi:setupwinbase-1010111.nrtmap)";

// Checks the report's lines against patterns; "FRAMES" stands for one or more frame lines.
void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
  std::size_t line = 0;
  for (const std::string& pattern : patterns) {
    if (pattern == "FRAMES") {
      ASSERT_LT(line, lines.size());
      EXPECT_TRUE(std::regex_match(lines[line], std::regex(kFrame))) << line << ": " << lines[line];
      while (line < lines.size() && std::regex_match(lines[line], std::regex(kFrame))) ++line;
      continue;
    }
    ASSERT_LT(line, lines.size()) << pattern;
    EXPECT_TRUE(std::regex_match(lines[line], std::regex(pattern))) << line << ": " << lines[line] << "\n   vs " << pattern;
    ++line;
  }
  // The module list: every line a module; exactly one is the program.
  ASSERT_LT(line, lines.size());
  EXPECT_EQ(lines[line++], "List of loaded modules:");
  int program = 0;
  // Each module line holds an address range and a name of up to 50 characters, optionally followed
  // by " = @" for the program or "<- here is" with the fault address.
  std::regex module("  " + kAddress + "\\.\\." + kAddress + ": [^ ]{1,50}( = @| <- here is " + kAddress + ")?");
  for (; line < lines.size(); ++line) {
    EXPECT_TRUE(std::regex_match(lines[line], module)) << lines[line];
    if (lines[line].find(" = @") != std::string::npos) ++program;
  }
  EXPECT_EQ(program, 1);
}

// Escapes regular-expression characters so that literal text is matched exactly.
std::string quoted(const std::string& text) { return std::regex_replace(text, std::regex(R"([.()+*?\[\]\\^$|{}])"), R"(\$&)"); }

const std::vector<std::string> kHeader = {"FeroNRT emergency dump from setupwinbase \\(noHttpLog\\) 1010111",
                                          "======================", "In thread: [0-9A-F]{8}"};

std::vector<std::string> withHeader(std::vector<std::string> lines) {
  lines.insert(lines.begin(), kHeader.begin(), kHeader.end());
  return lines;
}

TEST(CrashHandlerTest, AccessViolation) {
  ProbeRun run = runProbe(L"av");
  EXPECT_EQ(run.exitCode, 127u);
  ASSERT_TRUE(run.reportWritten);
  std::string r = sizeof(void*) == 8 ? "R" : "E";
  expectLines(run.report, withHeader({
                              "Exception code: C0000005",
                              "Exception parameter: 0+1",
                              "Exception parameter: 0+",
                              r + "AX = " + kAddress + "  " + r + "BX = " + kAddress + "  " + r + "CX = " + kAddress + "  " +
                                  r + "DX = " + kAddress,
                              r + "SI = " + kAddress + "  " + r + "DI = " + kAddress + "  " + r + "SP = " + kAddress + "  " +
                                  r + "BP = " + kAddress,
                              "  at @\\+0x[0-9A-F]+",  // the faulting instruction, in the program
                              "FRAMES",
                              quoted(kDeobfuscation),
                          }));
  EXPECT_GT(run.dumpSize, 0u);
  // Standard error is a disk file here: it receives nothing.
  EXPECT_EQ(run.standardError, "");
}

TEST(CrashHandlerTest, EscapedErrorOfTheProgramsOwnKind) {
  ProbeRun run = runProbe(L"error");
  EXPECT_EQ(run.exitCode, 127u);
  ASSERT_TRUE(run.reportWritten);
  expectLines(run.report, withHeader({"Exception code: EC5EBD11", "ferovane\\.NRT7", "Escaped on purpose \xC3\xA4",
                                      "  at @\\+0x[0-9A-F]+", "FRAMES", quoted(kDeobfuscation)}));
  EXPECT_GT(run.dumpSize, 0u);
}

TEST(CrashHandlerTest, CollectorPanics) {
  struct Case {
    const wchar_t* mode;
    std::string message;
  } cases[] = {
      {L"gcpanic", "GC panic: Simulated collector panic"},
      {L"gclong", "GC panic: " + std::string(200, 'x')},
  };
  for (const Case& c : cases) {
    ProbeRun run = runProbe(c.mode);
    EXPECT_EQ(run.exitCode, 127u);
    ASSERT_TRUE(run.reportWritten);
    // The 200-character message shows that a long collector message reaches the report whole.
    expectLines(run.report, withHeader({"Exception code: EBAD9C9C", "Last error code: [0-9A-F]{8}", quoted(c.message),
                                        "FRAMES", quoted(kDeobfuscation)}));
    EXPECT_GT(run.dumpSize, 0u);
    EXPECT_TRUE(run.endsWithLineBreak);
  }
}

// The fault guard turns a fault in the program's own code into an error; a fault anywhere else
// (the C runtime, a call to nowhere) goes to the crash handler. None may hang.
TEST(CrashHandlerTest, FaultsUnderTheFaultGuard) {
  struct Case {
    const wchar_t* mode;
    bool becomesError;
  } cases[] = {
      {L"guard-framed", true},    {L"guard-leaf", true},       {L"guard-memcpy", false},
      {L"guard-nullcall", false}, {L"guard-unmapped", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode);
    ProbeRun run = runProbe(c.mode, nullptr, 300000);
    ASSERT_FALSE(run.hung);
    if (c.becomesError) {
      // A fault the guard turns into an error ends the probe with exit code 4 and no report.
      EXPECT_EQ(run.exitCode, 4u);
      EXPECT_FALSE(run.reportWritten);
    } else {
      EXPECT_EQ(run.exitCode, 127u);
      ASSERT_TRUE(run.reportWritten);
      ASSERT_GT(run.report.size(), 4u);
      EXPECT_EQ(run.report[3], "Exception code: C0000005");
      EXPECT_GT(run.dumpSize, 0u);
    }
  }
}

// Where Windows has the policy, exceptions raised inside window callbacks reach the handler.
TEST(CrashHandlerTest, ExceptionsInsideCallbacksAreNotSwallowed) {
  ProbeRun run = runProbe(L"policy");
  // The probe exits with 200 where Windows lacks the policy; otherwise the low bit of its exit
  // code is the callback-filter flag it read back.
  if (run.exitCode == 200) GTEST_SKIP() << "no user-mode exception policy on this Windows";
  EXPECT_EQ(run.exitCode & 1u, 0u) << "PROCESS_CALLBACK_FILTER_ENABLED is still set";
}

TEST(CrashHandlerTest, UnarmedHandlerWritesNoReport) {
  // "nohandler" disarms the handler even alongside other words, so the fault takes the system's
  // default handling.
  ProbeRun fault = runProbe(L"av", L"file,nohandler");
  EXPECT_FALSE(fault.reportWritten);
  EXPECT_NE(fault.exitCode, 127u);
  EXPECT_EQ(fault.dumpSize, 0u);

  ProbeRun panic = runProbe(L"gclong", L"nohandler");
  EXPECT_FALSE(panic.reportWritten);
  EXPECT_EQ(panic.exitCode, 121u);
  // Unarmed, the whole message goes to standard error after the 19-character prefix, and the
  // process exits with 121.
  EXPECT_EQ(panic.standardError.substr(0, 19 + 300), "Fatal error in gc: " + std::string(300, 'x'));
  // The line ends with the last-error code in brackets and a line break.
  EXPECT_TRUE(std::regex_search(panic.standardError, std::regex(" \\[[0-9A-F]+\\]\r?\n$"))) << panic.standardError;
}

}  // namespace
}  // namespace fero
