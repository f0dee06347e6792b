// Resource 10701, the compressed payload: the bytes of resource 10700 as one zstd frame with a
// content checksum. The installer decodes it piece by piece into the files it places, so the
// payload never exists decoded as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/fero_buffer.h"
#include "package/payload_reader.h"

struct ZSTD_DCtx_s;

namespace fero {

// The largest back-reference a compressed payload may use (2 MiB): what the decoder keeps of
// the bytes it has decoded, and so most of its memory. The package builder compresses within it.
inline constexpr int kPayloadWindowLog = 21;

// The frame is decoded on a worker thread into this many pieces of the reader's buffer size, so
// that decoding goes on while the installer writes what was decoded before. Decoded bytes are
// handed out in the pieces the worker filled: one write per piece.
inline constexpr std::size_t kPayloadDecodeBufferSize = 256 * 1024;
inline constexpr std::size_t kPayloadDecodePieces = 4;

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
  // Decodes the frame again from its start when the entry's first byte has left the current piece.
  void restartData() override;

  // The decoded size that the frame header states, or nullopt when it states none.
  static std::optional<std::uint64_t> statedSize(const ByteArray& frame);

 private:
  struct FreeContext {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  class Decoding;
  struct Piece;

  // Makes the next decoded piece the current one; false when the frame has ended.
  bool nextPiece();
  // At least n unread bytes in one run (at most the buffer size): the current piece's, or copied
  // into the header buffer when they reach into the following pieces. nullptr when the frame
  // ends first; the bytes it holds then stay in the header buffer.
  const std::uint8_t* peek(std::size_t n);
  void skip(std::size_t n);
  std::size_t unreadInPiece() const;
  void startFrame();
  [[noreturn]] void fail(const std::u16string& what);

  ByteArray frame_;
  std::size_t bufferSize_;
  std::unique_ptr<ZSTD_DCtx_s, FreeContext> context_;
  std::unique_ptr<Decoding> decoding_;
  // The piece being read (null before the first one), where its byte 0 lies in the payload and
  // the first unread byte in it; whether it was the frame's last.
  const Piece* piece_ = nullptr;
  std::uint64_t pieceOffset_ = 0;
  std::size_t position_ = 0;
  bool lastPiece_ = false;
  // An entry header that spans pieces, gathered: [0, gathered_) are its bytes so far.
  ByteArray header_;
  std::size_t gathered_ = 0;
  // The frame's failure once it was found, raised again by every later call.
  std::u16string failure_;
  // The current entry: where its data starts in the payload, its length and what is left.
  std::u16string entryName_;
  std::uint64_t entryStart_ = 0;
  std::size_t entryLength_ = 0;
  std::size_t entryLeft_ = 0;
};

}  // namespace fero
