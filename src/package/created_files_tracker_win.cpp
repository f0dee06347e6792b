#include "package/created_files_tracker.h"

#include "base/files.h"

namespace fero {

void CreatedFilesTracker::add(const FilePath& path) { paths_.push_back(path); }

bool CreatedFilesTracker::createDirectories(const FilePath& path) {
  if (exists(path)) return isDirectory(path);
  std::optional<FilePath> parent = path.parent();
  // A single relative name has no parent to create it in.
  if (!parent || (parent->components().empty() && parent->root().empty())) return false;
  if (!createDirectories(*parent)) return false;
  add(path);
  return makeDirectory(path);
}

void CreatedFilesTracker::rollback() {
  for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) deleteEntry(*path);
}

}  // namespace fero
