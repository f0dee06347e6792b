/*
 * Implements the error helpers declared in the header. Each one builds an IoError or SystemError
 * from a Windows code and the system's message text. The throwLast variants copy GetLastError into
 * a local before making any other call, including the FormatMessageW inside windowsErrorText.
 */
#include "base/win_error.h"

#include <windows.h>

#include "base/handles.h"
#include "base/wide.h"

namespace fero {

std::u16string windowsErrorText(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its
  // address in buffer, which is why the address of the pointer is passed.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  LocalMemory owned(buffer);
  if (length == 0 || buffer == nullptr) return u"";
  std::u16string text = fromWide(buffer, length);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
  return text;
}

IoError ioErrorOf(std::uint32_t code) { return IoError(code, windowsErrorText(code)); }
IoError ioErrorOf(std::uint32_t code, const std::u16string& path) {
  return IoError(code, windowsErrorText(code), path);
}

void throwLastIoError() {
  DWORD code = GetLastError();
  throw ioErrorOf(code);
}

void throwLastIoError(const std::u16string& path) {
  DWORD code = GetLastError();
  throw ioErrorOf(code, path);
}

void throwIoError(std::uint32_t code) { throw ioErrorOf(code); }
void throwIoError(std::uint32_t code, const std::u16string& path) { throw ioErrorOf(code, path); }

void throwLastSystemError() {
  DWORD code = GetLastError();
  throw SystemError(code, windowsErrorText(code));
}

void throwSystemError(std::uint32_t code) { throw SystemError(code, windowsErrorText(code)); }

}  // namespace fero
