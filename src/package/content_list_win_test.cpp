/*
 * Writes a content.txt into a per-process temporary folder and checks that readContentList returns
 * the listed files joined to the folder. After the list is deleted, it checks that the result is
 * empty and that exactly one "uninst" log line names the unreadable list.
 */
#include "package/content_list_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/utf8.h"
#include "package/package_test_support.h"

namespace fero {
namespace {

TEST(ContentListFile, ReadsTheListedFilesOrNothing) {
  FilePath dir = FilePath::parse(tempFolder()).join(u"FerovaneTest-content-" + fromAscii(std::to_string(GetCurrentProcessId())));
  ASSERT_TRUE(makeDirectory(dir));
  auto out = openOutput(dir.join(u"content.txt"), false);
  // A header line, a blank line and a ",123" suffix, none of which may show up in the expected
  // result.
  out->write(std::string_view("header\r\n\r\na.dll,123\r\nb.txt\r\n"));
  out->close();
  EXPECT_EQ(readContentList(dir), (std::vector<FilePath>{dir.join(u"a.dll"), dir.join(u"b.txt")}));
  deleteEntry(dir.join(u"content.txt"));

  // Captures log lines from here on, so only the failed read's line is counted.
  package_test::LogCapture log;
  EXPECT_TRUE(readContentList(dir).empty());
  ASSERT_EQ(log.all().size(), 1u);
  EXPECT_EQ(log.all()[0].text.rfind(u"Could not read " + dir.join(u"content.txt").text() + u": ", 0), 0u);
  EXPECT_EQ(log.all()[0].group, u"uninst");
  deleteEntry(dir);
}

}  // namespace
}  // namespace fero
