#include "package/compressed_payload_reader.h"

#include <zstd.h>

#include <cstring>
#include <new>

#include "base/error.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {

std::u16string count(std::uint64_t value) { return toDecimal(static_cast<std::int64_t>(value)); }

[[noreturn]] void damaged(const std::u16string& what) { throw DataError(concat({u"The compressed payload ", what})); }

// A zstd frame starts with its magic number and a descriptor byte whose bit 2 announces the
// content checksum at the frame's end.
constexpr std::uint8_t kFrameMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::uint8_t kChecksumFlag = 0x04;

bool isCheckedFrame(const ByteArray& frame) {
  return frame.size() > sizeof kFrameMagic && std::memcmp(frame.data(), kFrameMagic, sizeof kFrameMagic) == 0 &&
         (frame[sizeof kFrameMagic] & kChecksumFlag) != 0;
}

}  // namespace

void CompressedPayloadReader::FreeContext::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

CompressedPayloadReader::CompressedPayloadReader(ByteArray frame, std::size_t bufferSize)
    : frame_(std::move(frame)), context_(ZSTD_createDCtx()), buffer_(bufferSize) {
  if (!context_) throw std::bad_alloc();
  if (!isCheckedFrame(frame_)) damaged(u"is not a zstd frame with a content checksum");
  std::size_t result = ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kPayloadWindowLog);
  if (ZSTD_isError(result)) damaged(concat({u"cannot be decoded: ", fromAscii(ZSTD_getErrorName(result))}));
}

CompressedPayloadReader::~CompressedPayloadReader() = default;

std::optional<std::uint64_t> CompressedPayloadReader::statedSize(const ByteArray& frame) {
  unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  return size;
}

void CompressedPayloadReader::startFrame() {
  ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only);
  framePosition_ = 0;
  frameEnded_ = false;
  begin_ = end_ = 0;
  bufferOffset_ = 0;
}

void CompressedPayloadReader::decode() {
  ZSTD_inBuffer in{frame_.data(), frame_.size(), framePosition_};
  ZSTD_outBuffer out{buffer_.data(), buffer_.size(), end_};
  while (!frameEnded_ && out.pos < out.size) {
    std::size_t produced = out.pos;
    std::size_t result = ZSTD_decompressStream(context_.get(), &out, &in);
    if (ZSTD_isError(result)) damaged(concat({u"is damaged: ", fromAscii(ZSTD_getErrorName(result))}));
    if (result == 0) {
      frameEnded_ = true;
    } else if (in.pos == in.size && out.pos == produced) {
      damaged(concat({u"ends within its frame, after ", count(in.size), u" bytes"}));
    }
  }
  framePosition_ = in.pos;
  end_ = out.pos;
  if (frameEnded_ && in.pos < in.size) damaged(concat({u"has ", count(in.size - in.pos), u" bytes after its frame"}));
}

bool CompressedPayloadReader::ensure(std::size_t n) {
  while (end_ - begin_ < n && !frameEnded_) {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      bufferOffset_ += begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    decode();
  }
  return end_ - begin_ >= n;
}

std::optional<PayloadFile> CompressedPayloadReader::nextEntry() {
  while (!nextData().empty()) {
  }
  constexpr std::size_t kLengthBytes = 4;
  // Name length, then the name, the time (8 bytes) and the data length (4 bytes).
  if (!ensure(kLengthBytes)) {
    if (begin_ == end_) return std::nullopt;
    damaged(u"ends within an entry header");
  }
  std::uint32_t nameLength = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) nameLength = nameLength << 8 | buffer_[begin_ + i];
  constexpr std::size_t kFixedBytes = kLengthBytes + 8 + 4;
  if (nameLength > buffer_.size() - kFixedBytes) {
    damaged(concat({u"has an entry name of ", count(nameLength), u" bytes, more than its reader holds"}));
  }
  const std::size_t headerBytes = kFixedBytes + nameLength;
  if (!ensure(headerBytes)) damaged(u"ends within an entry header");
  FeroBuffer header(ByteArray::wrap(buffer_.data() + begin_, headerBytes));
  PayloadFile entry;
  try {
    entry = readPayloadFields(header);
  } catch (const DataError& error) {
    // Decoded bytes that make no entry are damage the checksum would find at the frame's end.
    damaged(concat({u"holds a malformed entry: ", error.text()}));
  }
  begin_ += headerBytes;
  entryName_ = entry.name;
  entryStart_ = bufferOffset_ + begin_;
  entryLength_ = entryLeft_ = static_cast<std::size_t>(entry.length);
  return entry;
}

std::string_view CompressedPayloadReader::nextData() {
  if (entryLeft_ == 0) return {};
  if (begin_ == end_) {
    bufferOffset_ += end_;
    begin_ = end_ = 0;
    decode();
    if (end_ == 0) {
      damaged(concat({u"ends within entry ", entryName_, u" of ", count(entryLength_), u" bytes, after ",
                      count(entryLength_ - entryLeft_)}));
    }
  }
  std::size_t piece = std::min(entryLeft_, end_ - begin_);
  std::string_view data = buffer_.view().substr(begin_, piece);
  begin_ += piece;
  entryLeft_ -= piece;
  return data;
}

void CompressedPayloadReader::restartData() {
  if (entryStart_ < bufferOffset_) {
    // Decoded again up to the buffer that holds the entry's first byte.
    startFrame();
    for (;;) {
      decode();
      if (bufferOffset_ + end_ > entryStart_ || frameEnded_) break;
      bufferOffset_ += end_;
      end_ = 0;
    }
  }
  begin_ = static_cast<std::size_t>(entryStart_ - bufferOffset_);
  entryLeft_ = entryLength_;
}

}  // namespace fero
