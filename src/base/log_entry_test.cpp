/*
 * Checks that messages given in parts, or as one literal, reach an installed handler joined and
 * keep their level and group.
 */
#include "base/log_entry.h"

#include <gtest/gtest.h>

#include "base/log_capture_test_support.h"

namespace fero {
namespace {

TEST(LogEntryTest, MessageInPartsReachesTheHandlerJoined) {
  const std::u16string path = u"C:\\a b";
  log({u"Refuses to delete ", path, u": ", std::u16string_view(u"x\0y", 3)}, kLogWarning, u"uninst");
  test::LogCapture capture;
  log({}, kLogInfo, u"");
  log({u"Refuses to delete ", path, u": ", std::u16string_view(u"x\0y", 3)}, kLogWarning, u"uninst");
  // ASCII literals join like UTF-16 parts, and the embedded NUL in "x\0y" is kept, so this record
  // equals the one before it, of length 29.
  log({"Refuses to delete ", path, ": ", "x\0y"}, kLogWarning, u"uninst");
  log("One literal");
  // Four, not five: the call made before the LogCapture existed is not among them.
  ASSERT_EQ(capture.all().size(), 4u);
  EXPECT_EQ(capture.all()[0].text, u"");
  EXPECT_EQ(capture.all()[1].text, std::u16string(u"Refuses to delete C:\\a b: x\0y", 29));
  EXPECT_EQ(capture.all()[1].level, kLogWarning);
  EXPECT_EQ(capture.all()[1].group, u"uninst");
  EXPECT_EQ(capture.all()[2].text, capture.all()[1].text);
  EXPECT_EQ(capture.all()[3].text, u"One literal");
  EXPECT_EQ(capture.all()[3].level, kLogInfo);
}

}  // namespace
}  // namespace fero
