#include "removal/file_remover_win.h"

#include <windows.h>

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/wide.h"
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

// The system's name that an entry inside scope has when nothing on the way is a link: the
// scope's own resolved name followed by the entry's components below the scope.
std::u16string expectedFinalPath(const FilePath& scope, const FilePath& path) {
  FileHandle folder = openEntry(scope, false, true);
  std::u16string name = finalPathOf(folder.get());
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  for (std::size_t i = scope.components().size(); i < path.components().size(); ++i) {
    name += u"\\" + path.components()[i];
  }
  return name;
}

// Why the opened entry must not be touched as path inside scope; none when it may.
std::optional<std::u16string> refusalOf(HANDLE entry, const FilePath& scope, const FilePath& path) {
  if (!liesBelow(scope, path)) return u"it is not inside " + scope.text();
  try {
    if ((attributesOf(entry) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        !equalsIgnoringCase(finalPathOf(entry), expectedFinalPath(scope, path))) {
      return std::u16string(u"it is a link or is reached through one");
    }
  } catch (const IoError& error) {
    return u"it can't be checked: " + error.text();
  }
  return std::nullopt;
}

OpenedEntry openForRemoval(const FilePath& path, const std::optional<FilePath>& scope) {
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
        entry.refusal = refusalOf(folder.get(), *within, *parent);
      } catch (const IoError& folderError) {
        entry.refusal = u"it can't be checked: " + folderError.text();
      }
    } else if (!parent || !liesBelow(*within, path)) {
      entry.refusal = u"it is not inside " + within->text();
    }
    return entry;
  }
  entry.refusal = refusalOf(entry.handle.get(), *within, path);
  if (!entry.refusal) {
    try {
      entry.directory = (attributesOf(entry.handle.get()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } catch (const IoError& error) {
      entry.refusal = u"it can't be checked: " + error.text();
    }
  }
  return entry;
}

// Reserves a fresh name with GetTempFileNameW in folder and moves the file onto it through its
// handle. A failed move takes the reserved empty file away again, so it can't keep a directory
// from being removed.
FilePath moveOntoTempName(const FilePath& path, const OpenedEntry& entry, const FilePath& folder,
                          std::optional<FilePath>& reserved) {
  reserved = tempFileName(folder, std::u16string(kTempPrefix), 0);
  try {
    if (!entry.handle) throw *entry.error;
    renameThroughHandle(entry.handle.get(), path, *reserved);
  } catch (const IoError&) {
    DeleteFileW(wide(reserved->text()));
    throw;
  }
  return *reserved;
}

void refuse(const std::u16string& what, const std::u16string& reason) {
  log(u"Refuses to delete " + what + u": " + reason, kLogWarning, kGroup);
}

}  // namespace

FileRemover::FileRemover(std::optional<FilePath> temporaryFolder) : temporaryFolder_(std::move(temporaryFolder)) {}

bool FileRemover::deleteFile(const FilePath& path, const std::optional<FilePath>& scope) {
  OpenedEntry entry = openForRemoval(path, scope);
  if (entry.missing) {
    log(u"File " + path.text() + u" did not exists and can thus not be deleted", kLogInfo, kGroup);
    return true;
  }
  if (entry.refusal) {
    refuse(u"file " + path.text(), *entry.refusal);
    return false;
  }
  if (entry.directory) {
    refuse(path.text(), u"it is a directory, not a file");
    return false;
  }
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
  if (entry.missing) {
    log(u"Directory " + path.text() + u" did not exists and can thus not be deleted", kLogInfo, kGroup);
    return true;
  }
  if (entry.refusal) {
    refuse(u"directory " + path.text(), *entry.refusal);
    return false;
  }
  if (entry.handle && !entry.directory) {
    refuse(path.text(), u"it is a file, not a directory");
    return false;
  }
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

bool isOwnDirectory(const FilePath& scope, const FilePath& path) {
  std::optional<std::u16string> refusal;
  try {
    FileHandle entry = openEntry(path, false);
    refusal = refusalOf(entry.get(), scope, path);
    if (!refusal && (attributesOf(entry.get()) & FILE_ATTRIBUTE_DIRECTORY) == 0) refusal = u"it is not a directory";
  } catch (const IoError& error) {
    refusal = u"it can't be checked: " + error.text();
  }
  if (refusal) log(u"Refuses to enter " + path.text() + u": " + *refusal, kLogWarning, kGroup);
  return !refusal;
}

}  // namespace fero
