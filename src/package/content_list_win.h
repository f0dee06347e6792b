// Reading the "content.txt" list of a program directory.
#pragma once

#include <vector>

#include "base/file_path.h"

namespace fero {

// The listed files joined to the program directory; an empty list (and a log line) when the
// list can't be read.
std::vector<FilePath> readContentList(const FilePath& programDirectory);

}  // namespace fero
