// Reading payload entries one after another, whichever form the payload is stored in: a buffer
// that holds all of them (the plain form, the install sequence's extra files) or a compressed
// stream that is decoded piece by piece (compressed_payload_reader.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/fero_buffer.h"
#include "package/payload.h"

namespace fero {

class PayloadReader {
 public:
  virtual ~PayloadReader() = default;
  // The next entry's name, time and length (its `data` stays empty), skipping whatever is left
  // of the previous entry's data; nullopt after the last entry. Malformed data raises DataError.
  virtual std::optional<PayloadFile> nextEntry() = 0;
  // The next piece of the current entry's data, valid until the next call on the reader; empty
  // once the whole entry was read. Data that ends before the entry does raises DataError.
  virtual std::string_view nextData() = 0;
  // Goes back to the start of the current entry's data, so that its file can be written again.
  virtual void restartData() = 0;
};

// Reads entries straight out of a buffer's storage, without a copy. The buffer is consumed
// entry by entry; it must not be written to while the reader is used.
class BufferPayloadReader : public PayloadReader {
 public:
  explicit BufferPayloadReader(FeroBuffer& entries) : entries_(entries) {}
  // Reads the entries of an array (a view of the payload resource) through a buffer of its own.
  explicit BufferPayloadReader(ByteArray entries) : own_(std::move(entries)), entries_(own_) {}
  BufferPayloadReader(const BufferPayloadReader&) = delete;
  BufferPayloadReader& operator=(const BufferPayloadReader&) = delete;

  std::optional<PayloadFile> nextEntry() override;
  std::string_view nextData() override;
  void restartData() override { offset_ = 0; }

 private:
  FeroBuffer own_;
  FeroBuffer& entries_;
  // The current entry's data: `length_` bytes of `storage_` from `start_` on, wrapping at its end.
  ByteArray storage_;
  std::size_t start_ = 0;
  std::size_t length_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace fero
