// The shell's link object, through which shortcuts are written and read.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace fero {

// Its class id, spelled out so that the program links no GUID library (whose one object carries
// every GUID Windows defines). Interfaces are named with __uuidof.
inline constexpr CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM initialised on this thread while the object lives, balanced only when it was initialised.
class ComInitialization {
 public:
  ComInitialization() : result_(CoInitialize(nullptr)) {}
  ~ComInitialization() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComInitialization(const ComInitialization&) = delete;
  ComInitialization& operator=(const ComInitialization&) = delete;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace fero
