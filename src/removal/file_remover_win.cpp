#include "removal/file_remover_win.h"

#include <windows.h>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "removal/installed_files.h"

namespace fero {

// An entry opened for removal: the handle to act through, or why there is none.
struct OpenedEntry {
  FileHandle handle;
  bool missing = false;
  // The open failed for another reason (in use without delete sharing, access denied).
  std::optional<IoError> error;
  // The entry must not be touched; says why.
  std::optional<std::u16string> refusal;
  bool directory = false;
};

namespace {

constexpr char16_t kGroup[] = u"uninst";
constexpr char16_t kTempPrefix[] = u"fer";

void refuse(const std::u16string& what, const std::u16string& reason) {
  log(u"Refuses to delete " + what + u": " + reason, kLogWarning, kGroup);
}

// Answers for an entry that needs no action: missing (true), refused, or of the other kind than
// the operation wants (false), logged as such; none when the entry is to be acted on.
std::optional<bool> settledWithoutAction(const OpenedEntry& entry, const FilePath& path, bool wantDirectory) {
  const std::u16string kind = wantDirectory ? u"directory" : u"file";
  if (entry.missing) {
    log((wantDirectory ? u"Directory " : u"File ") + path.text() + u" did not exists and can thus not be deleted",
        kLogInfo, kGroup);
    return true;
  }
  if (entry.refusal) {
    refuse(kind + u" " + path.text(), *entry.refusal);
    return false;
  }
  if (entry.handle && entry.directory != wantDirectory) {
    refuse(path.text(), wantDirectory ? u"it is a file, not a directory" : u"it is a directory, not a file");
    return false;
  }
  return std::nullopt;
}

}  // namespace

FileRemover::FileRemover(std::optional<FilePath> temporaryFolder) : temporaryFolder_(std::move(temporaryFolder)) {}

const std::u16string& FileRemover::scopeName(const FilePath& scope) {
  auto known = scopeNames_.find(scope);
  if (known != scopeNames_.end()) return known->second;
  FileHandle folder = openEntry(scope, false, true);
  std::u16string name = finalPathOf(folder.get());
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  return scopeNames_.emplace(scope, std::move(name)).first->second;
}

std::optional<std::u16string> FileRemover::refusalOf(HANDLE entry, const FilePath& scope, const FilePath& path,
                                                     bool& directory) {
  if (!liesBelow(scope, path)) return u"it is not inside " + scope.text();
  try {
    // Inside scope and reached through no link, the entry's own name is the scope's followed by
    // the entry's components below it.
    std::u16string expected = scopeName(scope);
    for (std::size_t i = scope.components().size(); i < path.components().size(); ++i) {
      expected += u"\\" + path.components()[i];
    }
    const std::uint32_t attributes = attributesOf(entry);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !equalsIgnoringCase(finalPathOf(entry), expected)) {
      return std::u16string(u"it is a link or is reached through one");
    }
    directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } catch (const IoError& error) {
    return u"it can't be checked: " + error.text();
  }
  return std::nullopt;
}

OpenedEntry FileRemover::openForRemoval(const FilePath& path, const std::optional<FilePath>& scope) {
  OpenedEntry entry;
  std::optional<FilePath> within = scope ? scope : path.parent();
  if (!within) {
    entry.refusal = u"it has no directory to lie in";
    return entry;
  }
  try {
    entry.handle = openEntry(path, true);
  } catch (const IoError& error) {
    if (!exists(path)) {
      entry.missing = true;
      return entry;
    }
    entry.error = error;
    // Nothing to act through; the name is still queued for restart, but only when the
    // directory holding it checks out.
    std::optional<FilePath> parent = path.parent();
    if (parent && *parent != *within) {
      try {
        FileHandle folder = openEntry(*parent, false);
        bool directory = false;
        entry.refusal = refusalOf(folder.get(), *within, *parent, directory);
      } catch (const IoError& folderError) {
        entry.refusal = u"it can't be checked: " + folderError.text();
      }
    } else if (!parent || !liesBelow(*within, path)) {
      entry.refusal = u"it is not inside " + within->text();
    }
    return entry;
  }
  entry.refusal = refusalOf(entry.handle.get(), *within, path, entry.directory);
  return entry;
}

// Reserves a fresh name with GetTempFileNameW in folder and moves the file onto it through its
// handle. A failed move takes the reserved empty file away again, through a handle checked like
// any other entry, so it can't keep a directory from being removed.
FilePath FileRemover::moveOntoTempName(const FilePath& path, const OpenedEntry& entry, const FilePath& folder,
                                       std::optional<FilePath>& reserved) {
  reserved = tempFileName(folder, std::u16string(kTempPrefix), 0);
  try {
    if (!entry.handle) throw *entry.error;
    renameThroughHandle(entry.handle.get(), path, *reserved);
  } catch (const IoError&) {
    OpenedEntry empty = openForRemoval(*reserved, folder);
    if (empty.handle && !empty.refusal && !empty.directory) {
      try {
        deleteThroughHandle(empty.handle.get(), *reserved);
      } catch (const IoError&) {
      }
    }
    throw;
  }
  return *reserved;
}

bool FileRemover::deleteFile(const FilePath& path, const std::optional<FilePath>& scope) {
  OpenedEntry entry = openForRemoval(path, scope);
  if (std::optional<bool> settled = settledWithoutAction(entry, path, false)) return *settled;
  if (entry.handle) {
    try {
      deleteThroughHandle(entry.handle.get(), path);
      entry.handle.reset();
      log(u"Successfully deleted file " + path.text(), kLogInfo, u"");
      return true;
    } catch (const IoError& error) {
      log(u"When deleting file " + path.text() + u": " + error.text(), kLogInfo, kGroup);
    }
  } else {
    log(u"When deleting file " + path.text() + u": " + entry.error->text(), kLogInfo, kGroup);
  }
  if (!temporaryMoveFailed_ && moveIntoTemporaryFolder(path, entry)) return true;
  renameInPlace(path, entry);
  return false;
}

bool FileRemover::moveIntoTemporaryFolder(const FilePath& path, const OpenedEntry& entry) {
  std::optional<FilePath> reserved;
  try {
    if (!temporaryFolder_) temporaryFolder_ = FilePath::parse(tempFolder());
    FilePath target = moveOntoTempName(path, entry, *temporaryFolder_, reserved);
    log(u"Successfully moved " + path.text() + u" into temporary folder in " + target.text() +
            u"; will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(target));
    return true;
  } catch (const IoError& error) {
    log(error,
        u"When trying to move file into temporary folder " + (reserved ? reserved->text() : std::u16string(u"null")) +
            u"; we will not try it again",
        kLogInfo, kGroup);
    temporaryMoveFailed_ = true;
    return false;
  }
}

void FileRemover::renameInPlace(const FilePath& path, const OpenedEntry& entry) {
  std::optional<FilePath> reserved;
  try {
    FilePath folder = path.parent().value_or(FilePath());
    FilePath target = moveOntoTempName(path, entry, folder, reserved);
    log(u"Successfully moved " + path.text() + u" into temporary file " + target.text() +
            u" in current directory; will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(target));
  } catch (const IoError& error) {
    log(error, u"When trying to rename file; we will try to delete it when we exit", kLogInfo, kGroup);
    deferred_.push_back(u"f" + absolute(path));
  }
}

bool FileRemover::deleteDirectory(const FilePath& path, const std::optional<FilePath>& scope) {
  OpenedEntry entry = openForRemoval(path, scope);
  if (std::optional<bool> settled = settledWithoutAction(entry, path, true)) return *settled;
  try {
    if (!entry.handle) throw *entry.error;
    deleteThroughHandle(entry.handle.get(), path);
    entry.handle.reset();
    log(u"Successfully deleted directory " + path.text(), kLogInfo, kGroup);
    return true;
  } catch (const IoError& error) {
    log(u"When trying to delete directory " + path.text() + u": " + error.text() +
            u"; we will try to delete it when we exit",
        kLogInfo, kGroup);
    deferred_.push_back(u"d" + absolute(path));
    return false;
  }
}

void FileRemover::scheduleDeferredDeletions() {
  for (const std::u16string& entry : deferred_) {
    try {
      moveFile(FilePath::parse(std::u16string_view(entry).substr(1)), std::nullopt, MOVEFILE_DELAY_UNTIL_REBOOT);
    } catch (const IoError& error) {
      log(u"When scheduling deletion of " + entry + u": " + error.text(), kLogInfo, kGroup);
    }
  }
}

bool FileRemover::isOwnDirectory(const FilePath& scope, const FilePath& path) {
  std::optional<std::u16string> refusal;
  try {
    FileHandle entry = openEntry(path, false);
    bool directory = false;
    refusal = refusalOf(entry.get(), scope, path, directory);
    if (!refusal && !directory) refusal = u"it is not a directory";
  } catch (const IoError& error) {
    refusal = u"it can't be checked: " + error.text();
  }
  if (refusal) log(u"Refuses to enter " + path.text() + u": " + *refusal, kLogWarning, kGroup);
  return !refusal;
}

}  // namespace fero
