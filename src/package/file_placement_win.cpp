#include "package/file_placement_win.h"

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/message.h"
#include "base/values.h"
#include "base/win_error.h"
#include "package/payload.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"fr";

std::u16string kindOf(const ChildEntry& entry) {
  if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return u"a link";
  if (entry.directory()) return u"a directory";
  if (entry.handle && linkCountOf(entry.handle.get()) > 1) return u"a file with other names (a hard link)";
  return u"a file";
}

// The directory that holds the entry's file, its missing directories created and recorded.
OwnedDirectory& directoryFor(OwnedDirectory& installDir, const FilePath& relative, CreatedFilesTracker& tracker,
                             std::shared_ptr<OwnedDirectory>& holder) {
  const std::vector<std::u16string>& names = relative.components();
  if (names.size() <= 1) return installDir;
  std::vector<OwnedDirectory::Created> created;
  std::shared_ptr<OwnedDirectory> current;
  try {
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      OwnedDirectory& parent = current ? *current : installDir;
      current = parent.child(names[i], false, &created);
      if (!current) throwIoError(ERROR_PATH_NOT_FOUND, parent.path().join(names[i]).text());
    }
  } catch (...) {
    for (const auto& made : created) tracker.add(made.parent, made.name, made.id);
    throw;
  }
  for (const auto& made : created) tracker.add(made.parent, made.name, made.id);
  holder = current;
  return *holder;
}

// Creates the entry's file and writes its data, one write per piece the reader hands out, and
// sets the last-write time unless `modified` is -1. A file this call created and could not
// finish is deleted again. Raises IoError when the file can't be created or written.
void writeEntry(OwnedDirectory& installDir, const FilePath& file, const FilePath& relative, PayloadReader& entries,
                std::int64_t modified, CreatedFilesTracker& tracker) {
  std::shared_ptr<OwnedDirectory> holder;
  OwnedDirectory& directory = directoryFor(installDir, relative, tracker, holder);
  const std::u16string name = relative.lastName();
  FileHandle handle = createClearingWay(directory, name, kGroup);
  const EntryId id = directory.idOfEntry(handle.get());
  const HANDLE raw = handle.get();
  FileOutputStream out(std::move(handle), file.text());
  try {
    for (std::string_view piece = entries.nextData(); !piece.empty(); piece = entries.nextData()) out.write(piece);
    // Set through the handle that wrote the data, after the last write: one open per file. A
    // time that can't be set leaves the time of writing; nothing relies on it.
    if (modified != kNoModificationTime) setLastModified(raw, modified);
  } catch (...) {
    try {
      deleteOpenedEntry(raw, file);
    } catch (const IoError&) {
    }
    throw;
  }
  out.close();
  tracker.add(holder ? holder : installDir.self(), name, id);
  log({"Created file ", file.text()}, kLogInfo, kGroup);
}

}  // namespace

void clearWay(OwnedDirectory& directory, const std::u16string& name, const std::u16string& group) {
  std::optional<ChildEntry> entry = directory.openChild(name, true);
  if (!entry) return;
  const FilePath path = directory.path().join(name);
  if (!entry->handle) throw RefusedEntry(path, u"it is a link, and can't be moved out of the way without following it");
  const std::u16string kind = kindOf(*entry);
  const std::u16string fresh = directory.moveHereUnderFreshName(entry->handle.get());
  const FilePath moved = directory.path().join(fresh);
  bool deleted = false;
  try {
    deleteOpenedEntry(entry->handle.get(), moved);
    entry->handle.reset();
    deleted = true;
  } catch (const IoError&) {
  }
  // Whether a deleted directory really went shows only once the handle is closed.
  if (deleted && entry->directory() && directory.attributesOf(fresh)) deleted = false;
  log({"Found ", kind, " at ", path.text(), "; moved it out of the way",
       (deleted ? u" and deleted it" : u" to " + moved.text())},
      kLogWarning, group);
}

FileHandle createClearingWay(OwnedDirectory& directory, const std::u16string& name, const std::u16string& group) {
  try {
    return directory.createFile(name);
  } catch (const IoError& error) {
    if (error.code() != ERROR_FILE_EXISTS) throw;
  }
  clearWay(directory, name, group);
  return directory.createFile(name);
}

bool placeFiles(OwnedDirectory& installDir, PayloadReader& entries, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  while (std::optional<PayloadFile> entry = entries.nextEntry()) {
    const FilePath relative = FilePath::parse(entry->name);
    const FilePath file = installDir.path().join(relative);
    for (;;) {
      try {
        if (relative.components().empty()) throw DataError("A payload entry has no name");
        writeEntry(installDir, file, relative, entries, entry->modified, tracker);
        break;
      } catch (const InputOutputError& error) {
        log({"When writing file ", file.text(), ": ", error.text()}, kLogInfo, kGroup);
        int answer = prompt.ask(LocalizedMessage("ErrorWritingFile", file.text(), error.text()),
                                kStyleAbortRetryIgnore, kAnswerAbort);
        if (answer == kAnswerRetry) {
          entries.restartData();
          continue;
        }
        if (answer == kAnswerIgnore) break;
        return false;
      }
    }
  }
  return true;
}

bool placeFiles(OwnedDirectory& installDir, FeroBuffer& entries, CreatedFilesTracker& tracker, UserPrompt& prompt) {
  BufferPayloadReader reader(entries);
  return placeFiles(installDir, reader, tracker, prompt);
}

}  // namespace fero
