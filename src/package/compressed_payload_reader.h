// Resource 10701, the compressed payload: the bytes of resource 10700 as one zstd frame with a
// content checksum. The installer decodes it piece by piece into the files it places, so the
// payload never exists decoded as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/fero_buffer.h"
#include "package/payload_reader.h"

struct ZSTD_DCtx_s;

namespace fero {

// The largest back-reference a compressed payload may use (2 MiB): what the decoder keeps of
// the bytes it has decoded, and so most of its memory. The package builder compresses within it.
inline constexpr int kPayloadWindowLog = 21;

// Decoded bytes are handed out in pieces of at most this size: one write per piece.
inline constexpr std::size_t kPayloadDecodeBufferSize = 256 * 1024;

// Decoded bytes of the frame as they are needed. Every failure of the frame (not a checked zstd
// frame, a wrong checksum, a frame that is cut short or followed by more bytes, a back-reference
// beyond kPayloadWindowLog, any other decoder error) and every malformed entry is a DataError.
// A frame's checksum is only known at its end: the error may come after entries were read.
class CompressedPayloadReader : public PayloadReader {
 public:
  // `frame` must stay valid and unchanged while the reader lives (a locked resource does). An
  // entry header must fit into `bufferSize` bytes.
  explicit CompressedPayloadReader(ByteArray frame, std::size_t bufferSize = kPayloadDecodeBufferSize);
  ~CompressedPayloadReader() override;

  std::optional<PayloadFile> nextEntry() override;
  std::string_view nextData() override;
  // Decodes the frame again from its start when the entry's data has left the buffer.
  void restartData() override;

  // The decoded size that the frame header states, or nullopt when it states none.
  static std::optional<std::uint64_t> statedSize(const ByteArray& frame);

 private:
  struct FreeContext {
    void operator()(ZSTD_DCtx_s* context) const;
  };

  // Decodes into the free end of the buffer until it is full or the frame has ended.
  void decode();
  // Makes at least n decoded bytes readable (moving the unread ones to the buffer's start);
  // false when the frame ends first.
  bool ensure(std::size_t n);
  void startFrame();

  ByteArray frame_;
  std::size_t framePosition_ = 0;
  bool frameEnded_ = false;
  std::unique_ptr<ZSTD_DCtx_s, FreeContext> context_;
  // Decoded bytes: [begin_, end_) are unread; buffer_[0] is byte `bufferOffset_` of the payload.
  ByteArray buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t bufferOffset_ = 0;
  // The current entry: where its data starts in the payload, its length and what is left.
  std::u16string entryName_;
  std::uint64_t entryStart_ = 0;
  std::size_t entryLength_ = 0;
  std::size_t entryLeft_ = 0;
};

}  // namespace fero
