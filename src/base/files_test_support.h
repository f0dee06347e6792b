// Shared by the Windows tests that make files and folders.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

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

// Creates or truncates the file and writes the bytes.
inline void writeFile(const FilePath& path, std::string_view bytes) {
  std::unique_ptr<FileOutputStream> stream = openOutput(path, false);
  stream->write(bytes);
  stream->close();
}

// The file's bytes.
inline std::string readFile(const FilePath& path) {
  std::unique_ptr<FileInputStream> stream = openInput(path);
  std::string bytes;
  for (int b = stream->readByte(); b >= 0; b = stream->readByte()) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace fero::test
