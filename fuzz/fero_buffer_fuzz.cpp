// Runs a script of typed reads, taken from the first bytes, over a buffer holding the rest of the
// bytes at an arbitrary ring position. A read either succeeds and consumes exactly its bytes or
// fails with DataError and consumes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "base/fero_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t scriptLength = data[0] % 16;
  if (size < 2 + scriptLength) return 0;
  const std::uint8_t* script = data + 2;
  std::string_view content(reinterpret_cast<const char*>(data + 2 + scriptLength), size - 2 - scriptLength);

  // Place the content so that it starts data[1] bytes into the storage and may wrap.
  std::size_t start = data[1];
  fero::FeroBuffer buffer(start + 1);
  buffer.write(std::string(start, '\0'));
  buffer.skip(static_cast<std::int64_t>(start));
  buffer.write(content);

  for (std::size_t i = 0; i < scriptLength; ++i) {
    std::size_t before = buffer.available();
    std::int64_t n = script[i] >> 3;
    try {
      switch (script[i] & 7) {
        case 0: buffer.readInt(); break;
        case 1: buffer.readLong(); break;
        case 2: buffer.readShort(); break;
        case 3: buffer.readString(); break;
        case 4: buffer.readString(n, n % 2 ? u"GUESS" : u"ISO-8859-1"); break;
        case 5: buffer.readLine(); break;
        case 6: buffer.readCString(); break;
        case 7: {
          std::map<std::u16string, std::u16string> map;
          buffer.readStringMap(map);
          break;
        }
      }
    } catch (const fero::DataError&) {
      // A string map may fail after reading entries; every other read consumes nothing.
      if ((script[i] & 7) != 7 && buffer.available() != before) std::abort();
    } catch (const fero::UnsupportedEncodingError&) {
      if (buffer.available() != before) std::abort();
    }
    if (buffer.available() > before) std::abort();
  }
  fero::FeroBuffer copy(buffer.copyBytes());
  if (copy.text() != buffer.text() && buffer.available() <= fero::FeroBuffer::kTextLimit &&
      buffer.isContiguous()) {
    std::abort();
  }
  buffer.hash();
  return 0;
}
