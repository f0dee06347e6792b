/*
 * Reads content.txt in a program directory and turns each name it lists into a path under that
 * directory. A list that cannot be read or decoded yields no paths at all.
 */
#include "package/content_list_win.h"

#include "base/error.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"
#include "package/content_list.h"

namespace fero {

namespace {

// A program's file list is small; more than this is not one, and isn't read.
constexpr std::size_t kContentListLimit = 1 << 20;

}  // namespace

std::vector<FilePath> readContentList(const FilePath& programDirectory) {
  FilePath file = programDirectory.join(u"content.txt");
  std::u16string text;
  try {
    text = fromUtf8(readFileBounded(file, kContentListLimit));
  } catch (const InputOutputError& error) {
    log({"Could not read ", file.text(), ": ", error.text()}, kLogInfo, u"uninst");
    return {};
  } catch (const DataError& error) {
    log({"Could not read ", file.text(), ": ", error.text()}, kLogWarning, u"uninst");
    return {};
  }
  std::vector<FilePath> paths;
  // Names are joined to the program directory as they stand, so names with subdirectories such as
  // sub\c.dat keep them.
  for (const std::u16string& name : parseContentList(text)) paths.push_back(programDirectory.join(name));
  return paths;
}

}  // namespace fero
