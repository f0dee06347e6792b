// The payload readers on arbitrary bytes. The first byte chooses the decode buffer's size and
// the mode: the rest is read as a compressed frame (anything but a well-formed, checked frame
// must end in a DataError), or as a plain payload that is compressed here and read back through
// both readers, which must agree entry by entry and byte by byte.
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fero_buffer.h"
#include "package/compressed_payload_reader.h"
#include "package/payload_reader.h"

namespace {

struct Entry {
  std::u16string name;
  std::int64_t modified;
  std::string data;
  bool operator==(const Entry& other) const {
    return name == other.name && modified == other.modified && data == other.data;
  }
};

// Every entry the reader gives, or nullopt when it raises DataError.
std::optional<std::vector<Entry>> readAll(fero::PayloadReader& reader) {
  std::vector<Entry> entries;
  try {
    while (std::optional<fero::PayloadFile> file = reader.nextEntry()) {
      Entry entry{file->name, file->modified, {}};
      for (std::string_view piece = reader.nextData(); !piece.empty(); piece = reader.nextData()) entry.data += piece;
      if (entry.data.size() != static_cast<std::size_t>(file->length)) std::abort();
      entries.push_back(std::move(entry));
    }
  } catch (const fero::DataError&) {
    return std::nullopt;
  }
  return entries;
}

fero::ByteArray arrayOf(const std::string& bytes) {
  return fero::ByteArray::copyOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string compressed(const std::string& payload) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, fero::kPayloadWindowLog);
  ZSTD_CCtx_setPledgedSrcSize(context, payload.size());
  std::string frame(ZSTD_compressBound(payload.size()), '\0');
  std::size_t size = ZSTD_compress2(context, &frame[0], frame.size(), payload.data(), payload.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) std::abort();
  frame.resize(size);
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Small buffers put entry and block boundaries everywhere; an entry header needs 22 bytes or so.
  const std::size_t bufferSize = 64 + (control >> 1) * 8;
  if (control & 1) {
    try {
      fero::CompressedPayloadReader reader(arrayOf(bytes), bufferSize);
      readAll(reader);
    } catch (const fero::DataError&) {
    }
    return 0;
  }
  fero::BufferPayloadReader plain(arrayOf(bytes));
  std::optional<std::vector<Entry>> expected = readAll(plain);
  fero::CompressedPayloadReader decoded(arrayOf(compressed(bytes)), bufferSize);
  std::optional<std::vector<Entry>> actual = readAll(decoded);
  // A well-formed payload reads the same from either form. A malformed one fails in both, unless
  // an entry header is longer than the decode buffer, which only the compressed reader refuses.
  if (expected && !(actual && *actual == *expected)) {
    bool longName = false;
    for (const Entry& entry : *expected) longName |= entry.name.size() * 3 + 16 > bufferSize;
    if (!longName) std::abort();
  }
  if (!expected && actual) std::abort();
  return 0;
}
