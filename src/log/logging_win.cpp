/*
 * Supplies the Windows services the logger needs and owns the process's single logger.
 * startLogging() fills LoggerServices with plain functions over the thread id, the OS version, the
 * standard streams, the base file helpers and the strings-file loader. It then creates the logger
 * and installs the stack-frame recorder and the fero::log() handler. The other entry points
 * forward to that logger and assume startLogging() has run.
 */
#include "log/logging.h"

#include <windows.h>

#include <string>

#include "base/file_path.h"
#include "base/files.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"
#include "log/log_decode.h"
#include "log/stack_walk.h"

namespace fero {

namespace {

DWORD gMainThread = 0;
Logger* gLogger = nullptr;

// Only the thread that called startLogging() is named "Main"; every other thread gets "".
std::u16string threadName() { return GetCurrentThreadId() == gMainThread ? u"Main" : u""; }
std::u16string contextName() { return u"defbr"; }
std::uint32_t processId() { return GetCurrentProcessId(); }

std::u16string systemVersion() {
  OSVERSIONINFOEXW info = {};
  // The size of the extended structure tells GetVersionExW to fill the extended fields as well.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
  auto number = [](DWORD value) { return fromAscii(std::to_string(value)); };
  // Five fields joined by dots: major, minor, build, platform id and the service-pack text, which
  // may be empty.
  return concat({number(info.dwMajorVersion), ".", number(info.dwMinorVersion), ".", number(info.dwBuildNumber), ".",
                 number(info.dwPlatformId), ".", fromWide(info.szCSDVersion)});
}

struct StandardConsole : ConsoleStreams {
  void writeOut(std::u16string_view text) override { standardOutput().writeText(text); }
  void writeErr(std::u16string_view text) override { standardError().writeText(text); }
  void flushOut() override { standardOutput().flush(); }
  void flushErr() override { standardError().flush(); }
};

class FileWriter : public LogFileWriter {
 public:
  explicit FileWriter(std::unique_ptr<Utf8Writer> writer) : writer_(std::move(writer)) {}
  // A destructor must not throw, so a close failure is swallowed here.
  ~FileWriter() override {
    try {
      writer_->close();
    } catch (const InputOutputError&) {
      // Closing after a failed write: what was buffered is lost.
    }
  }
  void write(std::u16string_view text) override { writer_->writeText(text); }
  void flush() override { writer_->flush(); }

 private:
  std::unique_ptr<Utf8Writer> writer_;
};

struct WindowsLogFiles : LogFileSystem {
  std::unique_ptr<LogFileWriter> open(const std::u16string& path, bool truncate) override {
    return std::make_unique<FileWriter>(openWriter(FilePath::parse(path), !truncate));
  }
  std::vector<std::u16string> list(const std::u16string& directory, std::u16string_view prefix) override {
    // An empty directory means the working directory.
    FilePath folder = FilePath::parse(directory.empty() ? u"." : directory);
    return listNames(folder, [prefix](const std::u16string& name) { return startsWith(name, prefix); });
  }
  bool remove(const std::u16string& path) override { return deleteEntry(FilePath::parse(path)); }
  void createDirectory(const std::u16string& directory) override {
    if (!makeDirectory(FilePath::parse(directory))) throwLastIoError(directory);
  }
  std::u16string absolutePath(const std::u16string& directory) override {
    std::u16string path = absolute(FilePath::parse(directory.empty() ? u"." : directory));
    // A trailing backslash lets callers append a file name directly.
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
  }
  std::int64_t now() override { return nowMillis(); }
};

std::unique_ptr<LogDecoder> loadStringsFile() {
  std::u16string name(LogDecode::kStringsFileName);
  std::unique_ptr<FileInputStream> input = openInput(FilePath::parse(name));
  // Reads at most kMaxFileBytes, so a longer file is cut there. Reads repeat because each may
  // return fewer bytes, and a result of 0 or less ends the loop.
  std::string bytes(LogDecode::kMaxFileBytes, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    int read = input->read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), static_cast<std::int64_t>(filled),
                           static_cast<std::int64_t>(bytes.size() - filled));
    if (read <= 0) break;
    filled += static_cast<std::size_t>(read);
  }
  bytes.resize(filled);
  return std::make_unique<LogDecode>(name, bytes);
}

// Installed only after gLogger is set, so the handler always finds a logger.
void handleLogCall(const LogCall& call) { gLogger->log(call); }

}  // namespace

void startLogging(const std::u16string& programName) {
  // A second call changes nothing, including the program name.
  if (gLogger != nullptr) return;
  gMainThread = GetCurrentThreadId();
  // Function statics live until exit, so the pointers stored in services stay valid.
  static StandardConsole console;
  static WindowsLogFiles files;
  LoggerServices services;
  services.wallClock = nowMillis;
  services.threadName = threadName;
  services.contextName = contextName;
  services.modules = loadedModules;
  services.systemVersion = systemVersion;
  services.processId = processId;
  services.decoderLoader = loadStringsFile;
  services.console = &console;
  services.files = &files;
  // startTime is read here; the logger reads its own creation time from the same clock in its
  // constructor.
  services.startTime = nowMillis();
  services.programName = programName;
  // Never destroyed: components may log until the process ends.
  gLogger = new Logger(services);
  setFrameRecorder(recordStackFrames);
  setLogHandler(handleLogCall);
}

Logger& logger() { return *gLogger; }

void configureLogging(bool fileEnabled, bool consoleEnabled) { logger().configure(fileEnabled, consoleEnabled); }

void writeLogStartupLines() { logger().writeStartupLines(); }

void shutdownLogging() { logger().shutdown(); }

}  // namespace fero
