#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <random>

#include "app/install_options.h"
#include "base/values.h"
#include "base/wide.h"

namespace fero {
namespace {

std::vector<std::u16string> splitWithWindows(const std::u16string& line) {
  int count = 0;
  LPWSTR* elements = CommandLineToArgvW(wide(line), &count);
  EXPECT_NE(elements, nullptr);
  std::vector<std::u16string> result;
  for (int i = 0; i < count; ++i) result.push_back(fromWide(elements[i]));
  LocalFree(elements);
  return result;
}

// Every quoted element comes back unchanged from the system's own splitter. The first element
// is a program path, which CommandLineToArgvW reads by simpler rules, so each text is quoted
// as the second element behind a fixed program name.
TEST(QuoteArgumentWindowsTest, SystemSplitterGivesEveryTextBack) {
  const char16_t alphabet[] = u"ab \t\"\\:-/\u00e9\u4e2d";
  std::mt19937 random(20261216);
  std::vector<std::u16string> texts = {u"", u" ", u"\\", u"\\\\", u"\"", u"a\\", u"a b\\", u"a \\\"b",
                                       u"C:\\Program Files\\", u"x\"\"y", u"\\\"", u"end\\\\"};
  for (int i = 0; i < 2000; ++i) {
    std::u16string text;
    std::size_t length = random() % 12;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)];
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    auto elements = splitWithWindows(u"prog.exe " + quoteArgument(text));
    ASSERT_EQ(elements.size(), 2u) << std::string(text.begin(), text.end());
    EXPECT_EQ(elements[1], text);
  }
}

TEST(QuoteArgumentWindowsTest, RelaunchCommandLineSplitsIntoTheOptions) {
  InstallOptions options = InstallOptions::parse({u"-silent", u"-note:a \"quoted\" word\\", u"-eulaaccepted:1.en"});
  auto elements = splitWithWindows(relaunchCommandLine(u"C:\\Users\\Jo Doe\\setupwinbase.exe", options));
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[0], u"C:\\Users\\Jo Doe\\setupwinbase.exe");
  InstallOptions back = InstallOptions::parse({elements.begin() + 1, elements.end()});
  EXPECT_EQ(back.value(u"note"), u"a \"quoted\" word\\");
  EXPECT_EQ(back.value(u"eulaaccepted"), u"1.en");
  EXPECT_EQ(back.value(u"silent"), u"");
  EXPECT_EQ(back.value(u"restarted"), u"");
}

}  // namespace
}  // namespace fero
