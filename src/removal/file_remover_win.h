// Deleting the files and directories of an installation that may still be in use. A file that
// can't be deleted is moved into the temporary folder, or renamed in place, and what still
// can't go is handed to Windows for deletion at the next restart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file_path.h"

namespace fero {

class FileRemover {
 public:
  // Without a folder the user's temporary folder is looked up on the first move.
  explicit FileRemover(std::optional<FilePath> temporaryFolder = std::nullopt);

  // True when the file is gone or was moved out of its directory; false when it is still in its
  // directory, perhaps under another name, and queued for deletion at restart.
  bool deleteFile(const FilePath& path);
  // Removes one empty directory; false when its deletion was deferred.
  bool deleteDirectory(const FilePath& path);
  // Hands the deferred list to Windows in the order it was filled.
  void scheduleDeferredDeletions();

  // "f" or "d" followed by an absolute path, in the order of deferral.
  const std::vector<std::u16string>& deferred() const { return deferred_; }

 private:
  bool moveIntoTemporaryFolder(const FilePath& path);
  void renameInPlace(const FilePath& path);

  std::vector<std::u16string> deferred_;
  std::optional<FilePath> temporaryFolder_;
  bool temporaryMoveFailed_ = false;
};

}  // namespace fero
