// Shared by the Windows tests that make files and folders.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_path.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/wide.h"

namespace fero::test {

// Creates or truncates the file and writes the bytes.
inline void writeFile(const FilePath& path, std::string_view bytes) {
  std::unique_ptr<FileOutputStream> stream = openOutput(path, false);
  stream->write(bytes);
  stream->close();
}

// The file's bytes.
inline std::string readFile(const FilePath& path) {
  std::unique_ptr<FileInputStream> stream = openInput(path);
  std::string bytes;
  for (int b = stream->readByte(); b >= 0; b = stream->readByte()) bytes += static_cast<char>(b);
  return bytes;
}

namespace link_detail {

// The Unix name Wine gives a Windows path; none outside Wine.
inline std::optional<std::string> unixName(const FilePath& path) {
  using Convert = char* (*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return std::nullopt;
  char* name = convert(wide(path.text()));
  if (!name) return std::nullopt;
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

inline std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file symbolic link made under Wine looks like its target to Windows programs; only the
// final name of what it opens tells it apart.
inline bool isUnixLink(const FilePath& path) {
  if (!unixName(path) || !path.parent()) return false;
  try {
    FileHandle entry = openEntry(path, false);
    FileHandle parent = openEntry(*path.parent(), false, true);
    return !equalsIgnoringCase(finalPathOf(entry.get()), finalPathOf(parent.get()) + u"\\" + path.lastName());
  } catch (const IoError&) {
    return false;
  }
}

// Runs a Unix program under Wine (Wine starts those too) and waits for it; false elsewhere.
inline bool runUnixProgram(const std::u16string& program, const std::vector<std::u16string>& arguments) {
  if (!unixName(FilePath::parse(u"C:\\"))) return false;
  std::u16string commandLine = program;
  for (const std::u16string& argument : arguments) commandLine += u" \"" + argument + u"\"";
  std::u16string image = u"Z:" + program;
  for (char16_t& c : image) {
    if (c == u'/') c = u'\\';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(wide(image), reinterpret_cast<wchar_t*>(&commandLine[0]), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &started)) {
    return false;
  }
  ProcessHandle process(started.hProcess);
  ThreadHandle thread(started.hThread);
  WaitForSingleObject(process.get(), 10000);
  return true;
}

}  // namespace link_detail

// Makes link a symbolic link to target (a folder or a file). Windows makes it itself where the
// user may (developer mode); Wine makes a Unix symbolic link, which Windows programs see as a
// reparse point. False when neither works; the caller skips its test then.
inline bool makeLink(const FilePath& link, const FilePath& target, bool directory) {
  constexpr DWORD kAllowUnprivileged = 2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  DWORD flags = kAllowUnprivileged | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (CreateSymbolicLinkW(wide(link.text()), wide(target.text()), flags) && isLink(link)) return true;
  std::optional<std::string> from = link_detail::unixName(link);
  std::optional<std::string> to = link_detail::unixName(target);
  if (!from || !to) return false;
  link_detail::runUnixProgram(u"/bin/ln", {u"-s", link_detail::widen(*to), link_detail::widen(*from)});
  // Wine does not wait for a Unix program to end, only for it to start.
  for (int i = 0; i < 250 && !exists(link) && !isLink(link); ++i) Sleep(20);
  return exists(link) || isLink(link);
}

namespace link_detail {

inline void removeLink(const FilePath& path) {
  // Under Wine only the Unix side removes a link itself rather than what it points to.
  if (std::optional<std::string> name = unixName(path)) {
    runUnixProgram(u"/bin/rm", {u"-f", widen(*name)});
    // Wine does not wait for a Unix program to end; a link whose target is gone shows only in
    // its folder's listing.
    const auto listed = [&path] {
      for (const std::u16string& entry : listNames(*path.parent())) {
        if (equalsIgnoringCase(entry, path.lastName())) return true;
      }
      return false;
    };
    for (int i = 0; i < 250 && listed(); ++i) Sleep(20);
  } else if (!RemoveDirectoryW(wide(path.text()))) {
    DeleteFileW(wide(path.text()));
  }
}

// listed: the name was listed in its folder, so an entry without attributes there is a link
// whose target is gone.
inline void removeTree(const FilePath& path, bool listed) {
  if (isLink(path) || isUnixLink(path) || (listed && !exists(path))) {
    removeLink(path);
    return;
  }
  if (isDirectory(path)) {
    for (const FilePath& child : listPaths(path)) removeTree(child, true);
  }
  SetFileAttributesW(wide(path.text()), FILE_ATTRIBUTE_NORMAL);
  deleteEntry(path);
}

}  // namespace link_detail

// Removes the file or folder with everything below it, read-only files included; a link is
// removed itself, never followed. Whatever cannot be removed stays.
inline void removeTree(const FilePath& path) { link_detail::removeTree(path, false); }

}  // namespace fero::test
