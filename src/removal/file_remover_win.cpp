/*
 * Carries out the removal's deletions through directory handles kept open in a map keyed by path.
 * directoryAt opens each directory once, walking down from a registered known folder or from a
 * directory already open, or opening it as named, and records it as open or as missing. deleteFile
 * and deleteDirectory first open their scope, so the target is then reached down from it, and they
 * act on the entry through its own handle. A file that can't be deleted is moved into the
 * temporary folder or renamed in place, and the name is queued in deferred_, which
 * scheduleDeferredDeletions hands to Windows in order.
 */
#include "removal/file_remover_win.h"

#include <windows.h>

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "removal/installed_files.h"

namespace fero {

namespace {

constexpr char16_t kGroup[] = u"uninst";

// Refusals are warnings in the removal's group, unlike the informational lines written through
// logInfo.
void refuse(const std::u16string& what, const std::u16string& reason) {
  log({"Refuses to delete ", what, ": ", reason}, kLogWarning, kGroup);
}

// Joined only when the log takes it, as log({parts}) does.
void logInfo(std::initializer_list<TextPart> parts) { log(parts, kLogInfo, kGroup); }

}  // namespace

FileRemover::FileRemover(std::optional<FilePath> temporaryFolder) : temporaryFolder_(std::move(temporaryFolder)) {}

// A folder is stored once; directoryAt only asks whether any known folder holds a path, so the
// order of registration does not matter.
void FileRemover::addKnownFolder(const FilePath& folder) {
  if (std::find(knownFolders_.begin(), knownFolders_.end(), folder) == knownFolders_.end()) {
    knownFolders_.push_back(folder);
  }
}

// A cached handle wins. Otherwise a path that lies below a known folder or an open directory, and
// is not itself known, is reached by getting its parent the same way, recursively, and opening the
// child through it. Any other path is opened as named. Example: with known folder C:\K, the path
// C:\K\Temp is reached as child Temp of C:\K, and C:\K is opened by name because it is known.
std::shared_ptr<OwnedDirectory> FileRemover::directoryAt(const FilePath& path, bool create) {
  auto known = opened_.find(path);
  if (known != opened_.end()) return known->second;
  // Creating can bring back a directory recorded as missing, so every missing record is dropped;
  // without this, a temporary folder found missing earlier could never be made.
  if (create) {
    missing_.clear();
  } else {
    // Without create, a path at or below one found missing is answered as missing without touching
    // the file system.
    for (const FilePath& gone : missing_) {
      if (gone == path || liesBelow(gone, path)) return nullptr;
    }
  }
  std::shared_ptr<OwnedDirectory> directory;
  std::optional<FilePath> parent = path.parent();
  const bool isKnown = std::find(knownFolders_.begin(), knownFolders_.end(), path) != knownFolders_.end();
  // Below a known folder, or below a directory already open, the path is reached from there.
  bool reachable = false;
  for (const FilePath& folder : knownFolders_) reachable = reachable || liesBelow(folder, path);
  for (const auto& open : opened_) reachable = reachable || liesBelow(open.first, path);
  // create is passed on to the parent as well.
  if (reachable && !isKnown && parent) {
    std::shared_ptr<OwnedDirectory> above = directoryAt(*parent, create);
    if (!above) return nullptr;
    directory = above->child(path.lastName(), create);
  } else {
    try {
      directory = OwnedDirectory::open(path, path);
    } catch (const IoError& error) {
      // Only absence gives a null directory; any other IoError reaches the caller.
      if (error.code() != ERROR_FILE_NOT_FOUND && error.code() != ERROR_PATH_NOT_FOUND) throw;
    }
  }
  // Either outcome is remembered for the rest of the removal: the handle in opened_, the absence
  // in missing_.
  if (directory) {
    opened_[path] = directory;
  } else {
    missing_.push_back(path);
  }
  return directory;
}

void FileRemover::forgetAtOrBelow(const FilePath& path) {
  for (auto entry = opened_.begin(); entry != opened_.end();) {
    // Dropping the cached handles at and below path lets those directories close; erase returns
    // the next iterator, so the loop keeps going safely.
    if (entry->first == path || liesBelow(path, entry->first)) {
      entry = opened_.erase(entry);
    } else {
      ++entry;
    }
  }
}

void FileRemover::defer(char16_t kind, const FilePath& path) {
  // The kind letter plus the absolute path is the entry given to Windows; the path as given is
  // kept apart so deleteDirectory can tell whether anything below a directory was queued.
  deferred_.push_back(kind + absolute(path));
  deferredPaths_.push_back(path);
}

bool FileRemover::deleteFile(const FilePath& path, const std::optional<FilePath>& scope) {
  std::optional<FilePath> parent = path.parent();
  // The scope defaults to the file's own directory, and the file must lie below it.
  std::optional<FilePath> within = scope ? scope : parent;
  if (!parent || !within || path.components().empty()) {
    refuse(concat({"file ", path.text()}), u"it has no directory to lie in");
    return false;
  }
  if (!liesBelow(*within, path)) {
    refuse(concat({"file ", path.text()}), concat({"it is not inside ", within->text()}));
    return false;
  }
  std::shared_ptr<OwnedDirectory> directory;
  std::optional<ChildEntry> entry;
  try {
    // Opening the scope first puts it in opened_, so the parent is then reached down from the
    // scope through checked handles rather than by its full name; a link between scope and file
    // raises RefusedEntry.
    if (*parent != *within) directoryAt(*within);
    directory = directoryAt(*parent);
    if (directory) entry = directory->openChild(path.lastName(), true);
  } catch (const RefusedEntry& refused) {
    refuse(concat({"file ", path.text()}), refused.reason());
    return false;
  } catch (const IoError& error) {
    logInfo({"When deleting file ", path.text(), ": ", error.text()});
    // Nothing to act through; the name is queued for restart, its directory having checked out.
    if (directory) {
      log(error, u"When trying to rename file; we will try to delete it when we exit", kLogInfo, kGroup);
      defer(u'f', path);
      return false;
    }
    refuse(concat({"file ", path.text()}), concat({"it can't be checked: ", error.text()}));
    return false;
  }
  // A missing file, or one in a missing directory, counts as removed.
  if (!entry) {
    logInfo({"File ", path.text(), " did not exists and can thus not be deleted"});
    return true;
  }
  if (entry->refusal) {
    refuse(concat({"file ", path.text()}), *entry->refusal);
    return false;
  }
  if (entry->directory()) {
    refuse(path.text(), u"it is a directory, not a file");
    return false;
  }
  try {
    // The deletion acts on the handle already checked, not on the name.
    deleteOpenedEntry(entry->handle.get(), path);
    entry->handle.reset();
    log({"Successfully deleted file ", path.text()}, kLogInfo, u"");
    return true;
  } catch (const IoError& error) {
    logInfo({"When deleting file ", path.text(), ": ", error.text()});
  }
  // Once the temporary folder has proved unusable, later files skip it and go straight to renaming
  // in place.
  if (!temporaryMoveFailed_) {
    if (std::optional<FilePath> moved = moveIntoTemporaryFolder(path, entry->handle.get())) {
      logInfo({"Successfully moved ", path.text(), " into temporary folder in ", moved->text(),
               "; will try to delete it when we exit"});
      defer(u'f', *moved);
      // A file moved out of its directory returns true, even though it is queued under its new
      // name.
      return true;
    }
  }
  // Renaming in place, and queuing under the old name when that fails, both leave the file in its
  // directory, hence false either way.
  try {
    FilePath renamed = directory->path().join(directory->moveHereUnderFreshName(entry->handle.get()));
    logInfo({"Successfully moved ", path.text(), " into temporary file ", renamed.text(),
             " in current directory; will try to delete it when we exit"});
    defer(u'f', renamed);
  } catch (const IoError& error) {
    log(error, u"When trying to rename file; we will try to delete it when we exit", kLogInfo, kGroup);
    defer(u'f', path);
  }
  return false;
}

std::optional<FilePath> FileRemover::moveIntoTemporaryFolder(const FilePath& path, HANDLE entry) {
  std::shared_ptr<OwnedDirectory> folder;
  try {
    // create lets directoryAt make the folder when it is reached below a known folder; a folder
    // that can't be had at all sets temporaryMoveFailed_, so the attempt is made only once per
    // remover.
    if (temporaryFolder_) folder = directoryAt(*temporaryFolder_, true);
  } catch (const InputOutputError& error) {
    logInfo({"When opening the temporary folder ", temporaryFolder_->text(), ": ", error.text()});
  }
  if (!folder) {
    logInfo({"When trying to move file into temporary folder null; we will not try it again"});
    temporaryMoveFailed_ = true;
    return std::nullopt;
  }
  try {
    return folder->path().join(folder->moveHereUnderFreshName(entry));
  } catch (const IoError& error) {
    // Only this file failed (another volume, say): the next one is tried again.
    log(error, concat({"When trying to move file ", path.text(), " into temporary folder ", folder->path().text()}),
        kLogInfo, kGroup);
    return std::nullopt;
  }
}

bool FileRemover::deleteDirectory(const FilePath& path, const std::optional<FilePath>& scope) {
  std::optional<FilePath> within = scope ? scope : path.parent();
  // Unlike in deleteFile, the scope may be the directory itself.
  if (!within || (*within != path && !liesBelow(*within, path))) {
    refuse(concat({"directory ", path.text()}),
           concat({"it is not inside ", (within ? within->text() : std::u16string())}));
    return false;
  }
  std::shared_ptr<OwnedDirectory> directory;
  try {
    // As in deleteFile, the scope is opened first so the directory is reached down from it.
    if (*within != path) directoryAt(*within);
    directory = directoryAt(path);
  } catch (const RefusedEntry& refusal) {
    refuse(concat({"directory ", path.text()}), refusal.reason());
    return false;
  } catch (const IoError& error) {
    refuse(concat({"directory ", path.text()}), concat({"it can't be checked: ", error.text()}));
    return false;
  }
  if (!directory) {
    logInfo({"Directory ", path.text(), " did not exists and can thus not be deleted"});
    return true;
  }
  try {
    directory->deleteItself();
    // The directory goes when the last handle to it closes; the ones kept below it go first.
    forgetAtOrBelow(path);
    directory.reset();
    log({"Successfully deleted directory ", path.text()}, kLogInfo, kGroup);
    return true;
  } catch (const IoError& error) {
    bool holdsDeferred = false;
    // The directory is queued only when some queued path lies below it, and after that path, so at
    // restart its files go first; one that fails for another reason, such as holding files that
    // were not queued, is only logged.
    for (const FilePath& deferred : deferredPaths_) holdsDeferred = holdsDeferred || liesBelow(path, deferred);
    if (holdsDeferred) {
      logInfo({"When trying to delete directory ", path.text(), ": ", error.text(),
               "; we will try to delete it when we exit"});
      defer(u'd', path);
    } else {
      logInfo({"When trying to delete directory ", path.text(), ": ", error.text()});
    }
    return false;
  }
}

void FileRemover::scheduleDeferredDeletions() {
  for (const std::u16string& entry : deferred_) {
    try {
      // The kind letter is dropped; a move with no target and MOVEFILE_DELAY_UNTIL_REBOOT asks
      // Windows to delete the name at restart. A failing entry is logged and the rest still go.
      moveFile(FilePath::parse(std::u16string_view(entry).substr(1)), std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT);
    } catch (const IoError& error) {
      logInfo({"When scheduling deletion of ", entry, ": ", error.text()});
    }
  }
}

FileRemover::Directory FileRemover::check(const FilePath& scope, const FilePath& path, const std::u16string& what) {
  std::optional<std::u16string> refusal;
  // The scope is opened first so path is reached from it; a missing scope makes path missing
  // through missing_. A missing path returns missing without a log line, and only refusals are
  // logged.
  if (scope != path && !liesBelow(scope, path)) {
    refusal = concat({"it is not inside ", scope.text()});
  } else {
    try {
      directoryAt(scope);
      if (!directoryAt(path)) return Directory::missing;
    } catch (const RefusedEntry& refused) {
      refusal = refused.reason();
    } catch (const IoError& error) {
      refusal = concat({"it can't be checked: ", error.text()});
    }
  }
  if (!refusal) return Directory::own;
  log({"Refuses to ", what, " ", path.text(), ": ", *refusal}, kLogWarning, kGroup);
  return Directory::refused;
}

std::vector<std::u16string> FileRemover::listNames(const FilePath& directory) {
  try {
    // A refusal is a warning and any other error only informational; both give an empty list, as a
    // missing directory does.
    if (std::shared_ptr<OwnedDirectory> opened = directoryAt(directory)) return opened->list();
  } catch (const RefusedEntry& refused) {
    log({"Refuses to clean ", directory.text(), ": ", refused.reason()}, kLogWarning, kGroup);
  } catch (const IoError& error) {
    logInfo({"When listing ", directory.text(), ": ", error.text()});
  }
  return {};
}

}  // namespace fero
