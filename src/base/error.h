// Error kinds shared by every component. Errors are thrown as exceptions and caught by kind.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace fero {

// Return addresses recorded when an error is created; absent when the platform records none.
using StackFrames = std::optional<std::vector<std::uintptr_t>>;

// Installed by the platform layer at start-up; fills the frames of every new error.
using FrameRecorder = StackFrames (*)();
void setFrameRecorder(FrameRecorder recorder);

class Error : public std::exception {
 public:
  explicit Error(std::u16string message, std::exception_ptr cause = nullptr);
  // A message of plain ASCII (a literal, kept in eight bits in the image).
  explicit Error(const char* asciiMessage, std::exception_ptr cause = nullptr);
  ~Error() override;

  // The message given at creation ("" when none).
  const std::u16string& message() const { return message_; }
  // The error's text form; subclasses with a code or position override it.
  virtual std::u16string text() const { return message_; }
  // Number printed in the stack trace's type line ("ferovane.NRT" + number).
  virtual int typeNumber() const { return 1; }
  const StackFrames& frames() const { return frames_; }
  const std::exception_ptr& cause() const { return cause_; }
  const char* what() const noexcept override;

 private:
  std::u16string message_;
  std::exception_ptr cause_;
  StackFrames frames_;
  mutable std::string what_;
};

// Input/output failures: failed Windows calls on files, keys, processes and tokens, stream
// errors, and a few other I/O conditions that carry no Windows code.
class InputOutputError : public Error {
 public:
  using Error::Error;
  int typeNumber() const override { return 2; }
};

// A failed Windows call: the code, the system's text for it and, for files, the path.
// Text form: "[code] text", or "path: [code] text".
class IoError : public InputOutputError {
 public:
  IoError(std::uint32_t code, std::u16string systemText, std::optional<std::u16string> path = std::nullopt);
  std::uint32_t code() const { return code_; }
  const std::u16string& systemText() const { return systemText_; }
  const std::optional<std::u16string>& path() const { return path_; }
  std::u16string text() const override;
  int typeNumber() const override { return 3; }

 private:
  std::uint32_t code_;
  std::u16string systemText_;
  std::optional<std::u16string> path_;
};

// A failed wait, mutex, window-message, dialog or system-query call. Not an IoError.
class SystemError : public Error {
 public:
  SystemError(std::uint32_t code, std::u16string systemText);
  std::uint32_t code() const { return code_; }
  const std::u16string& systemText() const { return systemText_; }
  std::u16string text() const override;
  int typeNumber() const override { return 4; }

 private:
  std::uint32_t code_;
  std::u16string systemText_;
};

// Malformed data: resource bytes, a read past a buffer's end, a registry value of the wrong
// type, an impossible index or conversion.
class DataError : public Error {
 public:
  using Error::Error;
  int typeNumber() const override { return 5; }
};

// Malformed XML, numbers or strings files, with an optional position "source:line".
class ParseError : public DataError {
 public:
  explicit ParseError(std::u16string message, std::optional<std::u16string> position = std::nullopt,
                      std::exception_ptr cause = nullptr);
  const std::optional<std::u16string>& position() const { return position_; }
  std::u16string text() const override;
  int typeNumber() const override { return 6; }

 private:
  std::optional<std::u16string> position_;
};

// The installer's own error; may carry the error that caused it.
class InstallerError : public Error {
 public:
  using Error::Error;
  int typeNumber() const override { return 7; }
};

// The Error behind an exception pointer, or nullptr when it holds something else.
const Error* errorOf(const std::exception_ptr& error);

}  // namespace fero
