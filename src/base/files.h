// The installer's file layer on Windows: queries and changes of single files and directories,
// directory listing, special folders and temporary names, environment variables, the wall
// clock, byte streams over files and pipes, a buffered UTF-8 text writer, and the standard
// output and error streams that the logger writes to.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codecs.h"
#include "base/file_path.h"
#include "base/handles.h"

namespace fero {

// ---- Queries and changes. Queries and the boolean operations never raise.

// True without asking the system for a path with no components whose root is "", "\", a
// drive ("C:") or "\\"; otherwise whether the system knows the path's attributes.
bool exists(const FilePath& path);
bool isDirectory(const FilePath& path);
// The size the system reports for the path; 0 when nothing is found.
std::uint64_t fileSize(const FilePath& path);
// Creates one directory (not its parents).
bool makeDirectory(const FilePath& path);
// Removes a directory (when it is one) or deletes a file.
bool deleteEntry(const FilePath& path);
void deleteFileOrRaise(const FilePath& path);
void removeDirectoryOrRaise(const FilePath& path);
// MoveFileExW with the given MOVEFILE_* flags. An absent target with
// MOVEFILE_DELAY_UNTIL_REBOOT schedules the source for deletion at the next restart.
void moveFile(const FilePath& source, const std::optional<FilePath>& target, std::uint32_t flags);
// Sets the last-write time (milliseconds since 1970 UTC); false when the file can't be opened
// for writing its attributes.
bool setLastModified(const FilePath& path, std::int64_t millis);
// The same through a handle open with FILE_WRITE_ATTRIBUTES (an output stream's, for one).
bool setLastModified(HANDLE file, std::int64_t millis);
// The absolute text form: the path's own text when it is absolute, else what Windows makes of
// it against the current directory (the text form unchanged if Windows doesn't answer).
std::u16string absolute(const FilePath& path);

// ---- Listing. A missing, unreadable or empty directory gives an empty list.

using NameFilter = std::function<bool(const std::u16string& name)>;

// Entry names without "." and "..", in the order the system enumerates them.
std::vector<std::u16string> listNames(const FilePath& directory, const NameFilter& filter = nullptr);
std::vector<FilePath> listPaths(const FilePath& directory, const NameFilter& filter = nullptr);
// Adds every non-directory path at or below start whose last component equals name (ignoring
// case), depth first in listing order.
void findFilesNamed(const FilePath& start, std::u16string_view name, std::vector<FilePath>& result);

// ---- Special folders, temporary names, environment, wall clock.

// SHGetFolderPathW (a CSIDL_* folder); none when the call doesn't succeed.
std::optional<FilePath> shellFolder(HWND owner, int folder, HANDLE token, std::uint32_t flags);
// SHGetKnownFolderPath, looked up at run time; none when Windows lacks it. A failing call
// raises an IoError carrying the call's HRESULT.
std::optional<FilePath> knownFolder(const GUID& folder, std::uint32_t flags, HANDLE token);
// The user's temporary folder, with its trailing backslash.
std::u16string tempFolder();
// GetTempFileNameW: the system uses the first three characters of the prefix; unique 0 makes
// it create an empty file with a fresh name. None when the directory or prefix is absent.
std::optional<FilePath> tempFileName(const std::optional<FilePath>& directory,
                                     const std::optional<std::u16string>& prefix, std::uint32_t unique);
// The variable's value; none when the name is absent or the variable is missing or empty.
std::optional<std::u16string> environmentVariable(const std::optional<std::u16string>& name);
// Wall clock: milliseconds since 1970-01-01 00:00 UTC.
std::int64_t nowMillis();

// ---- Streams.

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes all count bytes of data[offset, offset + count) or raises.
  virtual void write(const std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count) = 0;
  void write(std::string_view bytes);
  virtual void flush() = 0;
  virtual void close() = 0;
};

class FileInputStream {
 public:
  // Takes ownership of the handle; name is used in error messages.
  FileInputStream(FileHandle handle, std::u16string name);

  // Reads up to count bytes into data[offset, ...): the number read, 0 when count is below 1,
  // or -1 at the end of the data (also when the writer of a pipe has gone).
  int read(std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count);
  // One byte as 0..255, or -1 at the end.
  int readByte();
  // Bytes readable without blocking, at most 0x40000000. Raises SystemError.
  std::int64_t available();
  // Closing twice is harmless.
  void close();

  const std::u16string& name() const { return name_; }
  HANDLE handle() const { return handle_.get(); }

 private:
  FileHandle handle_;
  std::u16string name_;
};

class FileOutputStream : public OutputStream {
 public:
  // Takes ownership of the handle; name is used in error messages.
  FileOutputStream(FileHandle handle, std::u16string name);

  using OutputStream::write;
  void write(const std::uint8_t* data, std::size_t size, std::int64_t offset, std::int64_t count) override;
  // FlushFileBuffers; its result is ignored.
  void flush() override;
  // Closing twice is harmless.
  void close() override;

  const std::u16string& name() const { return name_; }
  HANDLE handle() const { return handle_.get(); }

 private:
  FileHandle handle_;
  std::u16string name_;
};

// Raise an IoError with the path and the system's code when the file can't be opened.
std::unique_ptr<FileInputStream> openInput(const FilePath& path);
// The whole file's bytes when it holds at most maxBytes. A file that holds more raises
// DataError "<path>: more than <maxBytes> bytes" after reading at most maxBytes + 1 bytes, so
// a huge file never costs more memory than the bound; one that can't be opened or read raises
// IoError.
std::string readFileBounded(const FilePath& path, std::size_t maxBytes);
// Creates (truncating) or, with append, opens at the end (creating when missing). A created
// file's stream may also set the file's times through its handle.
std::unique_ptr<FileOutputStream> openOutput(const FilePath& path, bool append);

// Buffers UTF-8 bytes (8100 at a time) in front of an output stream.
class Utf8Writer {
 public:
  static constexpr std::size_t kBufferSize = 8100;

  explicit Utf8Writer(std::unique_ptr<OutputStream> stream);
  ~Utf8Writer();
  Utf8Writer(const Utf8Writer&) = delete;
  Utf8Writer& operator=(const Utf8Writer&) = delete;

  // Texts of 8100 UTF-8 bytes or more go straight to the stream after the buffer.
  void writeText(std::u16string_view text);
  // Writes the buffered bytes and flushes the stream.
  void flush();
  // Flushes, closes the stream and forgets it; a second close does nothing.
  void close();
  // Writing or flushing after close raises InputOutputError "Writer closed".

 private:
  void writeBuffered();

  std::unique_ptr<OutputStream> stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t count_ = 0;
};

std::unique_ptr<Utf8Writer> openWriter(const FilePath& path, bool append);

// Reads a file stream in blocks of 32000 bytes.
class BufferedByteReader : public ByteSource {
 public:
  static constexpr std::size_t kBufferSize = 32000;

  explicit BufferedByteReader(std::unique_ptr<FileInputStream> stream);

  // The next byte (0..255); at the end of the data raises DataError "End of buffer".
  int nextByte();
  // The next byte, or kEndOfInput at the end (for the text decoders).
  int readByte() override;

  FileInputStream& stream() { return *stream_; }

 private:
  bool fill();

  std::unique_ptr<FileInputStream> stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// ---- Standard output and standard error, as the logger writes them.

// A consoles gets UTF-16 text through the console call (a process without a console handle
// gets a new console on the first write); a file, character device or pipe gets UTF-8 bytes.
class StandardStream {
 public:
  virtual ~StandardStream() = default;
  // Raises IoError when the write fails.
  virtual void writeText(std::u16string_view text) = 0;
  virtual void flush() = 0;
};

// Bound on first use to the process's standard handles; they live until the process ends.
StandardStream& standardOutput();
StandardStream& standardError();

}  // namespace fero
