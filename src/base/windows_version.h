// Readable names of Windows versions and the start-up initialisation of the Windows layer.
#pragma once

#include <cstdint>
#include <string>

namespace fero {

struct WindowsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t productType = 0;            // 1 = workstation
  std::uint32_t processorArchitecture = 0;  // 9 = AMD64
};

inline constexpr std::uint32_t kProductWorkstation = 1;
inline constexpr std::uint32_t kArchitectureAmd64 = 9;

// The name of a version from the product's naming table; `is64Bit` marks 64-bit Windows.
std::u16string windowsNameOf(const WindowsVersion& version, bool is64Bit);

// The start-up line of the Windows layer ("Windows library intialized. ...").
std::u16string windowsLayerLine(std::uint32_t ansiCodePage, std::uint32_t userLanguage, const std::u16string& name);

// Windows only -----------------------------------------------------------------------------

// The running system's name (reads the version; logs the product type and architecture for
// 5.2 versions).
std::u16string windowsName();
// True when this process runs under WOW64 (32-bit installer on 64-bit Windows); fixed at start-up.
bool is64BitWindows();
// Once, at start-up: raises the timer resolution to 1 ms, determines the 64-bit flag and logs
// the "platwin" line.
void initWindowsLayer();

}  // namespace fero
