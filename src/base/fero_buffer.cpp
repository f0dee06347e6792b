/*
 * Implements a growable ring buffer of bytes with big-endian reads and writes, stored in ByteArray
 * storage that is either owned and shared or a borrowed view. Unread content runs count_ bytes
 * from readIndex_, wrapping past the end of storage to index 0, and writeIndex_ marks where the
 * next byte goes. Reads check count_ first, copy through peek and then consume, which advances
 * readIndex_ and the stream position_; writes grow the storage through makeRoom before copying.
 * Strings travel as a four-byte length followed by UTF-8 bytes.
 */
#include "base/fero_buffer.h"

#include <cstring>

#include "base/heap.h"
#include "base/log_entry.h"
#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {


// count is the number of unread bytes, which the message reports.
[[noreturn]] void shortOf(const char16_t* operation, std::size_t count) {
  throw DataError(
      concat({"FeroBuffer not large enough (", toDecimal(static_cast<std::int64_t>(count)), ") for ", operation}));
}

// A call with impossible arguments: a fault of the caller, not of the data.
[[noreturn]] void assertionFailed(const std::u16string& message) {
  // Logged before throwing, so the fault reaches the log even when the DataError is caught.
  log("Assertion failed", kLogError, u"assert");
  throw DataError(message);
}

// All-ASCII input is widened byte for byte without a decoder; any byte at or above 0x80 sends the
// whole text through fromUtf8.
std::u16string utf8Text(const std::uint8_t* bytes, std::size_t n) {
  bool sevenBit = true;
  for (std::size_t i = 0; i < n && sevenBit; ++i) sevenBit = bytes[i] < 0x80;
  if (sevenBit) return std::u16string(bytes, bytes + n);
  return fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

}  // namespace

ByteArray::ByteArray(std::size_t size) : size_(size) {
  // A zero size keeps block_ empty and allocates nothing. Otherwise the block comes from
  // allocateBytes, is released with releaseBytes by the last sharing copy, and starts zeroed.
  if (size == 0) return;
  block_ = std::shared_ptr<std::uint8_t>(allocateBytes(size), releaseBytes);
  std::memset(block_.get(), 0, size);
}

ByteArray ByteArray::copyOf(const std::uint8_t* bytes, std::size_t size) {
  ByteArray array(size);
  if (size > 0) std::memcpy(array.data(), bytes, size);
  return array;
}

ByteArray ByteArray::copyOf(std::string_view bytes) {
  return copyOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

ByteArray ByteArray::wrap(const std::uint8_t* bytes, std::size_t size) {
  ByteArray array;
  if (size == 0) return array;
  // An owner-less pointer: no control block, nothing released.
  array.block_ = std::shared_ptr<std::uint8_t>(std::shared_ptr<void>(), const_cast<std::uint8_t*>(bytes));
  array.size_ = size;
  // view_ makes FeroBuffer::write move the content into owned storage before writing, so borrowed
  // bytes are never written. Those bytes must outlive every copy of the array.
  array.view_ = true;
  return array;
}

FeroBuffer::FeroBuffer(std::size_t capacity) : data_(capacity) {}

FeroBuffer::FeroBuffer(ByteArray array, std::int64_t offset, std::int64_t length, std::int64_t position)
    : position_(position) {
  const auto size = static_cast<std::int64_t>(array.size());
  // Offset 0 is accepted even for an empty array. The length is checked only against the whole
  // size, and the content wraps: with size 8, offset 6 and length 4 it covers indices 6, 7, 0 and
  // 1, and writeIndex_ becomes 2.
  if (offset < 0 || (offset != 0 && offset >= size)) {
    assertionFailed(concat(
        {"Attempt to start FeroBuffer from offset ", toDecimal(offset), " in ", toDecimal(size), "-byte array"}));
  }
  if (length < 0 || length > size) {
    assertionFailed(
        concat({"Attempt to create ", toDecimal(length), "-byte FeroBuffer from ", toDecimal(size), "-byte array"}));
  }
  data_ = std::move(array);
  readIndex_ = static_cast<std::size_t>(offset);
  count_ = static_cast<std::size_t>(length);
  writeIndex_ = size == 0 ? 0 : static_cast<std::size_t>((offset + length) % size);
}

void FeroBuffer::consume(std::size_t n) {
  // The early return spares an empty buffer, whose storage size is 0, a remainder by zero. Callers
  // check n against count_ before consuming.
  if (n == 0) return;
  readIndex_ = (readIndex_ + n) % data_.size();
  count_ -= n;
  position_ += static_cast<std::int64_t>(n);
}

void FeroBuffer::peek(std::uint8_t* out, std::size_t n) const {
  // Copies in at most two pieces, first up to the end of storage and then from index 0: with size
  // 8, readIndex_ 6 and n 4, two bytes then two.
  std::size_t first = std::min(n, data_.size() - readIndex_);
  if (first > 0) std::memcpy(out, data_.data() + readIndex_, first);
  if (n > first) std::memcpy(out + first, data_.data(), n - first);
}

// Sign-extended: byte 0xFF gives -1 here, while readUnsignedByte gives 255.
int FeroBuffer::read() { return static_cast<std::int8_t>(readUnsignedByte()); }

int FeroBuffer::readUnsignedByte() {
  if (count_ == 0) throw DataError("FeroBuffer empty on read()");
  int b = at(0);
  consume(1);
  return b;
}

bool FeroBuffer::readBoolean() { return readUnsignedByte() != 0; }

// End of input is a return value here, kEndOfInput, where readUnsignedByte throws.
int FeroBuffer::readByte() { return count_ == 0 ? kEndOfInput : readUnsignedByte(); }

std::uint64_t FeroBuffer::peekBigEndian(std::size_t bytes, const char16_t* operation) const {
  // The check runs before anything is consumed, so a failed read leaves the buffer unchanged.
  // Bytes 01 02 give 0x0102.
  if (count_ < bytes) shortOf(operation, count_);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | at(i);
  return value;
}

std::int16_t FeroBuffer::readShort() {
  auto value = static_cast<std::uint16_t>(peekBigEndian(2, u"readShort()"));
  consume(2);
  return static_cast<std::int16_t>(value);
}

std::int32_t FeroBuffer::readInt() {
  auto value = static_cast<std::uint32_t>(peekBigEndian(4, u"readInt()"));
  consume(4);
  return static_cast<std::int32_t>(value);
}

std::int64_t FeroBuffer::readLong() {
  std::uint64_t value = peekBigEndian(8, u"readLong()");
  consume(8);
  return static_cast<std::int64_t>(value);
}

ByteArray FeroBuffer::readBytes(std::int64_t n) {
  if (n < 0) throw DataError(concat({"FeroBuffer cannot read negative bytes in readBytes(). ", toDecimal(n)}));
  if (static_cast<std::uint64_t>(n) > count_) {
    throw DataError(concat({"FeroBuffer not large enough for readBytes(). ", toDecimal(n), " > ",
                            toDecimal(static_cast<std::int64_t>(count_))}));
  }
  if (n == 0) return ByteArray();
  ByteArray bytes(static_cast<std::size_t>(n));
  peek(bytes.data(), bytes.size());
  consume(bytes.size());
  return bytes;
}

std::u16string FeroBuffer::decodeReadable(std::size_t n, std::u16string_view charset) {
  std::u16string text;
  // The in-place path applies when the n bytes do not cross the end of storage; otherwise peek
  // joins both pieces into a copy. An empty charset means UTF-8 and "GUESS" lets estimateCharset
  // choose. The bytes are consumed only after decoding returns.
  if (isContiguous() || readIndex_ + n <= data_.size()) {
    // Decoded in place, without a copy.
    const std::uint8_t* bytes = data_.data() + readIndex_;
    if (charset.empty()) {
      text = utf8Text(bytes, n);
    } else {
      std::string_view view(reinterpret_cast<const char*>(bytes), n);
      text = decode(view, charset == u"GUESS" ? estimateCharset(view) : std::u16string(charset));
    }
  } else {
    std::string copy(n, '\0');
    peek(reinterpret_cast<std::uint8_t*>(copy.data()), n);
    if (charset.empty()) {
      text = utf8Text(reinterpret_cast<const std::uint8_t*>(copy.data()), n);
    } else {
      text = decode(copy, charset == u"GUESS" ? estimateCharset(copy) : std::u16string(charset));
    }
  }
  consume(n);
  return text;
}

std::u16string FeroBuffer::readString(std::int64_t n) { return readString(n, u""); }

std::u16string FeroBuffer::readString(std::int64_t n, std::u16string_view charset) {
  if (n < 0) throw DataError(concat({"readString in Ferobuffer: ", toDecimal(n), " < 0"}));
  if (static_cast<std::uint64_t>(n) > count_) {
    throw DataError(
        concat({"readString in Ferobuffer: ", toDecimal(n), " > ", toDecimal(static_cast<std::int64_t>(count_))}));
  }
  if (n == 0) return u"";
  return decodeReadable(static_cast<std::size_t>(n), charset);
}

std::u16string FeroBuffer::readString() {
  // peekBigEndian guarantees at least 4 unread bytes, so count_ - 4 below cannot wrap.
  const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(peekBigEndian(4, u"readInt()")));
  // The length prefix stays unread when the string is short, like every other failed read.
  if (n < 0) throw DataError(concat({"readString in Ferobuffer: ", toDecimal(n), " < 0"}));
  if (static_cast<std::uint64_t>(n) > count_ - 4) {
    throw DataError(concat(
        {"readString in Ferobuffer: ", toDecimal(n), " > ", toDecimal(static_cast<std::int64_t>(count_ - 4))}));
  }
  consume(4);
  return readString(n);
}

std::vector<std::int16_t> FeroBuffer::readShortArray(std::int64_t n) {
  // The whole array is checked up front, so nothing is consumed when it does not fit: 5 unread
  // bytes allow at most 2 shorts.
  if (n < 0 || static_cast<std::uint64_t>(n) > count_ / 2) {
    throw DataError(concat(
        {"Cannot read ", toDecimal(n), " shorts in buffer of size ", toDecimal(static_cast<std::int64_t>(count_))}));
  }
  std::vector<std::int16_t> values(static_cast<std::size_t>(n));
  for (auto& value : values) value = readShort();
  return values;
}

std::u16string FeroBuffer::readCString() {
  // The terminator's index counts from the read position; the text before it is decoded, then the
  // zero byte is consumed. Without a zero byte nothing is consumed.
  std::int64_t end = indexOf(0, 0);
  if (end < 0)
    throw DataError(
        concat({"Did not find 0 terminator. Buffer size is ", toDecimal(static_cast<std::int64_t>(count_))}));
  std::u16string text = readString(end);
  consume(1);
  return text;
}

std::u16string FeroBuffer::readLine(std::u16string_view charset) {
  std::size_t end = 0;
  while (end < count_ && at(end) != '\r' && at(end) != '\n') ++end;
  // A line ends at \r, at \n or at the end of data. One \r and then one \n are consumed, so
  // "\r\n", "\r" and "\n" each end one line, and an empty buffer gives "".
  std::u16string text = end == 0 ? std::u16string() : decodeReadable(end, charset);
  if (count_ > 0 && at(0) == '\r') consume(1);
  if (count_ > 0 && at(0) == '\n') consume(1);
  return text;
}

void FeroBuffer::readStringMap(std::map<std::u16string, std::u16string>& map) {
  // Pairs are added to what the map already holds. A repeated key keeps its last value, and a
  // negative count reads no pairs.
  std::int32_t entries = readInt();
  for (std::int32_t i = 0; i < entries; ++i) {
    std::u16string key = readString();
    map[key] = readString();
  }
}

std::int64_t FeroBuffer::skip(std::int64_t n) {
  if (n < 0) assertionFailed(concat({"Cannot skip negative length: ", toDecimal(n)}));
  // Clamped to what is unread: skipping 10 with 4 unread skips 4 and returns 4.
  std::size_t skipped = static_cast<std::uint64_t>(n) < count_ ? static_cast<std::size_t>(n) : count_;
  consume(skipped);
  return static_cast<std::int64_t>(skipped);
}

ByteArray FeroBuffer::readAll() { return readBytes(static_cast<std::int64_t>(count_)); }

ByteArray FeroBuffer::takeAll() {
  // The storage is handed over without a copy only when the content fills it exactly from index 0;
  // any other layout, and an empty buffer, go through readAll.
  if (readIndex_ != 0 || count_ != data_.size() || count_ == 0) return readAll();
  ByteArray whole = std::move(data_);
  data_ = ByteArray();
  position_ += static_cast<std::int64_t>(count_);
  readIndex_ = writeIndex_ = count_ = 0;
  return whole;
}

ByteArray FeroBuffer::copyBytes() const {
  ByteArray bytes(count_);
  peek(bytes.data(), count_);
  return bytes;
}

std::int64_t FeroBuffer::indexOf(std::uint8_t value, std::int64_t from) const {
  // from counts from the read position, and a negative from starts at 0.
  for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < count_; ++i) {
    if (at(i) == value) return static_cast<std::int64_t>(i);
  }
  return -1;
}

void FeroBuffer::makeRoom(std::size_t extra) {
  const std::size_t capacity = data_.size();
  // extra is tested alone first so that count_ + extra cannot wrap before the second test.
  if (extra > kMaxCapacity || count_ + extra > kMaxCapacity) {
    std::u16string message =
        concat({"Had ", toDecimal(static_cast<std::int64_t>(count_)), " bytes. Wanted additional ",
                toDecimal(static_cast<std::int64_t>(extra)), " bytes"});
    log(message, kLogError, u"FeroBuffer");
    throw Error(message);
  }
  const std::uint64_t needed = count_ + extra;
  // Capacity grows by half at a time from at least 2 until it exceeds the need, capped at
  // kMaxCapacity: from 0 with 5 needed it goes 2, 3, 4, 6.
  std::uint64_t grown = std::max<std::uint64_t>(2, capacity);
  while (grown <= needed) grown = grown * 3 / 2;
  grown = std::min<std::uint64_t>(grown, kMaxCapacity);
  // A view that already has room still gets past this test, so it is copied into owned storage.
  if (grown == capacity && !data_.isView()) {
    log({"Asked for resize ferobuffer, when not needed: ", toDecimal(static_cast<std::int64_t>(capacity)), " ",
         toDecimal(static_cast<std::int64_t>(extra))},
        kLogError, u"FeroBuffer");
    return;
  }
  if (grown > kErrorCapacity) {
    log({"Ferobuffer resized to more than error size; needs ", toDecimal(static_cast<std::int64_t>(capacity)), " + ",
         toDecimal(static_cast<std::int64_t>(extra)), ", allocated ", toDecimal(static_cast<std::int64_t>(grown))},
        kLogError, u"FeroBuffer");
  }
  ByteArray larger(static_cast<std::size_t>(grown));
  // The content is copied unwrapped to the start of the new storage.
  peek(larger.data(), count_);
  data_ = std::move(larger);
  readIndex_ = 0;
  writeIndex_ = count_;
}

void FeroBuffer::write(const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  // Borrowed storage is replaced before any write. The length test alone catches a length whose
  // sum with count_ would wrap.
  if (data_.isView() || data_.size() < count_ + length || length > kMaxCapacity) makeRoom(length);
  std::size_t first = std::min(length, data_.size() - writeIndex_);
  std::memcpy(data_.data() + writeIndex_, bytes, first);
  if (length > first) std::memcpy(data_.data(), bytes + first, length - first);
  writeIndex_ = (writeIndex_ + length) % data_.size();
  count_ += length;
}

void FeroBuffer::write(const ByteArray& bytes, std::size_t offset, std::size_t length) {
  // Written as length > size - offset so that offset + length cannot wrap.
  if (offset > bytes.size() || length > bytes.size() - offset) {
    assertionFailed(concat({"Attempt to write ", toDecimal(static_cast<std::int64_t>(length)), " bytes from offset ",
                            toDecimal(static_cast<std::int64_t>(offset)), " of a ",
                            toDecimal(static_cast<std::int64_t>(bytes.size())), "-byte array"}));
  }
  write(bytes.data() + offset, length);
}

void FeroBuffer::append(std::uint64_t value, int bytes) {
  std::uint8_t encoded[8];
  // Most significant byte first: 0x0102 in 2 bytes is written as 01 02.
  for (int i = 0; i < bytes; ++i) encoded[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  write(encoded, static_cast<std::size_t>(bytes));
}

void FeroBuffer::writeByte(int value) { append(static_cast<std::uint8_t>(value), 1); }
void FeroBuffer::writeShort(int value) { append(static_cast<std::uint16_t>(value), 2); }
void FeroBuffer::writeInt(std::int32_t value) { append(static_cast<std::uint32_t>(value), 4); }
void FeroBuffer::writeLong(std::int64_t value) { append(static_cast<std::uint64_t>(value), 8); }

std::size_t FeroBuffer::writeString(std::u16string_view text) {
  std::string bytes = toUtf8(text);
  // A string too long to fit reaches makeRoom, which throws before the length prefix is written,
  // leaving the buffer unchanged.
  if (bytes.size() > kMaxCapacity) makeRoom(bytes.size());
  writeInt(static_cast<std::int32_t>(bytes.size()));
  write(bytes);
  return 4 + bytes.size();
}

bool FeroBuffer::operator==(const FeroBuffer& other) const {
  // Only the unread content and position_ are compared, so the same bytes stored wrapped or
  // unwrapped are equal.
  if (count_ != other.count_ || position_ != other.position_) return false;
  for (std::size_t i = 0; i < count_; ++i) {
    if (at(i) != other.at(i)) return false;
  }
  return true;
}

std::int32_t FeroBuffer::hash() const {
  std::uint32_t hash = 4242;
  // Each byte is sign-extended before mixing: a single byte 0x01 gives 4242 * 17 + 1 = 72115.
  for (std::size_t i = 0; i < count_; ++i) hash = hash * 17 + static_cast<std::uint32_t>(static_cast<std::int8_t>(at(i)));
  return static_cast<std::int32_t>(hash);
}

std::u16string FeroBuffer::text() const {
  if (count_ == 0) return u"{}";
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  const std::size_t shown = std::min(count_, kTextLimit);
  std::u16string out = u"{";
  // At most kTextLimit bytes are shown, as hex without a leading zero (0x0a as "a", 0x1f as "1f"),
  // and "}{" marks where the content wraps to index 0.
  for (std::size_t i = 0; i < shown; ++i) {
    std::size_t index = (readIndex_ + i) % data_.size();
    if (i > 0) out += index == 0 ? u"}{" : u",";
    std::uint8_t b = data_[index];
    if (b >= 16) out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  out += u'}';
  return out;
}

// Low byte first: 0x1234 is written as 34 12.
void LittleEndianWriter::writeShort(int value) {
  writeByte(value & 0xFF);
  writeByte((value >> 8) & 0xFF);
}

void LittleEndianWriter::writeInt(std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) writeByte(static_cast<int>((bits >> (8 * i)) & 0xFF));
}

// Pads with zero bytes up to a multiple of four: at size 5, three zeros.
void LittleEndianWriter::alignTo4() {
  while (size() % 4 != 0) writeByte(0);
}

}  // namespace fero
