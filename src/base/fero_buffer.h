// FeroBuffer: the installer's byte queue, a growable ring of bytes with big-endian typed reads
// and writes. Strings in it are UTF-8 behind a 32-bit big-endian byte length. Reads consume from
// the front, writes append at the back; the storage grows by half again when it runs out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/codecs.h"
#include "base/file_path.h"

namespace fero {

// A fixed-size byte array from allocateBytes (pointer-free, so the collector never scans it),
// shared by every holder. The default value is the shared empty array. A view made by `wrap`
// reads bytes owned by someone else (a locked resource) and must not be written through.
class ByteArray {
 public:
  ByteArray() = default;
  // Zero-filled.
  explicit ByteArray(std::size_t size);
  static ByteArray copyOf(const std::uint8_t* bytes, std::size_t size);
  static ByteArray copyOf(std::string_view bytes);
  // A view of `size` bytes that stay valid and unchanged for as long as the view is used, such as
  // a locked resource of the program (mapped until it ends). Nothing is copied or freed.
  static ByteArray wrap(const std::uint8_t* bytes, std::size_t size);
  bool isView() const { return view_; }

  std::uint8_t* data() const { return block_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t index) const { return block_.get()[index]; }
  std::string_view view() const { return {reinterpret_cast<const char*>(block_.get()), size_}; }

 private:
  std::shared_ptr<std::uint8_t> block_;
  std::size_t size_ = 0;
  bool view_ = false;
};

class FeroBuffer : public ByteSource {
 public:
  static constexpr std::size_t kDefaultCapacity = 52;
  static constexpr std::size_t kMaxCapacity = 2147483647;
  // Growth beyond this is logged as an error (and still done).
  static constexpr std::size_t kErrorCapacity = 33554432;
  static constexpr std::size_t kTextLimit = 8192;

  FeroBuffer() : FeroBuffer(kDefaultCapacity) {}
  explicit FeroBuffer(std::size_t capacity);
  // Reads the `length` bytes of `array` from `offset` on (wrapping at its end) without a copy.
  // Bad arguments log "Assertion failed" and raise DataError. Over a view (ByteArray::wrap) the
  // first write moves the readable bytes into storage of the buffer's own.
  FeroBuffer(ByteArray array, std::int64_t offset, std::int64_t length, std::int64_t position);
  explicit FeroBuffer(ByteArray array) : FeroBuffer(array, 0, static_cast<std::int64_t>(array.size()), 0) {}

  // ---- Reads. Too few readable bytes raise DataError and consume nothing.
  int read();  // signed byte
  int readUnsignedByte();
  bool readBoolean();
  std::int16_t readShort();
  std::int32_t readInt();
  std::int64_t readLong();
  ByteArray readBytes(std::int64_t n);
  // n bytes as UTF-8 text.
  std::u16string readString(std::int64_t n);
  // n bytes in a charset that `decode` knows; "GUESS" estimates it from the bytes.
  std::u16string readString(std::int64_t n, std::u16string_view charset);
  // A length-prefixed string.
  std::u16string readString();
  std::vector<std::int16_t> readShortArray(std::int64_t n);
  // Up to a 0 byte, which is consumed too.
  std::u16string readCString();
  // Up to the first CR or LF (or the end); then a CR if it comes next, then an LF if it comes next.
  std::u16string readLine(std::u16string_view charset = u"UTF-8");
  void readStringMap(std::map<std::u16string, std::u16string>& map);

  // As a byte source: the next byte as 0..255, or kEndOfInput when empty.
  int readByte() override;

  // Consumes min(n, available()) bytes and returns that number.
  std::int64_t skip(std::int64_t n);
  ByteArray readAll();
  // Like readAll, but hands over the storage itself when it is exactly full from index 0.
  ByteArray takeAll();

  // ---- Inspection.
  std::size_t available() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  std::size_t capacity() const { return data_.size(); }
  std::int64_t position() const { return position_; }
  ByteArray copyBytes() const;
  // Offset from the read position of the first byte equal to value at offset `from` or later.
  std::int64_t indexOf(std::uint8_t value, std::int64_t from) const;
  bool isContiguous() const { return readIndex_ + count_ <= data_.size(); }
  const ByteArray& storage() const { return data_; }
  std::size_t readIndex() const { return readIndex_; }

  // ---- Writes.
  void writeByte(int value);
  void writeShort(int value);
  void writeInt(std::int32_t value);
  void writeLong(std::int64_t value);
  void write(const std::uint8_t* bytes, std::size_t length);
  void write(std::string_view bytes) { write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  void write(const ByteArray& bytes) { write(bytes.data(), bytes.size()); }
  void write(const ByteArray& bytes, std::size_t offset, std::size_t length);
  // Length prefix and UTF-8 bytes; returns 4 + the byte length.
  std::size_t writeString(std::u16string_view text);

  // Appends up to `limit` bytes from a stream with `available()`, `readByte()` and
  // `read(data, size, offset, count)` (the file streams); returns how many were appended.
  template <typename Stream>
  std::int64_t fillFrom(Stream& stream, std::int64_t limit, bool blocking);

  // ---- Value semantics.
  bool operator==(const FeroBuffer& other) const;
  bool operator!=(const FeroBuffer& other) const { return !(*this == other); }
  std::int32_t hash() const;
  // "{0,a,ff}" of the first 8192 readable bytes; a stretch that wraps prints as two groups.
  std::u16string text() const;

 private:
  std::uint8_t at(std::size_t offset) const { return data_[(readIndex_ + offset) % data_.size()]; }
  void consume(std::size_t n);
  // The next `bytes` bytes as a big-endian number, not consumed; too few raise operation's error.
  std::uint64_t peekBigEndian(std::size_t bytes, const char16_t* operation) const;
  void makeRoom(std::size_t extra);
  void append(std::uint64_t value, int bytes);
  // Copies the next n bytes out without consuming them.
  void peek(std::uint8_t* out, std::size_t n) const;
  std::u16string decodeReadable(std::size_t n, std::u16string_view charset);

  ByteArray data_;
  std::int64_t position_ = 0;
  std::size_t writeIndex_ = 0;
  std::size_t readIndex_ = 0;
  std::size_t count_ = 0;
};

// Reads up to `limit` bytes of a file into a buffer sized from what the stream reports available,
// so that a file usually arrives in one piece (Windows builds; raises IoError).
FeroBuffer readFileBuffer(const FilePath& path, std::int64_t limit);
// The bytes of readFileBuffer, without a copy when the storage came out exactly full.
ByteArray readFileBytes(const FilePath& path, std::int64_t limit);

// Builds little-endian structures (dialog templates) on a FeroBuffer.
class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::size_t capacity = FeroBuffer::kDefaultCapacity) : buffer_(capacity) {}
  void writeByte(int value) { buffer_.writeByte(value); }
  void write(const std::uint8_t* bytes, std::size_t length) { buffer_.write(bytes, length); }
  void write(std::string_view bytes) { buffer_.write(bytes); }
  void writeShort(int value);
  void writeInt(std::int32_t value);
  std::size_t size() const { return buffer_.available(); }
  // Zero bytes up to the next multiple of 4.
  void alignTo4();
  ByteArray toBytes() const { return buffer_.copyBytes(); }
  std::u16string text() const { return buffer_.text(); }

 private:
  FeroBuffer buffer_;
};

template <typename Stream>
std::int64_t FeroBuffer::fillFrom(Stream& stream, std::int64_t limit, bool blocking) {
  constexpr std::int64_t kMaxChunk = 134217728;
  std::int64_t total = 0;
  bool first = true;
  while (limit > 0) {
    std::int64_t avail = stream.available();
    std::int64_t chunk;
    std::int64_t room = static_cast<std::int64_t>(data_.size() - count_);
    if (avail > 0) {
      chunk = std::max(avail, room);
    } else {
      if (!blocking) break;
      if (room == 0) {
        if (first) {
          int b = stream.readByte();
          if (b < 0) return total;
          writeByte(b);
          ++total;
          --limit;
        }
        chunk = 4096;
      } else {
        chunk = room;
      }
      first = false;
    }
    chunk = std::min({chunk, limit, kMaxChunk});
    if (chunk <= 0) break;
    if (data_.isView() || data_.size() - count_ < static_cast<std::size_t>(chunk)) makeRoom(static_cast<std::size_t>(chunk));
    do {
      std::size_t untilEnd = data_.size() - writeIndex_;
      std::int64_t want = std::min<std::int64_t>(chunk, static_cast<std::int64_t>(untilEnd));
      int got = stream.read(data_.data(), data_.size(), static_cast<std::int64_t>(writeIndex_), want);
      if (got < 0) return total;
      writeIndex_ = (writeIndex_ + static_cast<std::size_t>(got)) % data_.size();
      count_ += static_cast<std::size_t>(got);
      limit -= got;
      avail -= got;
      chunk -= got;
      total += got;
    } while (chunk > 0 && (blocking || avail > 0));
  }
  return total;
}

}  // namespace fero
