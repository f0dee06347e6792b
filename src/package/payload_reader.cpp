#include "package/payload_reader.h"

namespace fero {

std::optional<PayloadFile> BufferPayloadReader::nextEntry() {
  if (entries_.isEmpty()) return std::nullopt;
  PayloadFile entry = readPayloadHeader(entries_);
  storage_ = entries_.storage();
  start_ = entries_.readIndex();
  length_ = static_cast<std::size_t>(entry.length);
  offset_ = 0;
  entries_.skip(entry.length);
  return entry;
}

std::string_view BufferPayloadReader::nextData() {
  if (offset_ == length_) return {};
  // The readable bytes of a ring may wrap; then the data comes in two pieces.
  std::size_t at = (start_ + offset_) % storage_.size();
  std::size_t piece = std::min(length_ - offset_, storage_.size() - at);
  offset_ += piece;
  return storage_.view().substr(at, piece);
}

}  // namespace fero
