// Deleting the files and directories of an installation that may still be in use. A file that
// can't be deleted is moved into the temporary folder, or renamed in place, and what still
// can't go is handed to Windows for deletion at the next restart.
//
// The names come from files and registry values that anyone could have written, so every entry
// is opened first and acted on through that handle, and only when the system's own name for it
// lies inside the directory being cleaned: a link (junction, symbolic link, mount point) below
// that directory is never followed, and a directory is never taken for a file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_path.h"

namespace fero {

struct OpenedEntry;

class FileRemover {
 public:
  // Without a folder the user's temporary folder is looked up on the first move.
  explicit FileRemover(std::optional<FilePath> temporaryFolder = std::nullopt);

  // Deletes one regular file that lies inside scope (by default the file's own directory) once
  // links are resolved. True when the file is gone or was moved out of its directory; false
  // when it is still in its directory, perhaps under another name and queued for deletion at
  // restart, or when it was refused (a link, a path through a link, a directory).
  bool deleteFile(const FilePath& path, const std::optional<FilePath>& scope = std::nullopt);
  // Removes one empty directory inside scope (by default its parent); false when its deletion
  // was deferred or refused.
  bool deleteDirectory(const FilePath& path, const std::optional<FilePath>& scope = std::nullopt);
  // Hands the deferred list to Windows in the order it was filled.
  void scheduleDeferredDeletions();
  // Whether path names a directory that really lies inside scope: not a link, not reached
  // through one. A directory that isn't is logged as refused, with the reason.
  bool isOwnDirectory(const FilePath& scope, const FilePath& path);

  // "f" or "d" followed by an absolute path, in the order of deferral.
  const std::vector<std::u16string>& deferred() const { return deferred_; }

 private:
  // Opens an entry for removal and checks it against scope (by default its parent).
  OpenedEntry openForRemoval(const FilePath& path, const std::optional<FilePath>& scope);
  // Why the opened entry must not be touched as path inside scope; none when it may. Fills in
  // whether it is a directory.
  std::optional<std::u16string> refusalOf(HANDLE entry, const FilePath& scope, const FilePath& path,
                                          bool& directory);
  // The system's own name for scope, links resolved, taken once per removal.
  const std::u16string& scopeName(const FilePath& scope);
  // Moves the file onto a name reserved in folder; raises IoError.
  FilePath moveOntoTempName(const FilePath& path, const OpenedEntry& entry, const FilePath& folder,
                            std::optional<FilePath>& reserved);
  bool moveIntoTemporaryFolder(const FilePath& path, const OpenedEntry& entry);
  void renameInPlace(const FilePath& path, const OpenedEntry& entry);

  std::vector<std::u16string> deferred_;
  std::optional<FilePath> temporaryFolder_;
  bool temporaryMoveFailed_ = false;
  std::unordered_map<FilePath, std::u16string> scopeNames_;
};

}  // namespace fero
