/*
 * Implements the error kinds. Each Error records stack frames at construction through the recorder
 * installed with setFrameRecorder, subclasses that carry a code or a position build their text on
 * demand, and errorOf recovers an Error from an exception pointer.
 */
#include "base/error.h"

#include "base/utf8.h"
#include "base/values.h"

namespace fero {

namespace {
FrameRecorder gFrameRecorder = nullptr;
}

void setFrameRecorder(FrameRecorder recorder) { gFrameRecorder = recorder; }

Error::Error(std::u16string message, std::exception_ptr cause)
    : message_(std::move(message)), cause_(std::move(cause)) {
  // Frames are taken once, while the error is being built; errors built before a recorder is
  // installed keep none.
  if (gFrameRecorder != nullptr) frames_ = gFrameRecorder();
}

Error::Error(const char* asciiMessage, std::exception_ptr cause)
    : Error(fromAscii(asciiMessage), std::move(cause)) {}

Error::~Error() = default;

// The text is kept in the mutable what_ so the returned pointer stays valid until the next call or
// destruction. A failing conversion returns a literal, since what() must not throw.
const char* Error::what() const noexcept {
  try {
    what_ = toUtf8(text());
  } catch (...) {
    return "error";
  }
  return what_.c_str();
}

IoError::IoError(std::uint32_t code, std::u16string systemText, std::optional<std::u16string> path)
    : InputOutputError(u""), code_(code), systemText_(std::move(systemText)), path_(std::move(path)) {}

static std::u16string codeText(std::uint32_t code, const std::u16string& systemText) {
  // Code 5 with text "x" gives "[5] x".
  return concat({"[", fromUtf8(std::to_string(code)), "] ", systemText});
}

std::u16string IoError::text() const {
  std::u16string result = codeText(code_, systemText_);
  return path_ ? concat({*path_, ": ", result}) : result;
}

SystemError::SystemError(std::uint32_t code, std::u16string systemText)
    : Error(u""), code_(code), systemText_(std::move(systemText)) {}

std::u16string SystemError::text() const { return codeText(code_, systemText_); }

ParseError::ParseError(std::u16string message, std::optional<std::u16string> position, std::exception_ptr cause)
    : DataError(std::move(message), std::move(cause)), position_(std::move(position)) {}

std::u16string ParseError::text() const { return position_ ? concat({*position_, ": ", message()}) : message(); }

const Error* errorOf(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    // The exception object outlives this frame: the exception_ptr keeps it alive.
    return &e;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace fero
