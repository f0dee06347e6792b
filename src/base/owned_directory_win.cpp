/*
 * Implements OwnedDirectory with ntdll calls, looked up once and checked before each use, beside a
 * few Win32 handle queries. open takes the known folder by path, then walks each further component
 * through child, which opens it relative to its parent's handle with links not followed. A
 * component is refused when the directory listing, the opened handle's attributes or the system's
 * name for the handle shows a link. Native failures become IoError through RtlNtStatusToDosError.
 */
#include "base/owned_directory.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "base/system_library.h"
#include "base/values.h"
#include "base/win_error.h"

namespace fero {

namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*,
                                              LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using NtSetInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
using NtQueryDirectoryFileFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG,
                                                      ULONG, BOOLEAN, UNICODE_STRING*, BOOLEAN);
using NtQueryObjectFunction = NTSTATUS(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
using NtQueryInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(NTSTATUS);

constexpr ULONG kFileInternalInformation = 6;
constexpr ULONG kFileRenameInformation = 10;
// Values the create call leaves in the status block's Information: child reports a directory only
// for kFileCreated, since FILE_OPEN_IF gives kFileOpened for one already there.
constexpr ULONG kFileOpened = 1;
constexpr ULONG kFileCreated = 2;
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);
// Every handle shares read, write and delete, so holding one never stops another handle from
// renaming or deleting the entry.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// No delete access: others that list the directory without sharing deletion can still open it.
constexpr ACCESS_MASK kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// ntdll is always taken from the system folder; its entry points are looked up once.
struct NativeCalls {
  NtCreateFileFunction createFile = systemFunction<NtCreateFileFunction>(L"ntdll.dll", "NtCreateFile");
  NtSetInformationFileFunction setInformation =
      systemFunction<NtSetInformationFileFunction>(L"ntdll.dll", "NtSetInformationFile");
  NtQueryDirectoryFileFunction queryDirectory =
      systemFunction<NtQueryDirectoryFileFunction>(L"ntdll.dll", "NtQueryDirectoryFile");
  NtQueryObjectFunction queryObject = systemFunction<NtQueryObjectFunction>(L"ntdll.dll", "NtQueryObject");
  NtQueryInformationFileFunction queryInformation =
      systemFunction<NtQueryInformationFileFunction>(L"ntdll.dll", "NtQueryInformationFile");
  RtlNtStatusToDosErrorFunction toWindowsError =
      systemFunction<RtlNtStatusToDosErrorFunction>(L"ntdll.dll", "RtlNtStatusToDosError");
};

// The static is built once, thread-safely under C++11; each call still checks every pointer and
// raises ERROR_PROC_NOT_FOUND when a lookup gave null.
const NativeCalls& native() {
  static const NativeCalls calls;
  if (calls.createFile == nullptr || calls.setInformation == nullptr || calls.queryDirectory == nullptr || calls.queryObject == nullptr ||
      calls.queryInformation == nullptr ||
      calls.toWindowsError == nullptr) {
    throwIoError(ERROR_PROC_NOT_FOUND);
  }
  return calls;
}

[[noreturn]] void throwStatus(NTSTATUS status, const FilePath& path) {
  throwIoError(native().toWindowsError(status), path.text());
}

// The name as the native calls take it; the string points into name.
UNICODE_STRING nativeName(const std::u16string& name) {
  UNICODE_STRING text;
  text.Buffer = reinterpret_cast<wchar_t*>(const_cast<char16_t*>(name.data()));
  // Length counts bytes without a terminator, so "abc" gives 6; no copy is made, so name must
  // outlive the result.
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  return text;
}

// One component: a single name, not "." or "..", holding no separator.
void checkComponent(const std::u16string& name, const FilePath& where) {
  // Wildcard characters are refused because queryRelative uses the name as a listing mask, where
  // they would match other entries.
  if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/*?<>\"") != std::u16string::npos ||
      name.size() > 255) {
    throw RefusedEntry(where, u"it is not a single name");
  }
}

// Opens name relative to the directory without following a link in it; the status, and in
// information whether it was opened or created.
NTSTATUS openRelative(HANDLE directory, const std::u16string& name, ACCESS_MASK access, ULONG disposition,
                      ULONG options, FileHandle& opened, ULONG_PTR* information = nullptr) {
  UNICODE_STRING text = nativeName(name);
  OBJECT_ATTRIBUTES attributes;
  // With directory as root, name is resolved relative to that handle, so the directory's current
  // path plays no part; an empty name opens the directory itself.
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, directory, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  // FILE_OPEN_REPARSE_POINT opens a link rather than its target; SYNCHRONIZE with
  // FILE_SYNCHRONOUS_IO_NONALERT makes the handle's I/O synchronous.
  NTSTATUS result = native().createFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr,
                                        FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                                        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (NT_SUCCESS(result)) {
    opened.reset(handle);
    if (information != nullptr) *information = status.Information;
  }
  return result;
}

// The attributes the directory's own listing gives the entry name (a link to a folder shows as
// a reparse point there); the status when it lists no such entry. A fresh handle to the
// directory is opened for each query, since a listing keeps the first name it was asked for.
NTSTATUS queryRelative(HANDLE directory, const std::u16string& name, std::uint32_t& found) {
  FileHandle listing;
  NTSTATUS result = openRelative(directory, u"", FILE_LIST_DIRECTORY, FILE_OPEN, FILE_DIRECTORY_FILE, listing);
  if (!NT_SUCCESS(result)) return result;
  UNICODE_STRING mask = nativeName(name);
  // Room for one entry and a 512-character name, more than checkComponent's 255.
  alignas(8) std::uint8_t buffer[sizeof(FILE_DIRECTORY_INFORMATION) + 512 * sizeof(wchar_t)];
  IO_STATUS_BLOCK status{};
  constexpr ULONG kFileDirectoryInformation = 1;
  // ReturnSingleEntry and RestartScan are set, so only the first match comes back, and with
  // wildcards refused that is the entry of that name.
  result = native().queryDirectory(listing.get(), nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                                   kFileDirectoryInformation, TRUE, &mask, TRUE);
  // Two other statuses are reported as kNameNotFound, so callers treat them as missing through
  // isMissing.
  if (result == static_cast<NTSTATUS>(0x80000006) || result == static_cast<NTSTATUS>(0xC000000F)) return kNameNotFound;
  if (NT_SUCCESS(result)) found = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer)->FileAttributes;
  return result;
}

// The system's name for what the handle refers to (every link on the way resolved); none when
// it gives none.
std::optional<std::u16string> objectName(HANDLE entry) {
  std::vector<std::uint8_t> buffer(4096);
  // Starts at 4096 bytes; when the query fails asking for more, the buffer grows to that size and
  // is tried again, three attempts in all.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ULONG needed = 0;
    NTSTATUS result =
        native().queryObject(entry, 1, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (NT_SUCCESS(result)) {
      const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
      return std::u16string(reinterpret_cast<const char16_t*>(name->Buffer), name->Length / sizeof(wchar_t));
    }
    if (needed <= buffer.size()) return std::nullopt;
    buffer.resize(needed);
  }
  return std::nullopt;
}

// Whether the entry opened as name in directory is the directory's own entry rather than what a
// link there leads to: where the system follows a link in spite of being told not to, the
// opened file's name is not the directory's name followed by one more component.
bool isDirectEntry(HANDLE directory, HANDLE entry) {
  std::optional<std::u16string> outer = objectName(directory);
  std::optional<std::u16string> inner = objectName(entry);
  // A name that can't be had counts as not direct, which both callers treat as a link.
  if (!outer || !inner) return false;
  if (!outer->empty() && outer->back() == u'\\') outer->pop_back();
  // Example: outer "\V\d" with inner "\V\d\n" is direct; "\V\d\n\m" and "\W\n" are not.
  return inner->size() > outer->size() + 1 && equalsIgnoringCase(inner->substr(0, outer->size()), *outer) &&
         (*inner)[outer->size()] == u'\\' && inner->find(u'\\', outer->size() + 1) == std::u16string::npos;
}

std::uint32_t handleAttributes(HANDLE entry) {
  FILE_ATTRIBUTE_TAG_INFO info;
  // FileAttributeTagInfo describes what the handle is open on, so a link opened itself shows
  // FILE_ATTRIBUTE_REPARSE_POINT.
  checkIo(GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &info, sizeof info));
  return info.FileAttributes;
}

// Whether path is known itself or lies below it, compared component by component.
bool atOrBelow(const FilePath& known, const FilePath& path) {
  if (!equalsIgnoringCase(known.root(), path.root())) return false;
  const std::vector<std::u16string>& outer = known.components();
  const std::vector<std::u16string>& inner = path.components();
  if (inner.size() < outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (!equalsIgnoringCase(outer[i], inner[i])) return false;
  }
  return true;
}

bool isMissing(NTSTATUS status) { return status == kNameNotFound || status == kPathNotFound; }

}  // namespace

EntryId idOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info;
  checkIo(GetFileInformationByHandle(entry, &info));
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::uint32_t linkCountOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info;
  checkIo(GetFileInformationByHandle(entry, &info));
  return info.nNumberOfLinks;
}

EntryId OwnedDirectory::idOfEntry(HANDLE entry) const {
  // The volume is asked for once from this directory's handle and kept in volume_; the entry is
  // taken to be on the same volume.
  if (!volume_) volume_ = idOf(handle()).volume;
  // The file's number as idOf reports it (the file system's internal index), without the volume.
  LARGE_INTEGER index;
  IO_STATUS_BLOCK status{};
  NTSTATUS result = native().queryInformation(entry, &status, &index, sizeof index, kFileInternalInformation);
  if (!NT_SUCCESS(result)) throwIoError(native().toWindowsError(result));
  return {*volume_, static_cast<std::uint64_t>(index.QuadPart)};
}

void deleteOpenedEntry(HANDLE entry, const FilePath& path) {
  FILE_DISPOSITION_INFO disposition;
  // The handle must have delete access; the entry goes only when every handle to it has closed.
  disposition.DeleteFile = TRUE;
  checkIo(SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition), path.text());
}

std::shared_ptr<OwnedDirectory> OwnedDirectory::open(const FilePath& known, const FilePath& path, bool create,
                                                     std::vector<Created>* created) {
  // A path outside known is refused before anything is opened.
  if (!atOrBelow(known, path)) throw RefusedEntry(path, concat({"it is not inside ", known.text()}));
  // known is opened by path, following any link in it; FILE_FLAG_BACKUP_SEMANTICS is what lets
  // CreateFileW open a directory.
  FileHandle handle(CreateFileW(reinterpret_cast<const wchar_t*>(known.text().c_str()), kDirectoryAccess, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) throwLastIoError(known.text());
  if ((handleAttributes(handle.get()) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw RefusedEntry(known, u"it is not a directory");
  }
  std::shared_ptr<OwnedDirectory> directory(new OwnedDirectory(std::move(handle), known));
  // With known C:\a and path C:\a\b\c, child runs for b and then c, each opened through the
  // previous handle.
  for (std::size_t i = known.components().size(); i < path.components().size(); ++i) {
    std::shared_ptr<OwnedDirectory> next = directory->child(path.components()[i], create, created);
    // child gives none only for a missing component without create; the error names the whole
    // path.
    if (!next) throwIoError(ERROR_PATH_NOT_FOUND, path.text());
    directory = std::move(next);
  }
  return directory;
}

std::shared_ptr<OwnedDirectory> OwnedDirectory::child(const std::u16string& name, bool create,
                                                      std::vector<Created>* created) {
  const FilePath where = path_.join(name);
  checkComponent(name, where);
  std::uint32_t listed = 0;
  NTSTATUS status = queryRelative(handle(), name, listed);
  if (NT_SUCCESS(status) && (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0) throw RefusedEntry(where, u"it is a link");
  // A lookup failure passes only when the entry is missing and create is set; missing without
  // create gives none, anything else raises.
  if (!NT_SUCCESS(status) && !(isMissing(status) && create)) {
    if (isMissing(status)) return nullptr;
    throwStatus(status, where);
  }
  FileHandle opened;
  ULONG_PTR information = 0;
  // FILE_OPEN_IF opens an existing directory or makes one; FILE_DIRECTORY_FILE makes the open fail
  // on a file.
  status = openRelative(handle(), name, kDirectoryAccess, create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE,
                        opened, &information);
  if (!NT_SUCCESS(status)) {
    if (isMissing(status) && !create) return nullptr;
    if (status == static_cast<NTSTATUS>(0xC0000103)) throw RefusedEntry(where, u"it is not a directory");
    throwStatus(status, where);
  }
  // Where the system follows a link even when told not to, the entry is checked again by name
  // after the open: a link put there in between is seen.
  std::uint32_t attributes = handleAttributes(opened.get());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !isDirectEntry(handle(), opened.get()) ||
      (NT_SUCCESS(queryRelative(handle(), name, listed)) && (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    throw RefusedEntry(where, u"it is a link");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw RefusedEntry(where, u"it is not a directory");
  std::shared_ptr<OwnedDirectory> result(new OwnedDirectory(std::move(opened), where));
  // Only a directory this call made is reported; self() keeps the parent alive in the record, so
  // this object must be owned by a shared_ptr, as open and child make every one.
  if (information == kFileCreated && created != nullptr) {
    created->push_back({self(), name, idOf(result->handle())});
  }
  return result;
}

std::optional<ChildEntry> OwnedDirectory::openChild(const std::u16string& name, bool forDeletion) const {
  const FilePath where = path_.join(name);
  checkComponent(name, where);
  ChildEntry entry;
  // The listed attributes come first, so a link keeps its reparse flag even if the open lands on
  // its target.
  NTSTATUS status = queryRelative(handle(), name, entry.attributes);
  if (isMissing(status)) return std::nullopt;
  if (!NT_SUCCESS(status)) throwStatus(status, where);
  // No kind option, so files and directories both open; DELETE is asked for only with forDeletion,
  // which renaming and deleting through the handle need.
  status = openRelative(handle(), name, FILE_READ_ATTRIBUTES | (forDeletion ? DELETE : 0), FILE_OPEN, 0, entry.handle);
  if (isMissing(status)) {
    // A link whose target is missing is listed but can't be opened; it is still in the way.
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.refusal = u"it is a link";
      return entry;
    }
    return std::nullopt;
  }
  if (!NT_SUCCESS(status)) throwStatus(status, where);
  const std::uint32_t opened = handleAttributes(entry.handle.get());
  std::uint32_t again = 0;
  // Three signs mark a link: listed as one before the open, listed as one after it, or a handle
  // that is not itself a link yet not named directly inside this directory.
  const bool listedAsLink = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                            (NT_SUCCESS(queryRelative(handle(), name, again)) && (again & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
                            ((opened & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !isDirectEntry(handle(), entry.handle.get()));
  if ((opened & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The link itself is open: acting on it never touches what it points to.
    entry.attributes = opened;
    entry.refusal = u"it is a link";
  } else if (listedAsLink) {
    // The system followed the link: the handle is what it points to, and must not be used.
    entry.handle.reset();
    entry.refusal = u"it is a link";
  } else {
    entry.attributes = opened;
  }
  return entry;
}

FileHandle OwnedDirectory::createFile(const std::u16string& name) const {
  const FilePath where = path_.join(name);
  checkComponent(name, where);
  FileHandle file;
  // FILE_CREATE fails when any entry has the name; DELETE is asked for so the caller can later
  // mark the file for deletion through the handle.
  NTSTATUS status = openRelative(handle(), name, GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, FILE_CREATE,
                                 FILE_NON_DIRECTORY_FILE, file);
  if (status == kNameCollision) throwIoError(ERROR_FILE_EXISTS, where.text());
  if (!NT_SUCCESS(status)) throwStatus(status, where);
  return file;
}

void OwnedDirectory::moveHere(HANDLE entry, const std::u16string& name) const {
  const FilePath where = path_.join(name);
  checkComponent(name, where);
  std::vector<std::uint8_t> storage(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(storage.data());
  rename->ReplaceIfExists = FALSE;
  // RootDirectory makes FileName relative to this handle, so the target is this directory whatever
  // its path is now; ReplaceIfExists FALSE makes an existing name fail the rename.
  rename->RootDirectory = handle();
  rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK status{};
  NTSTATUS result = native().setInformation(entry, &status, rename, static_cast<ULONG>(storage.size()),
                                            kFileRenameInformation);
  if (!NT_SUCCESS(result)) throwStatus(result, where);
}

std::u16string OwnedDirectory::moveHereUnderFreshName(HANDLE entry) const {
  // counter is shared by every directory in the process and grows on each try, so successive names
  // differ under the same seed.
  static std::uint32_t counter = 0;
  const std::uint32_t seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (int attempt = 0;; ++attempt) {
    // Only the low 16 bits are used: seed low bits 0x1234 with counter 0 give toHex of 0x1234
    // between fer and .tmp.
    std::u16string name = concat({"fer", toHex(static_cast<std::int32_t>((seed + counter++) & 0xFFFF)), ".tmp"});
    try {
      moveHere(entry, name);
      return name;
    } catch (const IoError& error) {
      // Retries only while the error says the name exists; attempts 0 to 100 make 101 tries before
      // the error passes on.
      if (attempt >= 100 || (error.code() != ERROR_ALREADY_EXISTS && error.code() != ERROR_FILE_EXISTS)) throw;
    }
  }
}

void OwnedDirectory::deleteItself() const {
  FileHandle self;
  // Reopens the directory through its own handle with an empty name to get DELETE, which handle_
  // lacks; the extra handle closes on return.
  NTSTATUS status = openRelative(handle(), u"", DELETE, FILE_OPEN, FILE_DIRECTORY_FILE, self);
  if (!NT_SUCCESS(status)) throwStatus(status, path_);
  deleteOpenedEntry(self.get(), path_);
}

std::vector<std::u16string> OwnedDirectory::list() const {
  std::vector<std::u16string> names;
  std::vector<std::uint8_t> buffer(64 * 1024);
  // The restart class lists from the first entry even if this handle was listed before; later
  // calls continue with the plain class.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(handle(), kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
      if (GetLastError() == ERROR_NO_MORE_FILES) break;
      throwLastIoError(path_.text());
    }
    kind = FileIdBothDirectoryInfo;
    // Entries follow each other by NextEntryOffset; 0 marks the last one in this buffer.
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      std::u16string name(reinterpret_cast<const char16_t*>(info->FileName), info->FileNameLength / sizeof(wchar_t));
      if (name != u"." && name != u".." && !name.empty()) names.push_back(std::move(name));
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }
  return names;
}

std::optional<std::uint32_t> OwnedDirectory::attributesOf(const std::u16string& name) const {
  const FilePath where = path_.join(name);
  checkComponent(name, where);
  std::uint32_t attributes = 0;
  // The same listing lookup child and openChild use, so a link shows as a reparse point and the
  // entry itself is never opened.
  NTSTATUS status = queryRelative(handle(), name, attributes);
  if (isMissing(status)) return std::nullopt;
  if (!NT_SUCCESS(status)) throwStatus(status, where);
  return attributes;
}

}  // namespace fero
