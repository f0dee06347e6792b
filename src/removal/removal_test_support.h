// Shared by the removal tests: a log capture, a scratch directory, and the helper processes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_path.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/handles.h"
#include "base/log_capture_test_support.h"
#include "base/values.h"
#include "base/wide.h"
#include "process/process.h"

namespace fero {

using test::CapturedLine;
using test::LogCapture;

inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A fresh directory below the temporary folder, removed with everything in it afterwards.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::u16string& name) {
    path_ = FilePath::parse(tempFolder()).join(name + toDecimal(GetCurrentProcessId()) + u"-" + toDecimal(counter()++));
    test::removeTree(path_);
    makeDirectory(path_);
  }
  ~ScratchDirectory() { test::removeTree(path_); }
  const FilePath& path() const { return path_; }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  FilePath path_;
};

using test::writeFile;

inline FilePath helperProgram() { return FilePath::parse(ownExecutablePath()).parent()->join(u"removal_helper.exe"); }

// A started helper process, ended (if still running) when the test is done.
class HelperProcess {
 public:
  // Starts program with the arguments; the helper is given a ready event to set and this waits
  // for it. The event name goes where "EVENT" stands in the arguments.
  HelperProcess(const FilePath& program, std::vector<std::u16string> arguments) {
    static int counter = 0;
    std::u16string eventName =
        u"FerovaneRemovalTestReady" + toDecimal(GetCurrentProcessId()) + u"-" + toDecimal(counter++);
    ready_.reset(CreateEventW(nullptr, TRUE, FALSE, wide(eventName)));
    std::u16string commandLine = quoteArgument(program.text());
    for (std::u16string& argument : arguments) {
      if (argument == u"EVENT") argument = eventName;
      commandLine += u" " + quoteArgument(argument);
    }
    std::optional<ProcessStart> started =
        startProcess(std::nullopt, commandLine, std::nullopt, std::nullopt, false, true, nullptr);
    process_ = std::move(started->process);
    HANDLE both[] = {ready_.get(), process_.get()};
    DWORD result = WaitForMultipleObjects(2, both, FALSE, 30000);
    EXPECT_EQ(result, WAIT_OBJECT_0) << "the helper did not get ready";
  }
  ~HelperProcess() {
    if (running()) {
      TerminateProcess(process_.get(), 99);
      WaitForSingleObject(process_.get(), 10000);
    }
  }
  std::uint32_t id() const { return GetProcessId(process_.get()); }
  bool running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
  // The exit code after waiting up to the time-out; STILL_ACTIVE when it still runs.
  DWORD exitCode(DWORD waitMillis = 10000) const {
    WaitForSingleObject(process_.get(), waitMillis);
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  ProcessHandle process_;
  UniqueHandleNull ready_;
};

}  // namespace fero
