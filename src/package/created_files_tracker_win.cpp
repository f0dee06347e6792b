/*
 * Records created entries in creation order and deletes them newest first. Each entry is kept as
 * its open parent directory, its name and its identity. rollback reopens the name without
 * following links and deletes the entry only if its identity still matches. createDirectories
 * feeds the tracker with the directories that OwnedDirectory::open reports as newly made.
 */
#include "base/error.h"
#include "base/log_entry.h"
#include "base/values.h"
#include "package/created_files_tracker.h"

namespace fero {

void CreatedFilesTracker::add(const std::shared_ptr<OwnedDirectory>& directory, const std::u16string& name,
                              const EntryId& id) {
  entries_.push_back({directory, name, id});
}

// Whatever open created before a failure is still recorded before rethrowing, so rollback can
// remove those partial directories.
std::shared_ptr<OwnedDirectory> CreatedFilesTracker::createDirectories(const FilePath& known, const FilePath& path) {
  std::vector<OwnedDirectory::Created> created;
  try {
    std::shared_ptr<OwnedDirectory> directory = OwnedDirectory::open(known, path, true, &created);
    for (const auto& made : created) add(made.parent, made.name, made.id);
    return directory;
  } catch (...) {
    for (const auto& made : created) add(made.parent, made.name, made.id);
    throw;
  }
}

void CreatedFilesTracker::rollback() {
  // Each entry is let go once handled, so that the handle it keeps on its directory is closed
  // before that directory's own turn comes.
  while (!entries_.empty()) {
    // The entry is moved out before pop_back, so the copy outlives its slot in the vector.
    const Entry entry = std::move(entries_.back());
    entries_.pop_back();
    const FilePath path = entry.directory->path().join(entry.name);
    try {
      std::optional<ChildEntry> found = entry.directory->openChild(entry.name, true);
      // A name that is gone or can't be opened as a handle leaves nothing to delete.
      if (!found || !found->handle) continue;
      // A refused entry, such as a link, or a different identity means the name now holds
      // something else.
      if (found->refusal || idOf(found->handle.get()) != entry.id) {
        log({"Leaves ", path.text(), ": it is no longer what this installation created"}, kLogWarning, u"fr");
        continue;
      }
      // Any InputOutputError here, such as a non-empty directory, is swallowed, and the loop moves
      // on to the next older entry.
      deleteOpenedEntry(found->handle.get(), path);
    } catch (const InputOutputError&) {
    }
  }
}

std::vector<FilePath> CreatedFilesTracker::paths() const {
  std::vector<FilePath> paths;
  for (const Entry& entry : entries_) paths.push_back(entry.directory->path().join(entry.name));
  return paths;
}

}  // namespace fero
