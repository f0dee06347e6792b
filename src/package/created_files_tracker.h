// What one install created: directories, files and shortcuts, oldest first, so that a failed
// install can delete them again newest first. Each is recorded by the directory it was created
// in (held open), its name and its identity, and is deleted only when that name in that
// directory is still the very entry this run created.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/owned_directory.h"

namespace fero {

class CreatedFilesTracker {
 public:
  // Records an entry this run created as name in directory.
  void add(const std::shared_ptr<OwnedDirectory>& directory, const std::u16string& name, const EntryId& id);
  // Opens path from the known folder down, creating the missing directories and recording each
  // one it creates. Raises IoError (RefusedEntry for a link or a file in the way).
  std::shared_ptr<OwnedDirectory> createDirectories(const FilePath& known, const FilePath& path);
  // Deletes every recorded entry that is still the one created, newest first: directories only
  // when empty. Failures are ignored, so a directory that still holds something stays.
  void rollback();

  // The recorded entries' paths, oldest first.
  std::vector<FilePath> paths() const;

 private:
  struct Entry {
    std::shared_ptr<OwnedDirectory> directory;
    std::u16string name;
    EntryId id;
  };
  std::vector<Entry> entries_;
};

}  // namespace fero
