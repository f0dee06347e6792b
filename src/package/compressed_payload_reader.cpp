#include "package/compressed_payload_reader.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/error.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/worker_thread.h"

namespace fero {

namespace {

std::u16string count(std::uint64_t value) { return toDecimal(static_cast<std::int64_t>(value)); }

[[noreturn]] void damaged(TextPart what) { throw DataError(concat({"The compressed payload ", what})); }

// A zstd frame starts with its magic number and a descriptor byte whose bit 2 announces the
// content checksum at the frame's end.
constexpr std::uint8_t kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::uint8_t kChecksumFlag = 0x04;

bool isCheckedFrame(const ByteArray& frame) {
  return frame.size() > sizeof kFrameMagic && std::memcmp(frame.data(), kFrameMagic, sizeof kFrameMagic) == 0 &&
         (frame[sizeof kFrameMagic] & kChecksumFlag) != 0;
}

// How the worker's decoding of a piece ended.
enum class PieceEnd { kMore, kFrameEnded, kDamaged, kCutShort, kBytesAfter };

}  // namespace

// Decoded bytes from the worker thread: `length` bytes of `bytes`, and what ended the piece.
// `detail` is the decoder's error code (kDamaged), the frame's size (kCutShort) or the bytes
// left after the frame (kBytesAfter).
struct CompressedPayloadReader::Piece {
  ByteArray bytes;
  std::size_t length = 0;
  PieceEnd end = PieceEnd::kMore;
  std::size_t detail = 0;
};

// The worker thread that decodes the frame into a ring of pieces, each handed to the reader once
// it is full; the worker goes on with the next free piece. The worker only decodes: failures
// travel with the piece they ended and are raised by the reader.
class CompressedPayloadReader::Decoding {
 public:
  Decoding(ZSTD_DCtx_s* context, const ByteArray& frame, std::size_t pieceSize)
      : context_(context), frame_(frame), free_(static_cast<int>(kPayloadDecodePieces)), filled_(0) {
    for (Piece& piece : pieces_) piece.bytes = ByteArray(pieceSize);
    worker_ = std::make_unique<WorkerThread>(run, this);
  }
  ~Decoding() {
    stop_ = true;
    free_.release();
    worker_.reset();
  }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  // The next piece in the frame's order; the piece taken before it goes back to the worker.
  const Piece& take() {
    if (taken_ > 0) free_.release();
    filled_.acquire();
    return pieces_[taken_++ % kPayloadDecodePieces];
  }

 private:
  static void run(void* self) { static_cast<Decoding*>(self)->decodeFrame(); }

  void decodeFrame() noexcept {
    ZSTD_inBuffer in{frame_.data(), frame_.size(), 0};
    for (std::size_t index = 0;; ++index) {
      free_.acquire();
      if (stop_) return;
      Piece& piece = pieces_[index % kPayloadDecodePieces];
      ZSTD_outBuffer out{piece.bytes.data(), piece.bytes.size(), 0};
      piece.end = PieceEnd::kMore;
      while (piece.end == PieceEnd::kMore && out.pos < out.size) {
        const std::size_t produced = out.pos;
        const std::size_t result = ZSTD_decompressStream(context_, &out, &in);
        if (ZSTD_isError(result)) {
          piece.end = PieceEnd::kDamaged;
          piece.detail = result;
        } else if (result == 0) {
          piece.end = in.pos < in.size ? PieceEnd::kBytesAfter : PieceEnd::kFrameEnded;
          piece.detail = in.size - in.pos;
        } else if (in.pos == in.size && out.pos == produced) {
          piece.end = PieceEnd::kCutShort;
          piece.detail = in.size;
        }
      }
      piece.length = out.pos;
      const bool last = piece.end != PieceEnd::kMore;
      filled_.release();
      if (last) return;
    }
  }

  ZSTD_DCtx_s* const context_;
  const ByteArray frame_;
  Piece pieces_[kPayloadDecodePieces];
  Semaphore free_;
  Semaphore filled_;
  std::atomic<bool> stop_{false};
  std::size_t taken_ = 0;
  std::unique_ptr<WorkerThread> worker_;
};

void CompressedPayloadReader::FreeContext::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

CompressedPayloadReader::CompressedPayloadReader(ByteArray frame, std::size_t bufferSize)
    : frame_(std::move(frame)), bufferSize_(bufferSize), context_(ZSTD_createDCtx()), header_(bufferSize) {
  if (!context_) throw std::bad_alloc();
  if (!isCheckedFrame(frame_)) damaged("is not a zstd frame with a content checksum");
  std::size_t result = ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kPayloadWindowLog);
  if (ZSTD_isError(result)) damaged(concat({"cannot be decoded: ", fromAscii(ZSTD_getErrorName(result))}));
}

// The worker ends (decoding_ goes first) before the context and the frame it uses.
CompressedPayloadReader::~CompressedPayloadReader() = default;

std::optional<std::uint64_t> CompressedPayloadReader::statedSize(const ByteArray& frame) {
  unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  return size;
}

void CompressedPayloadReader::startFrame() {
  decoding_.reset();
  ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only);
  piece_ = nullptr;
  pieceOffset_ = 0;
  position_ = 0;
  lastPiece_ = false;
  gathered_ = 0;
}

void CompressedPayloadReader::fail(const std::u16string& what) {
  failure_ = concat({"The compressed payload ", what});
  throw DataError(failure_);
}

bool CompressedPayloadReader::nextPiece() {
  if (!failure_.empty()) throw DataError(failure_);
  if (lastPiece_) return false;
  // Started at the first need, so that a reader that fails its checks starts no thread.
  if (!decoding_) decoding_ = std::make_unique<Decoding>(context_.get(), frame_, bufferSize_);
  if (piece_) pieceOffset_ += piece_->length;
  piece_ = &decoding_->take();
  position_ = 0;
  switch (piece_->end) {
    case PieceEnd::kMore:
      break;
    case PieceEnd::kFrameEnded:
      lastPiece_ = true;
      break;
    case PieceEnd::kDamaged:
      fail(concat({"is damaged: ", fromAscii(ZSTD_getErrorName(piece_->detail))}));
    case PieceEnd::kCutShort:
      fail(concat({"ends within its frame, after ", count(piece_->detail), " bytes"}));
    case PieceEnd::kBytesAfter:
      fail(concat({"has ", count(piece_->detail), " bytes after its frame"}));
  }
  return true;
}

std::size_t CompressedPayloadReader::unreadInPiece() const { return piece_ ? piece_->length - position_ : 0; }

const std::uint8_t* CompressedPayloadReader::peek(std::size_t n) {
  if (gathered_ == 0 && unreadInPiece() >= n) return piece_->bytes.data() + position_;
  while (gathered_ < n) {
    if (unreadInPiece() == 0) {
      if (!nextPiece()) return nullptr;
      continue;
    }
    const std::size_t part = std::min(unreadInPiece(), n - gathered_);
    std::memcpy(header_.data() + gathered_, piece_->bytes.data() + position_, part);
    position_ += part;
    gathered_ += part;
  }
  return header_.data();
}

void CompressedPayloadReader::skip(std::size_t n) {
  // Gathered bytes were taken from their pieces already; peek gathers no more than asked.
  if (gathered_ > 0) {
    gathered_ = 0;
  } else {
    position_ += n;
  }
}

std::optional<PayloadFile> CompressedPayloadReader::nextEntry() {
  while (!nextData().empty()) {
  }
  constexpr std::size_t kLengthBytes = 4;
  // Name length, then the name, the time (8 bytes) and the data length (4 bytes).
  const std::uint8_t* bytes = peek(kLengthBytes);
  if (!bytes) {
    if (gathered_ == 0) return std::nullopt;
    damaged("ends within an entry header");
  }
  std::uint32_t nameLength = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) nameLength = nameLength << 8 | bytes[i];
  constexpr std::size_t kFixedBytes = kLengthBytes + 8 + 4;
  if (nameLength > bufferSize_ - kFixedBytes) {
    damaged(concat({"has an entry name of ", count(nameLength), " bytes, more than its reader holds"}));
  }
  const std::size_t headerBytes = kFixedBytes + nameLength;
  bytes = peek(headerBytes);
  if (!bytes) damaged("ends within an entry header");
  FeroBuffer header(ByteArray::wrap(bytes, headerBytes));
  PayloadFile entry;
  try {
    entry = readPayloadFields(header);
  } catch (const DataError& error) {
    // Decoded bytes that make no entry are damage the checksum would find at the frame's end.
    damaged(concat({"holds a malformed entry: ", error.text()}));
  }
  skip(headerBytes);
  entryName_ = entry.name;
  entryStart_ = pieceOffset_ + position_;
  entryLength_ = entryLeft_ = static_cast<std::size_t>(entry.length);
  return entry;
}

std::string_view CompressedPayloadReader::nextData() {
  if (entryLeft_ == 0) return {};
  while (unreadInPiece() == 0) {
    if (!nextPiece()) {
      damaged(concat({"ends within entry ", entryName_, " of ", count(entryLength_), " bytes, after ",
                      count(entryLength_ - entryLeft_)}));
    }
  }
  const std::size_t length = std::min(entryLeft_, unreadInPiece());
  std::string_view data = piece_->bytes.view().substr(position_, length);
  position_ += length;
  entryLeft_ -= length;
  return data;
}

void CompressedPayloadReader::restartData() {
  if (!piece_ || entryStart_ < pieceOffset_) {
    // Decoded again up to the piece that holds the entry's first byte.
    startFrame();
    while (nextPiece() && pieceOffset_ + piece_->length <= entryStart_) {
    }
  }
  position_ = static_cast<std::size_t>(entryStart_ - pieceOffset_);
  entryLeft_ = entryLength_;
}

}  // namespace fero
