// Resource 10700, the payload: file entries one after another, each a name, a modification time
// and the file's bytes. The install sequence builds its extra files in the same layout.
#pragma once

#include <cstdint>
#include <string>

#include "base/fero_buffer.h"

namespace fero {

// Modification time of an entry that keeps the time at which it is written.
inline constexpr std::int64_t kNoModificationTime = -1;

// One payload entry. `data` is only filled where entries are collected (the package builder);
// the installer reads the header and writes the data from the buffer in place.
struct PayloadFile {
  std::u16string name;
  // Milliseconds since 1970-01-01 00:00 UTC, or kNoModificationTime.
  std::int64_t modified = kNoModificationTime;
  std::int32_t length = 0;
  ByteArray data;
};

// Reads an entry's name, time and length, leaving the buffer at the entry's data. A length that
// is negative or runs past the buffer's end is malformed data (DataError), so the data can be
// used in place.
PayloadFile readPayloadHeader(FeroBuffer& entries);

// The same without comparing the length with what follows, for a payload whose data is still to
// be decoded; a negative length is malformed data (DataError).
PayloadFile readPayloadFields(FeroBuffer& entries);

// Reads a whole entry, data included.
PayloadFile readPayloadFile(FeroBuffer& entries);

// Appends an entry: name, time, length and data.
void writePayloadFile(FeroBuffer& entries, const std::u16string& name, std::int64_t modified, const ByteArray& data);

}  // namespace fero
