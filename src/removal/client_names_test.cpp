/*
 * Pins the exact name strings, since the installer and a client must build identical names to meet
 * on one mutex or window class.
 */
#include "removal/client_names.h"

#include <gtest/gtest.h>

namespace fero {
namespace {

TEST(ClientNamesTest, EveryNameEndsInTheGroup) {
  EXPECT_EQ(installLockName(u""), u"FerovaneClientUninstall");
  EXPECT_EQ(runningMutexName(u"INT"), u"FerovaneClientRunningINT");
  EXPECT_EQ(mainWindowClassName(u"TEST"), u"FerovaneClientMainWindowTEST");
  EXPECT_EQ(processMutexPrefix(u"HEAD"), u"FerovaneClientPidHEAD");
}

TEST(ClientNamesTest, ProcessIdsAreDecimalWithoutLeadingZeros) {
  EXPECT_EQ(processMutexName(processMutexPrefix(u""), 8), u"FerovaneClientPid8");
  // The largest process id checks that no sign or truncation enters the decimal text.
  EXPECT_EQ(processMutexName(processMutexPrefix(u"INT"), 4294967295u), u"FerovaneClientPidINT4294967295");
}

}  // namespace
}  // namespace fero
