// Shared by the Windows tests that make files and folders.
#pragma once

#include <windows.h>

#include "base/file_path.h"
#include "base/files.h"
#include "base/wide.h"

namespace fero::test {

// Removes the file or folder with everything below it, read-only files included. Whatever
// cannot be removed stays.
inline void removeTree(const FilePath& path) {
  if (isDirectory(path)) {
    for (const FilePath& child : listPaths(path)) removeTree(child);
  }
  SetFileAttributesW(wide(path.text()), FILE_ATTRIBUTE_NORMAL);
  deleteEntry(path);
}

}  // namespace fero::test
