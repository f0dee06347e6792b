/*
 * Checks the control's GUID table and key paths for each release group. The four listed groups
 * must give twelve distinct, well-formed GUIDs, and the elevation-policy GUID must be none of
 * them. Each group must have its own pre-approval key. A group not in the table must fall back to
 * the standard group's GUIDs and log once per lookup. A log handler is installed only around the
 * calls under test, so lines from the later comparison lookups are not captured.
 */
#include "registry/control_registration.h"

#include <gtest/gtest.h>

#include <set>

#include "base/log_entry.h"

namespace fero {
namespace {

// Accepts only exactly 36 characters, with dashes at 8, 13, 18 and 23 and upper-case hexadecimal
// digits everywhere else; a braced GUID or lower-case digits fail.
bool isGuidText(const std::u16string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return false;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  return true;
}

TEST(ControlGuidsTest, TwelveDistinctUpperCaseGuidsAndADistinctPolicyGuid) {
  std::set<std::u16string> seen;
  for (const std::u16string group : {u"", u"INT", u"TEST", u"HEAD"}) {
    const ControlGuids guids = controlGuids(group);
    for (const std::u16string& guid : {guids.classId, guids.interfaceId, guids.typeLibraryId}) {
      EXPECT_TRUE(isGuidText(guid)) << std::string(guid.begin(), guid.end());
      seen.insert(guid);
    }
  }
  // Four groups times three GUIDs each: twelve set entries means no two are equal, either within a
  // group or across groups.
  EXPECT_EQ(seen.size(), 12u);
  const std::u16string policy = elevationPolicyPath();
  const std::u16string prefix = u"Software\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy\\{";
  // 37 is the 36 GUID characters plus the closing brace, so the path ends right after a single
  // braced GUID.
  ASSERT_EQ(policy.size(), prefix.size() + 37);
  EXPECT_EQ(policy.substr(0, prefix.size()), prefix);
  EXPECT_EQ(policy.back(), u'}');
  EXPECT_TRUE(isGuidText(policy.substr(prefix.size(), 36)));
  EXPECT_EQ(seen.count(policy.substr(prefix.size(), 36)), 0u);
}

TEST(ControlGuidsTest, PreapprovalKeysDifferPerGroup) {
  EXPECT_EQ(preapprovalPath(u"INT"),
            u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\PreApproved\\{" + controlClassId(u"INT") + u"}");
  EXPECT_NE(preapprovalPath(u"INT"), preapprovalPath(u""));
}

std::vector<std::u16string> gLines;
void captureLine(const LogCall& call) {
  EXPECT_EQ(call.level, kLogError);
  EXPECT_EQ(call.group, u"");
  gLines.emplace_back(call.text);
}

TEST(ControlGuidsTest, AnUnlistedGroupFallsBackToTheStandardGroupOncePerLookup) {
  gLines.clear();
  // captureLine also checks that every captured line is at ERROR level with an empty log group.
  setLogHandler(captureLine);
  const ControlGuids guids = controlGuids(u"int");  // case matters
  const RegistryScript script = controlScript(u"int", std::nullopt);
  setLogHandler(nullptr);
  const ControlGuids standard = controlGuids(u"");
  EXPECT_EQ(guids.classId, standard.classId);
  EXPECT_EQ(guids.interfaceId, standard.interfaceId);
  EXPECT_EQ(guids.typeLibraryId, standard.typeLibraryId);
  // The two calls between the handler's install and removal make six GUID lookups for the unlisted
  // group, and each logs the same line.
  EXPECT_EQ(gLines, std::vector<std::u16string>(6, u"Unknown group: int"));
  // The program ids still carry the group as given.
  bool found = false;
  // The program id is built from the group text as given, so the lower-case "int" shows up even
  // though the GUIDs are the standard group's.
  for (const RegistryScript::Item& item : script.items()) found |= item.name == u"ferovanepluginint.client";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace fero
