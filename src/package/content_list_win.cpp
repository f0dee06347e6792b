#include "package/content_list_win.h"

#include <algorithm>

#include "base/error.h"
#include "base/fero_buffer.h"
#include "base/files.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "package/content_list.h"

namespace fero {

namespace {

constexpr std::int64_t kContentListLimit = 100000;

std::u16string readListText(const FilePath& file) {
  std::unique_ptr<FileInputStream> stream = openInput(file);
  FeroBuffer buffer(static_cast<std::size_t>(std::max<std::int64_t>(256, stream->available())));
  buffer.fillFrom(*stream, kContentListLimit, true);
  stream->close();
  return fromUtf8(buffer.readAll().view());
}

}  // namespace

std::vector<FilePath> readContentList(const FilePath& programDirectory) {
  FilePath file = programDirectory.join(u"content.txt");
  std::u16string text;
  try {
    text = readListText(file);
  } catch (const InputOutputError& error) {
    log(u"Could not read " + file.text() + u": " + error.text(), kLogInfo, u"uninst");
    return {};
  }
  std::vector<FilePath> paths;
  for (const std::u16string& name : parseContentList(text)) paths.push_back(programDirectory.join(name));
  return paths;
}

}  // namespace fero
