/*
 * Maps a version record to the product's display name and formats the start-up log line; neither
 * calls the system, so both can be tested on any platform.
 */
#include "base/windows_version.h"

#include "base/utf8.h"
#include "base/values.h"

namespace fero {

std::u16string windowsNameOf(const WindowsVersion& v, bool is64Bit) {
  // Any major above 6 is unknown and any major below 5 is reported as NT; 10.0 gives "Unknown
  // Windows" and 3.51 gives "Windows NT".
  if (v.major > 6) return u"Unknown Windows";
  if (v.major < 5) return u"Windows NT";
  if (v.major == 6) {
    bool workstation = v.productType == kProductWorkstation;
    if (v.minor == 0) return workstation ? u"Windows Vista" : u"Windows Server Longhorn";
    if (v.minor == 1) {
      if (!workstation) return u"Windows Server 2008 R2";
      return is64Bit ? u"Windows 7 64" : u"Windows 7";
    }
    return u"Unknown Windows";
  }
  switch (v.minor) {
    case 0:
      return u"Windows 2000";
    case 1:
      return u"Windows XP";
    case 2:
      // Only 5.2 depends on product type and architecture: a workstation on AMD64 is XP x64, and
      // every other 5.2 combination is Server 2003.
      if (v.productType == kProductWorkstation && v.processorArchitecture == kArchitectureAmd64) {
        return u"Windows XP Professional x64";
      }
      return u"Windows Server 2003";
    default:
      return u"Unknown Windows";
  }
}

std::u16string windowsLayerLine(std::uint32_t ansiCodePage, std::uint32_t userLanguage, const std::u16string& name) {
  // There is no space after "charset:" or "Os:", which the test pins exactly.
  return concat({"Windows library intialized. Ansi charset:", fromAscii(std::to_string(ansiCodePage)),
                 ". User language: ", fromAscii(std::to_string(userLanguage)), ". Os:", name});
}

}  // namespace fero
