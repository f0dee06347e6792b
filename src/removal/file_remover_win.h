// Deleting the files and directories of an installation that may still be in use. A file that
// can't be deleted is moved into the product's temporary folder, or renamed in place, and what
// still can't go is handed to Windows for deletion at the next restart.
//
// The names come from files and registry values that anyone could have written, so nothing is
// reached by its path: each folder the removal works in is opened once, from a folder the
// system named down, every component checked not to be a link, and every entry inside it is
// opened relative to that handle, checked, and acted on through its own handle. A link is
// never followed, a directory is never taken for a file, and a folder swapped for a link while
// it is being cleaned is still the one cleaned.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/owned_directory.h"

namespace fero {

class FileRemover {
 public:
  // Locked files are moved into temporaryFolder (created when missing, below a known folder
  // when one is registered); without one they are renamed in their own directory.
  explicit FileRemover(std::optional<FilePath> temporaryFolder = std::nullopt);

  // A folder the system named (application data, Programs, desktop): entries at or below it
  // are reached from it down. A folder below no known folder is taken as it is named.
  void addKnownFolder(const FilePath& folder);
  void setTemporaryFolder(const FilePath& folder) { temporaryFolder_ = folder; }

  // Deletes one regular file that lies inside scope (by default the file's own directory). True
  // when the file is gone or was moved out of its directory; false when it is still in its
  // directory, perhaps under another name and queued for deletion at restart, or when it was
  // refused (a link, a path through a link, a directory).
  bool deleteFile(const FilePath& path, const std::optional<FilePath>& scope = std::nullopt);
  // Removes one empty directory inside scope (by default its parent); false when it stays. It is
  // queued for restart only when something in it was.
  bool deleteDirectory(const FilePath& path, const std::optional<FilePath>& scope = std::nullopt);
  // Hands the deferred list to Windows in the order it was filled.
  void scheduleDeferredDeletions();
  // Whether path names a directory that really lies inside scope: not a link, not reached
  // through one. A directory that isn't is logged as refused, with the reason; a missing one is
  // not, and gives false.
  bool isOwnDirectory(const FilePath& scope, const FilePath& path) { return check(scope, path) == Directory::own; }
  enum class Directory { own, missing, refused };
  // The same, telling a missing directory from a refused one; a refusal is logged as refusing
  // to do `what` ("enter", "clean") with the directory.
  Directory check(const FilePath& scope, const FilePath& path, const std::u16string& what = u"enter");
  // The names in a directory reached as above; empty when it is missing or refused (logged).
  std::vector<std::u16string> listNames(const FilePath& directory);

  // "f" or "d" followed by an absolute path, in the order of deferral.
  const std::vector<std::u16string>& deferred() const { return deferred_; }

 private:
  // The directory at path, reached from the nearest known folder down (or opened as named when
  // none holds it) and kept open for the rest of the removal; null when missing. Raises IoError,
  // RefusedEntry for a link or a file on the way. A directory found missing stays missing for
  // the rest of the removal, unless this remover creates it.
  std::shared_ptr<OwnedDirectory> directoryAt(const FilePath& path, bool create = false);
  void forgetAtOrBelow(const FilePath& path);
  // Moves the opened entry into the temporary folder; the name it now has, none when it can't.
  std::optional<FilePath> moveIntoTemporaryFolder(const FilePath& path, HANDLE entry);
  void defer(char16_t kind, const FilePath& path);

  std::vector<std::u16string> deferred_;
  std::vector<FilePath> deferredPaths_;
  std::optional<FilePath> temporaryFolder_;
  bool temporaryMoveFailed_ = false;
  std::vector<FilePath> knownFolders_;
  std::map<FilePath, std::shared_ptr<OwnedDirectory>> opened_;
  // Directories found missing: the shortcut sets of every language name the same few folders.
  std::vector<FilePath> missing_;
};

}  // namespace fero
