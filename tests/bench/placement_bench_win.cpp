// Places the payload it carries, either as the installer does (a view of the locked resource,
// placeFiles with the last-write times) or as a plain program would (one CreateFileW and
// WriteFile per file, straight from the mapped resource), and prints the time taken and the peak
// memory.
//   placement_bench install|installzst|installcopy|plain|plaintime|plaincopy <target folder>
// install places the plain payload (resource 10700), installzst the compressed one (10701) as it
// is decoded (each program carries one of them); installcopy places from a copy of the resource in the collector's heap
// (loadResource, as the installer once did); plaintime also sets each file's last-write time;
// plaincopy first copies the payload into the collector's heap.
//   placement_bench run <program> [arguments...]
// runs a whole program (the installer, or this one in plain mode) and prints its time from start
// to exit, its exit code and its peak memory, sampled from outside while it runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/fero_buffer.h"
#include "base/files.h"
#include "base/files_test_support.h"
#include "base/user_prompt.h"
#include "base/values.h"
#include "base/wide.h"
#include "package/compressed_payload_reader.h"
#include "package/created_files_tracker.h"
#include "package/file_placement_win.h"
#include "package/payload.h"
#include "package/setup_config_win.h"
#include "process/process.h"

namespace {

class AbortPrompt : public fero::UserPrompt {
 public:
  int ask(const fero::Message& message, unsigned, int silentAnswer) override {
    std::fwprintf(stderr, L"%ls\n", fero::wide(message.describe()));
    return silentAnswer;
  }
};

double nowSeconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double loadSeconds = 0;
double placeSeconds = 0;

enum class Source { view, copy, compressed };

std::uint64_t placeAsInstaller(const fero::FilePath& target, Source source) {
  double start = nowSeconds();
  fero::ByteArray payload;
  std::unique_ptr<fero::PayloadReader> entries;
  if (source == Source::compressed) {
    payload = fero::loadResourceView(fero::kCompressedPayloadResource);
    entries = std::make_unique<fero::CompressedPayloadReader>(payload);
  } else {
    payload = source == Source::copy ? fero::loadResource(fero::kPayloadResource) : fero::loadResourceView(fero::kPayloadResource);
    entries = std::make_unique<fero::BufferPayloadReader>(payload);
  }
  loadSeconds = nowSeconds() - start;
  fero::CreatedFilesTracker tracker;
  AbortPrompt prompt;
  double placeStart = nowSeconds();
  std::shared_ptr<fero::OwnedDirectory> directory = tracker.createDirectories(*target.parent(), target);
  if (!fero::placeFiles(*directory, *entries, tracker, prompt)) std::exit(2);
  placeSeconds = nowSeconds() - placeStart;
  return payload.size();
}

std::uint64_t placePlainly(const fero::FilePath& target, bool withTimes, bool fromCopy) {
  HRSRC found = FindResourceW(nullptr, L"#10700", L"#10");
  DWORD size = SizeofResource(nullptr, found);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
  fero::ByteArray copy;
  if (fromCopy) {
    copy = fero::ByteArray::copyOf(bytes, size);
    bytes = copy.data();
  }
  CreateDirectoryW(fero::wide(target.text()), nullptr);
  // Entries are read by hand so the plain program shares no code with the installer.
  auto be = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + i];
    return v;
  };
  std::size_t at = 0;
  while (at < size) {
    auto nameLength = static_cast<std::size_t>(be(at, 4));
    std::string name(reinterpret_cast<const char*>(bytes + at + 4), nameLength);
    at += 4 + nameLength + 8;
    auto length = static_cast<DWORD>(be(at, 4));
    at += 4;
    std::wstring path = std::wstring(fero::wide(target.text())) + L"\\" + std::wstring(name.begin(), name.end());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || (length > 0 && !WriteFile(file, bytes + at, length, &written, nullptr))) std::exit(3);
    CloseHandle(file);
    if (withTimes) fero::setLastModified(fero::FilePath::parse(fero::fromWide(path.c_str())), 1296058786000);
    at += length;
  }
  return size;
}

int runProgram(int argc, wchar_t** argv) {
  std::u16string line;
  for (int i = 2; i < argc; ++i) line += (i > 2 ? u" " : u"") + fero::quoteArgument(fero::fromWide(argv[i]));
  // The desktop exists before the program starts, as in a user's session (Wine creates it on
  // first use, and keeps it while this process lives).
  GetDesktopWindow();
  double start = nowSeconds();
  std::optional<fero::ProcessStart> started;
  try {
    started = fero::startProcess(fero::fromWide(argv[2]), line, std::nullopt, std::nullopt, false, true, nullptr);
  } catch (const fero::Error& error) {
    std::fwprintf(stderr, L"cannot start %ls: %ls\n", argv[2], fero::wide(error.text()));
    return 1;
  }
  HANDLE process = started->process.get();
  fero::ProcessMemoryCounters peak;
  // The peak counters only grow; the last reading taken while the process lived is its peak.
  while (WaitForSingleObject(process, 5) == WAIT_TIMEOUT) {
    try {
      fero::ProcessMemoryCounters now = fero::processMemoryCounters(process);
      peak.peakPagefileUsage = std::max(peak.peakPagefileUsage, now.peakPagefileUsage);
      peak.peakWorkingSetSize = std::max(peak.peakWorkingSetSize, now.peakWorkingSetSize);
    } catch (const fero::IoError&) {
      // Ended between the wait and the reading.
    }
  }
  double seconds = nowSeconds() - start;
  std::printf("mode=run exit_code=%lu seconds=%.3f peak_private_bytes=%llu peak_working_set_bytes=%llu\n",
              static_cast<unsigned long>(fero::getExitCode(process)), seconds,
              static_cast<unsigned long long>(peak.peakPagefileUsage),
              static_cast<unsigned long long>(peak.peakWorkingSetSize));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"run") return runProgram(argc, argv);
  if (argc != 3) {
    std::fwprintf(stderr, L"usage: placement_bench install|installzst|installcopy|plain|plaintime|plaincopy <target folder>\n"
                          L"       placement_bench run <program> [arguments...]\n");
    return 1;
  }
  std::wstring mode = argv[1];
  fero::FilePath target = fero::FilePath::parse(fero::fromWide(argv[2]));
  fero::test::removeTree(target);
  double start = nowSeconds();
  std::uint64_t payloadBytes = 0;
  if (mode == L"install" || mode == L"installcopy" || mode == L"installzst") {
    payloadBytes = placeAsInstaller(target, mode == L"installzst"    ? Source::compressed
                                            : mode == L"installcopy" ? Source::copy
                                                                     : Source::view);
  } else {
    payloadBytes = placePlainly(target, mode == L"plaintime", mode == L"plaincopy");
  }
  double seconds = nowSeconds() - start;
  const fero::ProcessMemoryCounters memory = fero::processMemoryCounters(fero::currentProcess());
  std::printf("mode=%ls load_seconds=%.3f place_seconds=%.3f seconds=%.3f payload_bytes=%llu peak_private_bytes=%llu peak_working_set_bytes=%llu\n",
              mode.c_str(), loadSeconds, placeSeconds, seconds, static_cast<unsigned long long>(payloadBytes),
              static_cast<unsigned long long>(memory.peakPagefileUsage),
              static_cast<unsigned long long>(memory.peakWorkingSetSize));
  // The files stay, as an installer leaves them: timed from outside (run), deleting them would
  // count against the plain program. The next run, or the script, removes them.
  return 0;
}
