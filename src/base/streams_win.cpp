/*
 * Provides Windows file input and output over a FileHandle, a UTF-8 text writer with a block
 * buffer, a byte-at-a-time reader, and the process's standard output and error. Reads return a
 * count: 0 for an empty request and -1 at the end of data. Writes take the whole range or throw.
 * Utf8Writer encodes UTF-16 text and collects small pieces before handing them to an OutputStream,
 * and BufferedByteReader refills one block at a time from a FileInputStream. On first use, each
 * standard stream chooses between WriteConsoleW for a real console and UTF-8 bytes for files,
 * pipes and other devices.
 */
#include <windows.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "base/error.h"
#include "base/files.h"
#include "base/recursive_lock.h"
#include "base/utf8.h"
#include "base/values.h"
#include "base/wide.h"
#include "base/win_error.h"

namespace fero {

namespace {

// Upper bound on what available() reports, whether counted from a pipe or from a file's size.
constexpr std::int64_t kMaxAvailable = 0x40000000;

// Throws DataError unless offset and count are non-negative and the range [offset, offset + count)
// lies within size. Comparing count with size - offset avoids overflowing the sum. Example: size
// 8, offset 4, count 5 fails because 5 > 4.
void checkRange(std::size_t size, std::int64_t offset, std::int64_t count) {
  if (offset < 0 || count < 0 || static_cast<std::uint64_t>(offset) > size ||
      static_cast<std::uint64_t>(count) > size - static_cast<std::uint64_t>(offset)) {
    throw DataError("Index out of range");
  }
}

[[noreturn]] void throwClosed(const std::u16string& name) { throw InputOutputError(concat({name, ": is closed"})); }

// Opens with read and write sharing, so others can still use the file. A failed open throws with
// the path and the system's last error code.
FileHandle openFile(const FilePath& path, DWORD access, DWORD creation) {
  FileHandle file(CreateFileW(wide(path.text()), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation, 0,
                              nullptr));
  if (!file) throwLastIoError(path.text());
  return file;
}


}  // namespace

void OutputStream::write(std::string_view bytes) {
  write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0, static_cast<std::int64_t>(bytes.size()));
}

// ---- Input

FileInputStream::FileInputStream(FileHandle handle, std::u16string name)
    : handle_(std::move(handle)), name_(std::move(name)) {}

// Fills data from offset and returns the number of bytes read, 0 when count is 0, or -1 at the end
// of data. The zero case returns before the closed check, so it succeeds even on a closed stream.
int FileInputStream::read(std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count) {
  checkRange(size, offset, count);
  if (count < 1) return 0;
  if (!handle_) throwClosed(name_);
  // One call reads at most INT_MAX bytes, so the returned count always fits an int; callers loop
  // for more.
  DWORD wanted = static_cast<DWORD>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
  DWORD got = 0;
  if (!ReadFile(handle_.get(), data + offset, wanted, &got, nullptr)) {
    DWORD code = GetLastError();
    // The writing end of a pipe has gone: that is the end of the data, not a failure.
    if (code == ERROR_BROKEN_PIPE) return -1;
    throwIoError(code, name_);
  }
  // ReadFile reporting 0 bytes for a non-empty request means end of file.
  return got == 0 ? -1 : static_cast<int>(got);
}

int FileInputStream::readByte() {
  std::uint8_t byte = 0;
  // A result below 1 means end of data and becomes -1; otherwise the byte's value, 0 to 255, is
  // returned.
  return read(&byte, 1, 0, 1) < 1 ? -1 : byte;
}

std::int64_t FileInputStream::available() {
  if (!handle_) throwClosed(name_);
  HANDLE file = handle_.get();
  // For a pipe, this is the number of bytes waiting, found by peeking without consuming any.
  if (GetFileType(file) == FILE_TYPE_PIPE) {
    DWORD waiting = 0;
    checkSystem(PeekNamedPipe(file, nullptr, 0, nullptr, &waiting, nullptr));
    return std::min<std::int64_t>(waiting, kMaxAvailable);
  }
  LARGE_INTEGER size;
  checkSystem(GetFileSizeEx(file, &size));
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  checkSystem(SetFilePointerEx(file, zero, &position, FILE_CURRENT));
  // For a file, this is the size minus the current position. A position past the end gives a
  // negative difference, which is clamped to 0.
  std::int64_t rest = size.QuadPart - position.QuadPart;
  return std::clamp<std::int64_t>(rest, 0, kMaxAvailable);
}

void FileInputStream::close() {
  // Releasing first empties handle_ before CloseHandle, so later calls see a closed stream even
  // when closing fails, and a second close does nothing.
  HANDLE file = handle_.release();
  if (file != INVALID_HANDLE_VALUE) checkIo(CloseHandle(file), name_);
}

std::unique_ptr<FileInputStream> openInput(const FilePath& path) {
  // Read access only, and only for a file that already exists.
  return std::make_unique<FileInputStream>(openFile(path, FILE_READ_DATA, OPEN_EXISTING), path.text());
}

std::string readFileBounded(const FilePath& path, std::size_t maxBytes) {
  std::unique_ptr<FileInputStream> stream = openInput(path);
  // The size the system reports only sizes the first block; the reads decide, one byte past
  // the bound telling a file that is too large.
  std::size_t capacity = maxBytes + 1;
  // The buffer starts at the reported size, capped at the bound, plus one byte. For an empty file
  // that is a 1-byte buffer whose first read returns -1, giving an empty result.
  std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(stream->available()), maxBytes) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // When the buffer is full it grows to twice its size, at least 4096, but never past maxBytes +
    // 1. Example: with a bound of 10000 and a 50000-byte file, the first buffer is 10001 bytes. A
    // read that fills it makes filled 10001, and the check below throws before any growth.
    if (filled == bytes.size()) bytes.resize(std::min(capacity, std::max<std::size_t>(bytes.size() * 2, 4096)));
    int count = stream->read(reinterpret_cast<std::uint8_t*>(&bytes[0]), bytes.size(), static_cast<std::int64_t>(filled),
                             static_cast<std::int64_t>(bytes.size() - filled));
    if (count < 0) break;
    filled += static_cast<std::size_t>(count);
    if (filled > maxBytes) {
      throw DataError(
          concat({path.text(), ": more than ", toDecimal(static_cast<std::int64_t>(maxBytes)), " bytes"}));
    }
  }
  // The stream is closed explicitly so that a failing close throws here.
  stream->close();
  // Drops the unused tail of the buffer.
  bytes.resize(filled);
  return bytes;
}

// ---- Output

FileOutputStream::FileOutputStream(FileHandle handle, std::u16string name)
    : handle_(std::move(handle)), name_(std::move(name)) {}

// A zero count returns before any check, even on a closed stream. A negative count, a range
// outside data, a closed stream or a count beyond DWORD all throw before anything is written.
void FileOutputStream::write(const std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count) {
  if (count == 0) return;
  if (count < 1) throw DataError("Index out of range");
  checkRange(size, offset, count);
  if (!handle_) throwClosed(name_);
  if (count > std::numeric_limits<DWORD>::max()) throw DataError("Index out of range");
  DWORD wanted = static_cast<DWORD>(count);
  DWORD written = 0;
  checkIo(WriteFile(handle_.get(), data + offset, wanted, &written, nullptr), name_);
  // WriteFile can succeed yet accept fewer bytes, as a non-blocking pipe does. That is reported as
  // an error with both counts, not retried.
  if (written != wanted) {
    throw InputOutputError(concat({name_, ": wrote ", toDecimal(written), " of ", toDecimal(wanted), " bytes"}));
  }
}

void FileOutputStream::flush() {
  // Does nothing on a closed stream.
  if (handle_) FlushFileBuffers(handle_.get());
}

void FileOutputStream::close() {
  HANDLE file = handle_.release();
  if (file != INVALID_HANDLE_VALUE) checkIo(CloseHandle(file), name_);
}

std::unique_ptr<FileOutputStream> openOutput(const FilePath& path, bool append) {
  // Append opens or creates the file and writes at its end through FILE_APPEND_DATA. Otherwise
  // CREATE_ALWAYS leaves an empty file in place of any existing content.
  FileHandle file = append ? openFile(path, FILE_APPEND_DATA, OPEN_ALWAYS) : openFile(path, FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES, CREATE_ALWAYS);
  return std::make_unique<FileOutputStream>(std::move(file), path.text());
}

// ---- Utf8Writer

Utf8Writer::Utf8Writer(std::unique_ptr<OutputStream> stream) : stream_(std::move(stream)) {}

Utf8Writer::~Utf8Writer() = default;

// Encoded texts shorter than kBufferSize are collected in buffer_, which is allocated on first
// use. Longer texts first flush what is buffered and then go straight to the stream, so the output
// keeps the order of the calls.
void Utf8Writer::writeText(std::u16string_view text) {
  if (!stream_) throw InputOutputError("Writer closed");
  std::string bytes = toUtf8(text);
  if (bytes.size() < kBufferSize) {
    if (buffer_.empty()) buffer_.resize(kBufferSize);
    // When the new bytes don't fit behind the count_ buffered ones, those are written first. With
    // count_ at 0, any text that reaches here fits.
    if (bytes.size() > kBufferSize - count_ && count_ > 0) writeBuffered();
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += bytes.size();
  } else {
    writeBuffered();
    stream_->write(bytes);
  }
}

void Utf8Writer::writeBuffered() {
  if (count_ == 0) return;
  // Forget the bytes before writing: a failed write must not repeat them on the next flush.
  std::size_t count = count_;
  count_ = 0;
  // Passes the whole buffer's size as the range, and count as the number of bytes taken from its
  // start.
  stream_->write(buffer_.data(), buffer_.size(), 0, static_cast<std::int64_t>(count));
}

void Utf8Writer::flush() {
  if (!stream_) throw InputOutputError("Writer closed");
  writeBuffered();
  stream_->flush();
}

void Utf8Writer::close() {
  // A closed writer has no stream, so closing twice returns at once.
  if (!stream_) return;
  try {
    writeBuffered();
    stream_->flush();
  } catch (...) {
    // The handle is released even when the last bytes can't be written; the first error counts.
    std::unique_ptr<OutputStream> stream = std::move(stream_);
    try {
      stream->close();
    } catch (const Error&) {
    }
    throw;
  }
  // stream_ is emptied before closing, so the writer counts as closed even if close throws.
  std::unique_ptr<OutputStream> stream = std::move(stream_);
  stream->close();
}

std::unique_ptr<Utf8Writer> openWriter(const FilePath& path, bool append) {
  return std::make_unique<Utf8Writer>(openOutput(path, append));
}

// ---- BufferedByteReader

BufferedByteReader::BufferedByteReader(std::unique_ptr<FileInputStream> stream) : stream_(std::move(stream)) {}

// Refills the block from its start. A read of -1 at end of data and a read of 0 both leave filled_
// at 0 and return false.
bool BufferedByteReader::fill() {
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  int got = stream_->read(buffer_.data(), buffer_.size(), 0, static_cast<std::int64_t>(buffer_.size()));
  position_ = 0;
  filled_ = got < 1 ? 0 : static_cast<std::size_t>(got);
  return filled_ > 0;
}

// Like readByte, except that end of input throws.
int BufferedByteReader::nextByte() {
  int byte = readByte();
  if (byte < 0) throw DataError("End of buffer");
  return byte;
}

int BufferedByteReader::readByte() {
  // Refills only once the block is used up. After the end, each call tries to read again and
  // returns kEndOfInput.
  if (position_ >= filled_ && !fill()) return kEndOfInput;
  return buffer_[position_++];
}

// ---- Standard output and standard error

namespace {

// The console that a process without standard handles gets on its first write, shared by
// standard output and standard error.
HANDLE sharedConsole() {
  // The lock makes the check and the creation one step, so two threads writing first at the same
  // time share one console handle.
  static RecursiveLock lock;
  static HANDLE console = INVALID_HANDLE_VALUE;
  std::lock_guard<RecursiveLock> guard(lock);
  if (console == INVALID_HANDLE_VALUE) {
    // This result is not checked; opening CONOUT$ below decides success.
    AllocConsole();
    console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    if (console == INVALID_HANDLE_VALUE) throwLastIoError(u"CONOUT$");
  }
  return console;
}

class ConsoleStream : public StandardStream {
 public:
  explicit ConsoleStream(HANDLE handle) : handle_(handle) {}

  void writeText(std::u16string_view text) override {
    // A stream bound without a usable standard handle takes the shared console on its first write,
    // so no console appears for a process that never writes.
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) handle_ = sharedConsole();
    while (!text.empty()) {
      // WriteConsoleW counts UTF-16 units. The text goes in pieces of at most 8000 units, and the
      // units written are dropped from the front until none remain.
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8000));
      DWORD written = 0;
      checkIo(WriteConsoleW(handle_, text.data(), chunk, &written, nullptr));
      // A write that accepts nothing would loop forever, so it throws instead.
      if (written == 0) throwIoError(ERROR_WRITE_FAULT);
      text.remove_prefix(written);
    }
  }

  void flush() override {}

 private:
  HANDLE handle_;
};

class ByteStream : public StandardStream {
 public:
  ByteStream(HANDLE handle, std::u16string label) : stream_(FileHandle(handle), std::move(label)) {}

  // Text is written as UTF-8 bytes, since a file or pipe holds bytes rather than console
  // characters.
  void writeText(std::u16string_view text) override { stream_.write(toUtf8(text)); }
  void flush() override { stream_.flush(); }

 private:
  FileOutputStream stream_;
};

// A character device counts as a console only if GetConsoleMode succeeds on it. Disk files, pipes
// and other character devices get UTF-8 bytes. A missing handle, or one of any other type, gets a
// ConsoleStream, which switches to the shared console only when the handle is null or invalid.
StandardStream* bindStandardStream(DWORD which, const char16_t* label) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(handle);
    DWORD mode = 0;
    bool console = type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
    if (!console && (type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)) {
      return new ByteStream(handle, label);
    }
  }
  return new ConsoleStream(handle);
}

}  // namespace

// Both live until the process ends and are never destroyed, so the standard handles stay open.
StandardStream& standardOutput() {
  // Bound once, on first use, through the thread-safe initialisation of a function-local static.
  static StandardStream* stream = bindStandardStream(STD_OUTPUT_HANDLE, u"stdout");
  return *stream;
}

StandardStream& standardError() {
  static StandardStream* stream = bindStandardStream(STD_ERROR_HANDLE, u"stderr");
  return *stream;
}

}  // namespace fero
