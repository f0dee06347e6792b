/*
 * Wraps the Win32 file, folder, environment and clock calls behind functions that take and return
 * the program's FilePath and UTF-16 strings. Queries report a missing entry by returning false,
 * zero, an empty list or none, while the functions whose names end in OrRaise, and those that need
 * a valid result, throw IoError with the system's error code and the path. Variable-length results
 * come from calls repeated with growing buffers, mostly through fetchGrowing. The handle functions
 * work on a FileHandle from openEntry, whose access rights must match the later call: deleting or
 * renaming needs an entry opened for deletion. Times cross between Unix milliseconds and FILETIME
 * ticks through one shared epoch offset.
 */
#include <windows.h>
// after windows.h, which it builds on
#include <shlobj.h>

#include "base/error.h"
#include "base/files.h"
#include "base/handles.h"
#include "base/system_library.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"

namespace fero {

namespace {

// Milliseconds from 1601-01-01, where FILETIME counts start, to 1970-01-01; FILETIME ticks are 100
// ns, so one millisecond is 10000 ticks.
constexpr std::int64_t kUnixEpochMillisSince1601 = 11644473600000LL;

// Yields INVALID_FILE_ATTRIBUTES when the path is missing or cannot be queried; every caller
// checks for that value before testing bits.
DWORD attributesOf(const FilePath& path) { return GetFileAttributesW(wide(path.text())); }

// Calls fill(buffer, size) (returning the length the system wrote, or the size it needs when
// the buffer was too small) until the result fits; at most five calls, starting at 15
// characters. None when no call fits.
template <typename Fill>
std::optional<std::u16string> fetchGrowing(Fill fill) {
  DWORD size = 15;
  for (int call = 0; call < 5; ++call) {
    std::u16string buffer(size, u'\0');
    DWORD length = fill(reinterpret_cast<wchar_t*>(&buffer[0]), size);
    // A result below the size means the text and its terminator fit; zero counts as no fit.
    if (length != 0 && length < size) {
      buffer.resize(length);
      return buffer;
    }
    // Example: a 120-character result does not fit 15, the call asks for 121, and the next buffer
    // is 122, which then holds 120 characters plus the terminator.
    size = length + 1;
  }
  return std::nullopt;
}

// A folder link below the start is not entered: it may lead anywhere, or back up into itself.
void collectFilesNamed(const FilePath& path, std::u16string_view name, std::vector<FilePath>& result, bool start) {
  DWORD attributes = attributesOf(path);
  // A start that does not exist adds nothing.
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (!start && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
    for (const FilePath& child : listPaths(path)) collectFilesNamed(child, name, result, false);
  } else if (equalsIgnoringCase(path.lastName(), name)) {
    result.push_back(path);
  }
}

}  // namespace

bool exists(const FilePath& path) {
  // An empty path, a bare drive such as "Q:" or a bare "\\\\" names no object, so it is reported
  // as existing without asking the system.
  if (path.components().empty() && path.root().size() <= 2) return true;
  return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const FilePath& path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reads the size from the directory entry found by FindFirstFileW, without opening the file; a
// missing path gives 0.
std::uint64_t fileSize(const FilePath& path) {
  WIN32_FIND_DATAW data;
  FindHandle search(FindFirstFileW(wide(path.text()), &data));
  if (!search) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Creates a single level: it fails when the parent is missing or the directory already exists.
bool makeDirectory(const FilePath& path) { return CreateDirectoryW(wide(path.text()), nullptr) != 0; }

bool deleteEntry(const FilePath& path) {
  // RemoveDirectoryW fails on a directory that still holds entries, so such a directory is kept
  // and false returned.
  if (isDirectory(path)) return RemoveDirectoryW(wide(path.text())) != 0;
  return DeleteFileW(wide(path.text())) != 0;
}

void deleteFileOrRaise(const FilePath& path) { checkIo(DeleteFileW(wide(path.text())), path.text()); }

void removeDirectoryOrRaise(const FilePath& path) { checkIo(RemoveDirectoryW(wide(path.text())), path.text()); }

void moveFile(const FilePath& source, const std::optional<FilePath>& target, std::uint32_t flags) {
  // An absent target is passed to MoveFileExW as null; any failure raises with the source path.
  checkIo(MoveFileExW(wide(source.text()), target ? wide(target->text()) : nullptr, flags), source.text());
}

FileHandle openEntry(const FilePath& path, bool forDeletion, bool followLink) {
  // Only attribute reading and synchronisation are asked for, plus DELETE when the handle will be
  // used to delete or rename.
  DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE | (forDeletion ? DELETE : 0);
  // Backup semantics let CreateFileW open directories too; without following, a link itself is
  // opened instead of its target.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  FileHandle entry(CreateFileW(wide(path.text()), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, flags, nullptr));
  // Throws on failure, so a returned handle is always open.
  if (!entry) throwLastIoError(path.text());
  return entry;
}

std::u16string finalPathOf(HANDLE entry) {
  std::optional<std::u16string> name = fetchGrowing([entry](wchar_t* buffer, DWORD size) {
    // Normalised DOS-volume name of what the handle refers to, fetched with growing buffers.
    return GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!name) throwLastIoError();
  return *name;
}

std::uint32_t attributesOf(HANDLE entry) {
  FILE_ATTRIBUTE_TAG_INFO info;
  // FileAttributeTagInfo reports the attributes of the opened object, which is the link itself
  // when openEntry did not follow it.
  checkIo(GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info, sizeof info));
  return info.FileAttributes;
}

void deleteThroughHandle(HANDLE entry, const FilePath& path) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  // Marks the entry for deletion; the system removes it once every handle to it is closed, and the
  // handle needs DELETE access.
  checkIo(SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition), path.text());
}

void renameThroughHandle(HANDLE entry, const FilePath& path, const FilePath& target) {
  const std::u16string& name = target.text();
  // FILE_RENAME_INFO already holds one wide character, so the extra zeroed character ends the
  // name.
  std::vector<std::uint8_t> storage(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  // FileNameLength counts bytes without that terminator; for example a 10-character target gives
  // 20.
  std::copy(name.begin(), name.end(), reinterpret_cast<char16_t*>(rename->FileName));
  checkIo(SetFileInformationByHandle(entry, FileRenameInfo, rename, static_cast<DWORD>(storage.size())), path.text());
}

bool isLink(const FilePath& path) {
  DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool setLastModified(HANDLE file, std::int64_t millis) {
  // Example: millis 0 gives (0 + 11644473600000) * 10000 = 116444736000000000 ticks, the FILETIME
  // of the Unix epoch.
  std::uint64_t ticks = static_cast<std::uint64_t>(millis + kUnixEpochMillisSince1601) * 10000;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The null pointers leave the creation and last-access times unchanged.
  return SetFileTime(file, nullptr, nullptr, &time) != 0;
}

bool setLastModified(const FilePath& path, std::int64_t millis) {
  // Write-attributes access is enough for SetFileTime; a missing file fails the open and yields
  // false.
  FileHandle file(CreateFileW(wide(path.text()), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  return file && setLastModified(file.get(), millis);
}

std::u16string absolute(const FilePath& path) {
  if (path.isAbsolute()) return path.text();
  std::optional<std::u16string> result;
  // A path with neither root nor components stands for the current directory itself.
  if (path.root().empty() && path.components().empty()) {
    result = fetchGrowing([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  } else {
    const std::u16string& text = path.text();
    result = fetchGrowing(
        [&text](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide(text), size, buffer, nullptr); });
  }
  // When no call fits, the relative text is returned unchanged.
  return result ? *result : path.text();
}

std::vector<std::u16string> listNames(const FilePath& directory, const NameFilter& filter) {
  std::vector<std::u16string> names;
  // A bare root is searched as the root followed by "*", as in "C:\\*"; any other directory gets
  // "\\*" appended.
  std::u16string pattern =
      directory.components().empty() ? concat({directory.root(), "*"}) : concat({directory.text(), "\\*"});
  WIN32_FIND_DATAW data;
  FindHandle search(FindFirstFileW(wide(pattern), &data));
  // A missing or unreadable directory yields an empty list, not an error.
  if (!search) return names;
  do {
    std::u16string name = fromWide(data.cFileName);
    // The "." and ".." entries are never returned; without a filter every other name is kept.
    if (name == u"." || name == u"..") continue;
    if (filter && !filter(name)) continue;
    names.push_back(std::move(name));
  } while (FindNextFileW(search.get(), &data));
  return names;
}

std::vector<FilePath> listPaths(const FilePath& directory, const NameFilter& filter) {
  std::vector<FilePath> paths;
  for (const std::u16string& name : listNames(directory, filter)) paths.push_back(directory.join(name));
  return paths;
}

void findFilesNamed(const FilePath& start, std::u16string_view name, std::vector<FilePath>& result) {
  // The start is marked so that a folder link given as the start is still searched.
  collectFilesNamed(start, name, result, true);
}

std::optional<FilePath> shellFolder(HWND owner, int folder, HANDLE token, std::uint32_t flags) {
  // Zeroed and one longer than the MAX_PATH characters SHGetFolderPathW may write.
  wchar_t buffer[MAX_PATH + 1] = {};
  // Every result other than S_OK, S_FALSE included, gives none.
  if (SHGetFolderPathW(owner, folder, token, flags, buffer) != S_OK) return std::nullopt;
  return FilePath::parse(fromWide(buffer));
}

std::optional<FilePath> knownFolder(const GUID& folder, std::uint32_t flags, HANDLE token) {
  using GetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, wchar_t**);
  // Looked up once, on the first call; null when shell32.dll lacks the export, in which case every
  // call gives none.
  static const GetKnownFolderPath getPath =
      systemFunction<GetKnownFolderPath>(L"shell32.dll", "SHGetKnownFolderPath");
  if (getPath == nullptr) return std::nullopt;
  wchar_t* buffer = nullptr;
  HRESULT result = getPath(folder, flags, token, &buffer);
  // Takes ownership before any check, so the buffer is freed with CoTaskMemFree on every path, the
  // throw included.
  TaskMemory owned(buffer);
  std::optional<FilePath> path;
  if (result == S_OK && buffer != nullptr) path = FilePath::parse(fromWide(buffer));
  // The function reports its failure in the HRESULT, not in the thread's last error.
  if (result != S_OK) throwIoError(static_cast<std::uint32_t>(result));
  return path;
}

std::u16string tempFolder() {
  // A first call with no buffer returns the size needed, terminator included.
  DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) throwLastIoError();
  std::u16string buffer(needed, u'\0');
  DWORD length = GetTempPathW(needed, reinterpret_cast<wchar_t*>(&buffer[0]));
  if (length == 0) throwLastIoError();
  // The second call returns the length without the terminator; a larger value means the path grew
  // between the two calls.
  if (length > needed) {
    throw InputOutputError(concat(
        {"Unexpected lengths ", fromAscii(std::to_string(needed)), " and ", fromAscii(std::to_string(length))}));
  }
  buffer.resize(length);
  return buffer;
}

std::optional<FilePath> tempFileName(const std::optional<FilePath>& directory,
                                     const std::optional<std::u16string>& prefix, std::uint32_t unique) {
  // Either input absent gives none instead of calling the system.
  if (!directory || !prefix) return std::nullopt;
  wchar_t buffer[MAX_PATH + 1] = {};
  // GetTempFileNameW returns zero on failure, such as a missing directory, which raises with the
  // directory's path.
  checkIo(GetTempFileNameW(wide(directory->text()), wide(*prefix), unique, buffer) != 0, directory->text());
  return FilePath::parse(fromWide(buffer));
}

std::optional<std::u16string> environmentVariable(const std::optional<std::u16string>& name) {
  if (!name) return std::nullopt;
  DWORD size = 30;
  for (;;) {
    std::u16string buffer(size, u'\0');
    DWORD result = GetEnvironmentVariableW(wide(*name), reinterpret_cast<wchar_t*>(&buffer[0]), size);
    // Zero means the variable is missing or holds empty text; both give none.
    if (result == 0) return std::nullopt;
    if (result <= size) {
      // On success the result counts the characters without the terminator.
      buffer.resize(result);
      return buffer;
    }
    // A result above the size is the size needed with its terminator: a 500-character value makes
    // the first 30-character call return 501, and the second call returns 500.
    size = result;
  }
}

std::int64_t nowMillis() {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Dividing by 10000 turns ticks into milliseconds since 1601, and removing the epoch offset
  // rebases them to 1970.
  return static_cast<std::int64_t>(ticks / 10000) - kUnixEpochMillisSince1601;
}

}  // namespace fero
