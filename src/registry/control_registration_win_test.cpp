/*
 * Runs the control's removal, pre-approval and elevation-policy functions against real registry
 * keys. A group's tree is written with the script builder into a scratch key, the removal runs,
 * and the keys that remain are compared with an expected list. kSharedKeys holds the parents that
 * removal must keep. registrationKeys lists every key that one group's script creates. The tests
 * cover the shared AppID key, which is owned by the group registered last. They cover removing
 * something that was never registered, which logs one line per failed open or delete. They cover
 * links, which must be deleted without touching what they lead to, and the user's class-store
 * link, which must be followed. The pre-approval test works below the real HKEY_LOCAL_MACHINE.
 */
#include "registry/control_registration_win.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/win_error.h"
#include "registry/control_registration.h"
#include "registry/registry_key.h"
#include "registry/registry_test_support.h"

namespace fero {
namespace {

using test::keysBelow;
using test::LogCapture;
using test::TestKey;
using Keys = std::vector<std::u16string>;

// The parents that every group's registration writes into; removal keeps them even after the last
// group is gone.
const Keys kSharedKeys = {u"Software",           u"Software\\Classes",        u"Software\\Classes\\AppID",
                          u"Software\\Classes\\CLSID", u"Software\\Classes\\Interface", u"Software\\Classes\\TypeLib"};

// Key names and values use the braced form, while controlGuids answers bare GUIDs.
std::u16string b(const std::u16string& guid) { return u"{" + guid + u"}"; }

// The keys of a group's registration below Software\Classes, as the control registers them.
Keys registrationKeys(const std::u16string& group) {
  const ControlGuids g = controlGuids(group);
  const std::u16string sc = u"Software\\Classes\\";
  const std::u16string iid = sc + u"Interface\\" + b(g.interfaceId);
  const std::u16string lib = sc + u"TypeLib\\" + b(g.typeLibraryId);
  const std::u16string clsid = sc + u"CLSID\\" + b(g.classId);
  const std::u16string prog = sc + u"ferovaneplugin" + group + u".client";
  // The order here does not matter: every comparison goes through with or sorted first.
  return {iid, iid + u"\\ProxyStubClsid", iid + u"\\ProxyStubClsid32", iid + u"\\TypeLib",
          lib, lib + u"\\1.0", lib + u"\\1.0\\0", lib + u"\\1.0\\0\\win32", lib + u"\\1.0\\FLAGS",
          lib + u"\\1.0\\HELPDIR", prog, prog + u"\\CLSID", prog + u"\\CurVer", prog + u".1", prog + u".1\\CLSID",
          clsid, clsid + u"\\ProgID", clsid + u"\\Programmable", clsid + u"\\TypeLib",
          clsid + u"\\VersionIndependentProgID", clsid + u"\\InprocServer32", sc + u"AppID\\" + b(g.typeLibraryId),
          sc + u"AppID\\activex.DLL"};
}

Keys sorted(Keys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Appends and sorts, because the comparisons with keysBelow's listing need both sides in the same
// sorted order.
Keys with(Keys keys, const Keys& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return sorted(keys);
}

// Reads one value of the key at path as text; an absent key or value fails inside openKey or
// readValue.
std::u16string text(HKEY root, const std::u16string& path, const std::u16string& name) {
  RegistryKeyHandle key = openKey(root, path, KEY_QUERY_VALUE);
  return valueText(readValue(key.get(), name));
}

TEST(ControlRegistrationTest, TheRegisteredTreeHasTheControlsKeysAndValues) {
  TestKey root(u"ControlTree");
  test::writeScript(controlScript(u"INT", u"C:\\dir\\activex.dll"), root.get());
  // Only the shared parents and this group's keys exist, so the script writes nothing outside that
  // list.
  EXPECT_EQ(keysBelow(root.get(), u""), with(kSharedKeys, registrationKeys(u"INT")));
  const ControlGuids g = controlGuids(u"INT");
  const std::u16string clsid = u"Software\\Classes\\CLSID\\" + b(g.classId);
  const std::u16string iid = u"Software\\Classes\\Interface\\" + b(g.interfaceId);
  const std::u16string lib = u"Software\\Classes\\TypeLib\\" + b(g.typeLibraryId);
  struct Case {
    std::u16string path, name, value;
  };
  const Case cases[] = {
      {clsid, u"", u"client Object"},
      {clsid, u"AppID", b(g.typeLibraryId)},
      {clsid + u"\\InprocServer32", u"", u"C:\\dir\\activex.dll"},
      {clsid + u"\\InprocServer32", u"ThreadingModel", u"apartment"},
      {clsid + u"\\ProgID", u"", u"ferovanepluginINT.client.1"},
      {clsid + u"\\VersionIndependentProgID", u"", u"ferovanepluginINT.client"},
      {iid, u"", u"Iclient"},
      {iid + u"\\ProxyStubClsid32", u"", u"{00020424-0000-0000-C000-000000000046}"},
      {iid + u"\\TypeLib", u"Version", u"1.0"},
      {lib + u"\\1.0", u"", u"ferovanepluginINT"},
      {lib + u"\\1.0\\0\\win32", u"", u"C:\\dir\\activex.dll"},
      {lib + u"\\1.0\\HELPDIR", u"", u""},
      {u"Software\\Classes\\ferovanepluginINT.client\\CurVer", u"", u"ferovanepluginINT.client.1"},
      {u"Software\\Classes\\AppID\\activex.DLL", u"AppID", b(g.typeLibraryId)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(root.get(), c.path, c.name), c.value) << std::string(c.path.begin(), c.path.end());
  }
}

// TEST is written first and the standard group last, so the standard group owns the shared
// activex.DLL key. Removing TEST keeps that key, and because all of TEST's keys exist, nothing is
// logged.
TEST(ControlRegistrationTest, RemovalLeavesTheSharedKeysAndOtherGroups) {
  TestKey root(u"ControlRemove");
  test::writeScript(controlScript(u"TEST", u"C:\\b.dll"), root.get());
  test::writeScript(controlScript(u"", u"C:\\a.dll"), root.get());
  LogCapture logs;
  removeControl(u"TEST", root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), with(kSharedKeys, registrationKeys(u"")));
  EXPECT_TRUE(logs.all().empty());
  removeControl(u"", root.get());
  // Once the last group is removed, the shared AppID key goes too, since it names that group's
  // AppID.
  EXPECT_EQ(keysBelow(root.get(), u""), sorted(kSharedKeys));
}

// Every group's library registers the same AppID key name; the group registered last owns it.
TEST(ControlRegistrationTest, TheLibraryAppIdKeyGoesOnlyWithTheGroupItNames) {
  TestKey root(u"ControlAppId");
  test::writeScript(controlScript(u"", u"C:\\a.dll"), root.get());
  test::writeScript(controlScript(u"TEST", u"C:\\b.dll"), root.get());
  // TEST was written last, so the shared AppID key names TEST's AppID by now; removing the
  // standard group must leave it.
  removeControl(u"", root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), with(kSharedKeys, registrationKeys(u"TEST")));
  EXPECT_EQ(text(root.get(), u"Software\\Classes\\AppID\\activex.DLL", u"AppID"), b(controlTypeLibraryId(u"TEST")));
}

TEST(ControlRegistrationTest, RemovingWhatWasNeverRegisteredChangesNothingAndLogsEachKey) {
  TestKey root(u"ControlNever");
  test::writeScript(controlScript(u"", u"C:\\a.dll"), root.get());
  // The first removal empties the tree, so the captured second removal meets only missing keys.
  removeControl(u"", root.get());
  LogCapture logs;
  removeControl(u"", root.get());
  EXPECT_EQ(keysBelow(root.get(), u""), sorted(kSharedKeys));
  const ControlGuids g = controlGuids(u"");
  const std::u16string prog = u"ferovaneplugin.client";
  // Each key entered below a missing key tries to open that key again; each missing key of the
  // tree is then deleted below its open parent, which fails too.
  const Keys opened = {b(g.interfaceId), b(g.interfaceId), b(g.interfaceId), b(g.typeLibraryId), u"1.0", u"0",
                       u"1.0", u"1.0", prog, prog, prog + u".1", b(g.classId), b(g.classId), b(g.classId),
                       b(g.classId), b(g.classId)};
  // The type-library GUID appears twice: once for its TypeLib key and once for the AppID key named
  // after it. activex.DLL comes last, from removeLibraryAppId, whose failed open is logged as a
  // deletion.
  const Keys deleted = {b(g.interfaceId), b(g.typeLibraryId), prog, prog + u".1", b(g.classId), b(g.typeLibraryId),
                        u"activex.DLL"};
  Keys openedLogged, deletedLogged;
  for (const test::CapturedLine& line : logs.all()) {
    EXPECT_EQ(line.group, u"regmisc");
    // Each expected line is a prefix, a key name, then ": [" and an error code; the key name is
    // cut out between the prefix and that colon.
    const std::size_t colon = line.text.find(u": [");
    ASSERT_NE(colon, std::u16string::npos);
    // 13 is the length of "When opening " and 14, below, the length of "When deleting ".
    if (line.text.rfind(u"When opening ", 0) == 0) openedLogged.push_back(line.text.substr(13, colon - 13));
    if (line.text.rfind(u"When deleting ", 0) == 0) deletedLogged.push_back(line.text.substr(14, colon - 14));
  }
  EXPECT_EQ(openedLogged, opened);
  EXPECT_EQ(deletedLogged, deleted);
  // Any line outside the two expected kinds would make the count too large.
  EXPECT_EQ(logs.all().size(), opened.size() + deleted.size());
}

// Works below the real HKEY_LOCAL_MACHINE and removes its own key before it ends.
TEST(ControlRegistrationTest, PreapprovalKeyIsCreatedAndRemovedBelowLocalMachine) {
  const std::u16string path = preapprovalPath(u"HEAD");
  LogCapture logs;
  preapproveControl(u"HEAD");
  EXPECT_TRUE(test::keyExists(HKEY_LOCAL_MACHINE, path));
  EXPECT_FALSE(test::keyExists(HKEY_LOCAL_MACHINE, preapprovalPath(u"")));
  removePreapproval(u"HEAD");
  EXPECT_FALSE(test::keyExists(HKEY_LOCAL_MACHINE, path));
  EXPECT_TRUE(logs.all().empty());
  removePreapproval(u"HEAD");
  ASSERT_EQ(logs.all().size(), 1u);
  // The second removal finds no key. removePreapproval catches the IoError and logs it at INFO
  // with Windows error 2, the file-not-found code.
  EXPECT_EQ(logs.all()[0].text, u"When deleting key " + path + u": [2] " + windowsErrorText(2));
  EXPECT_EQ(logs.all()[0].level, kLogInfo);
}

// The sibling {Other} must survive. Unlike removePreapproval, removeElevationPolicy lets IoError
// through, so a missing key raises.
TEST(ControlRegistrationTest, ElevationPolicyKeyIsDeletedAndItsAbsenceRaises) {
  TestKey root(u"ElevationPolicy");
  test::createTestKey(root.get(), elevationPolicyPath());
  test::createTestKey(root.get(), u"Software\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy\\{Other}");
  removeElevationPolicy(root.get());
  EXPECT_EQ(keysBelow(root.get(), u"Software\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy"),
            Keys{u"{Other}"});
  EXPECT_THROW(removeElevationPolicy(root.get()), IoError);
}

// Links at a group's class key and at the elevation policy lead to another program's key: that
// key keeps its value and subkeys (an "InprocServer32" among them), the links are deleted alone.
TEST(ControlRegistrationTest, LinksInTheRegistrationAreDeletedAsLinks) {
  struct Case {
    const char* what;
    std::u16string link;
    bool victimHasSubkeys;
  };
  const Case cases[] = {
      {"class key", u"Software\\Classes\\CLSID\\" + b(controlClassId(u"TEST")), true},
      {"elevation policy", elevationPolicyPath(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestKey root(u"ControlLink");
    test::writeScript(controlScript(u"TEST", u"C:\\b.dll"), root.get());
    // The key written by the script is cleared away so that a link can be made at its path, and
    // the link's parent is created again before linking.
    RegDeleteTreeW(root.get(), wide(c.link));
    RegDeleteKeyW(root.get(), wide(c.link));
    test::createTestKey(root.get(), c.link.substr(0, c.link.rfind(u'\\')));
    test::VictimKey victim(u"ControlVictim", c.victimHasSubkeys);
    test::RegistryLink link(root.get(), c.link, victim.path());
    ASSERT_TRUE(link.made());
    LogCapture logs;
    removeControl(u"TEST", root.get());
    // Both cases call both removals. In the class-key case the policy key does not exist, so its
    // IoError is expected and dropped.
    try {
      removeElevationPolicy(root.get());
    } catch (const IoError&) {
    }
    EXPECT_TRUE(victim.untouched());
    EXPECT_FALSE(test::RegistryLink::isThere(root.get(), c.link));
    // Every case must log at least one line saying that a registry key is a link.
    EXPECT_TRUE(logs.has(u"The registry key "));
  }
}

// Windows makes Software\Classes of a user's hive a link to the user's class store; the removal
// follows that one link and removes the registration from the class store.
TEST(ControlRegistrationTest, TheUsersClassStoreLinkIsFollowed) {
  // store lives below HKEY_CURRENT_USER, and the scratch root's Software\Classes becomes a link to
  // it, as in a user's hive.
  TestKey root(u"ControlClassStore");
  const std::u16string store = root.path() + u"\\ClassStore";
  test::createTestKey(HKEY_CURRENT_USER, store);
  test::createTestKey(root.get(), u"Software");
  test::RegistryLink link(root.get(), u"Software\\Classes", store);
  ASSERT_TRUE(link.made());
  test::writeScript(controlScript(u"TEST", u"C:\\b.dll"), root.get());
  // The write went through the link, so the registration sits in the store and not below the
  // scratch root.
  ASSERT_TRUE(test::keyExists(HKEY_CURRENT_USER, store + u"\\CLSID\\" + b(controlClassId(u"TEST"))));
  LogCapture logs;
  removeControl(u"TEST", root.get());
  // Only the shared parents remain in the store, so the removal went through the link at
  // Software\Classes.
  EXPECT_EQ(keysBelow(HKEY_CURRENT_USER, store), (Keys{u"AppID", u"CLSID", u"Interface", u"TypeLib"}));
  EXPECT_TRUE(logs.all().empty());
  // The followed link itself is kept, because it is shared and not part of the group's
  // registration.
  EXPECT_TRUE(test::RegistryLink::isThere(root.get(), u"Software\\Classes"));
}

}  // namespace
}  // namespace fero
