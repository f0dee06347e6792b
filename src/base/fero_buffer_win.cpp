/*
 * Reads a file into a FeroBuffer whose starting storage is the larger of 256 and the bytes the
 * stream reports as available, fills it up to the limit, and closes the stream; readFileBytes
 * returns that buffer's takeAll().
 */
#include "base/fero_buffer.h"
#include "base/files.h"

namespace fero {

FeroBuffer readFileBuffer(const FilePath& path, std::int64_t limit) {
  std::unique_ptr<FileInputStream> stream = openInput(path);
  FeroBuffer buffer(static_cast<std::size_t>(std::max<std::int64_t>(256, stream->available())));
  buffer.fillFrom(*stream, limit, true);
  stream->close();
  return buffer;
}

ByteArray readFileBytes(const FilePath& path, std::int64_t limit) { return readFileBuffer(path, limit).takeAll(); }

}  // namespace fero
