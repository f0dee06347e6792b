/*
 * Reads and writes payload entries, each a string name, a 64-bit time, a 32-bit length and then
 * the data bytes, in that order. readPayloadFile builds on readPayloadHeader, which builds on
 * readPayloadFields, and each level adds one check or step.
 */
#include "package/payload.h"

#include "base/error.h"
#include "base/values.h"

namespace fero {

PayloadFile readPayloadFields(FeroBuffer& entries) {
  PayloadFile file;
  file.name = entries.readString();
  file.modified = entries.readLong();
  file.length = entries.readInt();
  // A negative length is rejected here, before any caller converts it to an unsigned size.
  if (file.length < 0) throw DataError(concat({"Payload entry ", file.name, " has a negative length"}));
  return file;
}

PayloadFile readPayloadHeader(FeroBuffer& entries) {
  PayloadFile file = readPayloadFields(entries);
  // The length is already known to be non-negative, so the unsigned comparison is exact. For
  // example, length 10 with 4 bytes left raises DataError.
  if (static_cast<std::size_t>(file.length) > entries.available()) {
    throw DataError(concat({"Payload entry ", file.name, " has ", toDecimal(file.length), " bytes, but ",
                            toDecimal(static_cast<std::int64_t>(entries.available())), " are left"}));
  }
  return file;
}

PayloadFile readPayloadFile(FeroBuffer& entries) {
  PayloadFile file = readPayloadHeader(entries);
  // The header check guarantees the buffer holds length bytes.
  file.data = entries.readBytes(file.length);
  return file;
}

void writePayloadFile(FeroBuffer& entries, const std::u16string& name, std::int64_t modified, const ByteArray& data) {
  entries.writeString(name);
  entries.writeLong(modified);
  // The length is written as a 32-bit int, the width readPayloadFields reads back.
  entries.writeInt(static_cast<std::int32_t>(data.size()));
  entries.write(data);
}

}  // namespace fero
