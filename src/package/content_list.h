// "content.txt" of a program directory of an installation: the files that belong to the
// program. Written by the client, read when an old installation is removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fero {

// The file names listed in the text: carriage returns are ignored, empty lines skipped, the
// first line is a header, and each further line names a file before its first comma.
std::vector<std::u16string> parseContentList(std::u16string_view text);

}  // namespace fero
