// What one install created: directories, files and shortcuts, oldest first, so that a failed
// install can delete them again newest first.
#pragma once

#include <vector>

#include "base/file_path.h"

namespace fero {

class CreatedFilesTracker {
 public:
  // Records a path that is about to be created (files are added before they are written).
  void add(const FilePath& path);
  // Creates the directory and its missing parents, recording each directory it creates. Fails
  // when a part of the path is a file or cannot be created, or when a root is missing.
  bool createDirectories(const FilePath& path);
  // Deletes every recorded path, newest first: directories that are empty and files. Failures
  // are ignored, so a directory that still holds something stays.
  void rollback();

  const std::vector<FilePath>& paths() const { return paths_; }

 private:
  std::vector<FilePath> paths_;
};

}  // namespace fero
