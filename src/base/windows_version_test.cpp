/*
 * Checks the name table row by row, including versions just outside it on either side, and the
 * exact spelling of the start-up line.
 */
#include "base/windows_version.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

struct NameCase {
  WindowsVersion version;
  bool is64Bit;
  const char16_t* name;
};

TEST(WindowsVersionTest, NamesFromTheTable) {
  // Each row gives major, minor, product type and architecture in field order; 6.2, 6.3 and 10.0
  // fall outside the table and must give "Unknown Windows".
  const NameCase cases[] = {
      {{6, 0, 1, 0}, false, u"Windows Vista"},
      {{6, 0, 3, 0}, false, u"Windows Server Longhorn"},
      {{6, 1, 1, 0}, false, u"Windows 7"},
      {{6, 1, 1, 9}, true, u"Windows 7 64"},
      {{6, 1, 2, 9}, true, u"Windows Server 2008 R2"},
      {{6, 2, 1, 9}, true, u"Unknown Windows"},
      {{6, 3, 1, 0}, false, u"Unknown Windows"},
      {{10, 0, 1, 9}, true, u"Unknown Windows"},
      {{5, 0, 1, 0}, false, u"Windows 2000"},
      {{5, 1, 1, 0}, false, u"Windows XP"},
      {{5, 2, 1, 9}, true, u"Windows XP Professional x64"},
      {{5, 2, 1, 0}, false, u"Windows Server 2003"},
      {{5, 2, 3, 9}, true, u"Windows Server 2003"},
      {{5, 3, 1, 0}, false, u"Unknown Windows"},
      {{4, 0, 1, 0}, false, u"Windows NT"},
      {{3, 51, 1, 0}, false, u"Windows NT"},
  };
  for (const auto& c : cases) {
    // The version is streamed into the failure message so a failing row can be identified.
    EXPECT_EQ(windowsNameOf(c.version, c.is64Bit), c.name) << c.version.major << "." << c.version.minor;
  }
}

TEST(WindowsVersionTest, StartupLineHasNoSpaceAfterCharsetAndOs) {
  // The numbers are sample arguments; only the layout of the resulting line is checked.
  EXPECT_EQ(windowsLayerLine(1252, 1031, u"Windows 7"),
            u"Windows library intialized. Ansi charset:1252. User language: 1031. Os:Windows 7");
}

}  // namespace
}  // namespace fero
