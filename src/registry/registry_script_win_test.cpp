#include "registry/registry_script_win.h"

#include <gtest/gtest.h>

#include "registry/registry_test_support.h"

namespace fero {
namespace {

using test::createTestKey;
using test::keysBelow;
using test::LogCapture;
using test::TestKey;
using Keys = std::vector<std::u16string>;

const std::u16string kMissing = u": [2] ";  // what follows the key name when a key is missing

bool rootStillOpen(HKEY root) {
  DWORD subKeys = 0;
  return RegQueryInfoKeyW(root, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS;
}

// Software\Classes (shared) > A > B, with a value on A that the walk ignores.
RegistryScript exampleScript() {
  RegistryScript script;
  script.openKey(u"Software\\Classes");
  script.openKey(u"A").setValue(u"", u"data");
  script.openKey(u"B").closeKey();
  script.closeKey();
  script.closeSharedKey();
  return script;
}

TEST(RemoveScriptTest, RemovesTheTreeAndKeepsSharedKeys) {
  TestKey root(u"RemoveScript");
  test::writeScript(exampleScript(), root.get());
  createTestKey(root.get(), u"Software\\Classes\\Other");
  LogCapture logs;
  removeScript(exampleScript(), root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Classes", u"Software\\Classes\\Other"}));
  EXPECT_TRUE(logs.all().empty());
  EXPECT_TRUE(rootStillOpen(root.get()));
}

// Software\Top (shared) > A > B > C, and Top > D > E.
RegistryScript branchScript() {
  RegistryScript script;
  script.openKey(u"Software\\Top");
  script.openKey(u"A");
  script.openKey(u"B");
  script.openKey(u"C").closeKey();
  script.closeKey();
  script.closeKey();
  script.openKey(u"D");
  script.openKey(u"E").setValue(u"x", std::nullopt).closeKey();
  script.closeKey();
  script.closeSharedKey();
  return script;
}

TEST(RemoveScriptTest, AMissingBranchIsLoggedKeyByKeyAndTheRestRemoved) {
  TestKey root(u"RemoveScriptBranch");
  createTestKey(root.get(), u"Software\\Top\\D\\E");
  createTestKey(root.get(), u"Software\\Top\\Kept");
  LogCapture logs;
  removeScript(branchScript(), root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Top", u"Software\\Top\\Kept"}));
  // A is missing: its opening fails at B, B's opening (below a not-opened A) fails at C, the
  // closing of C and B addresses nothing, and A's own deletion fails.
  const std::vector<std::u16string> texts = logs.texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].substr(0, 14 + kMissing.size()), u"When opening A" + kMissing);
  EXPECT_EQ(texts[1].substr(0, 14), u"When opening B");
  EXPECT_EQ(texts[2].substr(0, 15 + kMissing.size()), u"When deleting A" + kMissing);
  for (const test::CapturedLine& line : logs.all()) {
    EXPECT_EQ(line.level, kLogInfo);
    EXPECT_EQ(line.group, u"regmisc");
  }
  EXPECT_TRUE(rootStillOpen(root.get()));
}

TEST(RemoveScriptTest, AKeyWithAnUnnamedSubkeyStaysWithItsParentsAndSiblingsGo) {
  TestKey root(u"RemoveScriptUnnamed");
  RegistryScript script;
  script.openKey(u"Software\\Top");
  script.openKey(u"P");
  script.openKey(u"B").closeKey();
  script.openKey(u"S").closeKey();
  script.closeKey();
  script.closeSharedKey();
  test::writeScript(script, root.get());
  createTestKey(root.get(), u"Software\\Top\\P\\B\\Unnamed");
  LogCapture logs;
  removeScript(script, root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Top", u"Software\\Top\\P",
                                              u"Software\\Top\\P\\B", u"Software\\Top\\P\\B\\Unnamed"}));
  const std::vector<std::u16string> texts = logs.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].substr(0, 17), u"When deleting B: ");
  EXPECT_EQ(texts[1].substr(0, 17), u"When deleting P: ");
}

TEST(RemoveScriptTest, ATreeThatWasNeverWrittenChangesNothing) {
  TestKey root(u"RemoveScriptNothing");
  createTestKey(root.get(), u"Software\\Unrelated");
  LogCapture logs;
  removeScript(exampleScript(), root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), (Keys{u"Software", u"Software\\Unrelated"}));
  // Software\Classes cannot be opened (at A's OpenKey), so A cannot be (at B's), and nothing is
  // deleted below the not-opened Software\Classes.
  const std::vector<std::u16string> texts = logs.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].substr(0, 31), u"When opening Software\\Classes: ");
  EXPECT_EQ(texts[1].substr(0, 16), u"When opening A: ");
}

}  // namespace
}  // namespace fero
